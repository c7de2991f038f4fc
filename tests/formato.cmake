# Fails, naming the files, when a C++ file of the project differs from what clang-format makes
# of it. Run as: cmake -DCLANG_FORMAT=<program> -DRAIZ=<source folder> -P formato.cmake
# Fix with: clang-format -i <files>
set(_archivos)
foreach(_carpeta src tests tools bench)
    file(GLOB_RECURSE _encontrados ${RAIZ}/${_carpeta}/*.cpp ${RAIZ}/${_carpeta}/*.h)
    list(APPEND _archivos ${_encontrados})
endforeach()
list(LENGTH _archivos _total)
# One run over every file; each difference is reported as "<file>:<line>:<column>: error: ...".
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${_archivos}
                RESULT_VARIABLE _resultado OUTPUT_QUIET ERROR_VARIABLE _informe)
if(NOT _resultado EQUAL 0)
    string(REGEX MATCHALL "[^\n]+:[0-9]+:[0-9]+: (error|warning)" _avisos "${_informe}")
    set(_sin_formato)
    foreach(_aviso IN LISTS _avisos)
        string(REGEX REPLACE ":[0-9]+:[0-9]+: (error|warning)$" "" _archivo "${_aviso}")
        file(RELATIVE_PATH _relativo ${RAIZ} ${_archivo})
        list(APPEND _sin_formato ${_relativo})
    endforeach()
    list(REMOVE_DUPLICATES _sin_formato)
    list(JOIN _sin_formato "\n  " _lista)
    message(FATAL_ERROR
            "Not formatted with .clang-format (clang-format -i fixes them):\n  ${_lista}")
endif()
message(STATUS "${_total} files formatted")
