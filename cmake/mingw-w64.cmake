# Cross build for 64-bit Windows with MinGW-w64 (posix thread model) against the libraries that
# scripts/windows/toolchain builds. The folder comes from -DTARVELIN_WINDOWS_RAIZ, the environment
# variable of the same name, or else from the script itself (the folder of the current sources).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT TARVELIN_WINDOWS_RAIZ AND DEFINED ENV{TARVELIN_WINDOWS_RAIZ})
    set(TARVELIN_WINDOWS_RAIZ "$ENV{TARVELIN_WINDOWS_RAIZ}")
endif()
if(NOT TARVELIN_WINDOWS_RAIZ)
    execute_process(COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/toolchain --carpeta
                    OUTPUT_VARIABLE TARVELIN_WINDOWS_RAIZ OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(NOT EXISTS "${TARVELIN_WINDOWS_RAIZ}/.completo")
    message(FATAL_ERROR "No Windows libraries in '${TARVELIN_WINDOWS_RAIZ}': run scripts/windows/toolchain")
endif()
set(TARVELIN_WINDOWS_RAIZ "${TARVELIN_WINDOWS_RAIZ}" CACHE PATH "Windows libraries (scripts/windows/toolchain)")
# try_compile projects read this file again without the cache.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARVELIN_WINDOWS_RAIZ)

# nlohmann-json has a prefix of its own, so only what links it sees the header.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${TARVELIN_WINDOWS_RAIZ} ${TARVELIN_WINDOWS_RAIZ}/json)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's tools (moc, rcc, uic) run on the host: Debian's own, the same Qt version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
# pkg-config sees only the Windows libraries, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${TARVELIN_WINDOWS_RAIZ}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
