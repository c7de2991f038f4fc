# Fails, naming file and line, when portable code in src/ turns text into a path or a path into
# text by itself instead of through utils/rutas_utf8.h. The narrow forms (string(), a path built
# from a std::string) go through the ANSI code page on Windows; the wide and UTF-8 copies are
# correct but belong in the helper, so that there is one place to read.
# Run as: cmake -DRAIZ=<source folder> -P formas_prohibidas.cmake
file(GLOB_RECURSE _archivos ${RAIZ}/src/*.cpp ${RAIZ}/src/*.h)
# The platform files speak their system's native form on purpose.
list(FILTER _archivos EXCLUDE REGEX "_(linux|windows)\\.cpp$")
list(FILTER _archivos EXCLUDE REGEX "/src/utils/rutas_utf8\\.h$")
set(_formas
    "\\.u8string\\(" "u8path\\(" "std::u8string\\(" "\\.u16string\\(" "\\.wstring\\("
    "\\.string\\(\\)" "\\.generic_string\\(" "\\.native\\(\\)" "toStdU16String\\("
    "fromStdU16String\\(" "toStdWString\\(" "fromStdWString\\(")
list(JOIN _formas "|" _patron)
execute_process(COMMAND grep -nHE "${_patron}" ${_archivos} OUTPUT_VARIABLE _salida
                RESULT_VARIABLE _resultado)
if(_resultado EQUAL 0)
    string(REPLACE "${RAIZ}/" "" _salida "${_salida}")
    message(FATAL_ERROR "Text and paths converted outside utils/rutas_utf8.h "
                        "(use ruta_utf8/texto_utf8/ruta_qt/texto_qt):\n${_salida}")
elseif(NOT _resultado EQUAL 1)
    message(FATAL_ERROR "grep failed (${_resultado})")
endif()
list(LENGTH _archivos _total)
message(STATUS "${_total} files convert text and paths through the helper")
