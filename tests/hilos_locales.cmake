# Fails, naming the places, when a `thread_local` object of the program's own code has a type
# that may have a destructor. MinGW builds destroy such objects on freed memory at each thread's
# end (a crash far from its cause, and only on Windows); utils/por_hilo.h is the safe form.
# Run as: cmake -DRAIZ=<source folder> -P hilos_locales.cmake
cmake_policy(SET CMP0007 NEW)
set(_archivos)
foreach(_carpeta src tests tools bench)
    file(GLOB_RECURSE _encontrados ${RAIZ}/${_carpeta}/*.cpp ${RAIZ}/${_carpeta}/*.h)
    list(APPEND _archivos ${_encontrados})
endforeach()
# Types without a destructor: plain numbers, pointers and the standard random engines.
set(_triviales
    "(bool|char|int|long|unsigned|double|float|std::size_t|std::u?int(8|16|32|64)_t)[ \t]"
    "[A-Za-z_:<>, ]+\\*[ \t]*[A-Za-z_]"
    "std::mt19937(_64)?[ \t]")
list(JOIN _triviales "|" _trivial)
set(_malos)
foreach(_archivo IN LISTS _archivos)
    file(STRINGS ${_archivo} _lineas REGEX "thread_local[ \t]")
    foreach(_linea IN LISTS _lineas)
        string(REGEX REPLACE "^.*thread_local[ \t]+(static[ \t]+|const[ \t]+)*" "" _resto
                             "${_linea}")
        if(NOT _resto MATCHES "^(${_trivial})" AND NOT _linea MATCHES "^[ \t]*//")
            file(RELATIVE_PATH _relativo ${RAIZ} ${_archivo})
            string(STRIP "${_linea}" _linea)
            string(REPLACE ";" "" _linea "${_linea}")
            list(APPEND _malos "${_relativo}: ${_linea}")
        endif()
    endforeach()
endforeach()
if(_malos)
    list(JOIN _malos "\n  " _lista)
    message(FATAL_ERROR "thread_local objects that may have a destructor (use PorHilo from "
                        "utils/por_hilo.h):\n  ${_lista}")
endif()
