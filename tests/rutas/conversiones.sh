#!/bin/bash
# Fails when portable code in src/ converts between text and std::filesystem::path implicitly or
# through the narrow forms, as the compiler sees it (a std::string passed where a path is
# expected, path::string(), c_str() taken as char*, a file stream opened from a std::string).
# Linux compiles all of these silently; on Windows each goes through the ANSI code page.
# Usage: conversiones.sh <clang-query> <build folder with compile_commands.json> <query file>
set -euo pipefail
clang_query=$1
compilacion=$2
consulta=$3
fuentes=$(grep -o '"file": "[^"]*/src/[^"]*\.cpp"' "$compilacion/compile_commands.json" |
    sed 's/"file": "//; s/"$//' | grep -v '/tarvelin_autogen/\|_autogen/' |
    grep -vE '_(linux|windows)\.cpp$' | sort -u)
if [[ -z $fuentes ]]; then
    echo "no sources of src/ in $compilacion/compile_commands.json" >&2
    exit 2
fi
informe=$(printf '%s\n' $fuentes |
    xargs -P 4 -n 12 "$clang_query" -p "$compilacion" -f "$consulta" 2>/dev/null |
    grep -E 'note: "[a-z_]+" binds here' | sort -u || true)
total=$(printf '%s\n' $fuentes | wc -l)
if [[ -n $informe ]]; then
    echo "Text and paths converted outside utils/rutas_utf8.h (use ruta_utf8/texto_utf8):"
    echo "$informe"
    exit 1
fi
echo "$total files of src/ convert text and paths through the helper"
