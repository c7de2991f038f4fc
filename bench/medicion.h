// Small helpers shared by the benchmark programs: wall time, peak memory, running a peer
// command, and building a tree of files.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace tarvelin::bench {

inline double segundos(const std::function<void()>& trabajo) {
    auto inicio = std::chrono::steady_clock::now();
    trabajo();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

// Peak resident memory of this process in MiB (VmHWM).
inline double memoria_pico_mib() {
    std::ifstream estado("/proc/self/status");
    std::string linea;
    while (std::getline(estado, linea)) {
        if (linea.rfind("VmHWM:", 0) == 0) {
            return std::strtod(linea.c_str() + 6, nullptr) / 1024.0;
        }
    }
    return 0.0;
}

// Runs a shell command of the benchmark's own making (fixed text, quoted paths) and times it.
inline double segundos_comando(const std::string& comando) {
    return segundos([&] {
        if (std::system(comando.c_str()) != 0) {
            std::fprintf(stderr, "command failed: %s\n", comando.c_str());
        }
    });
}

inline std::string entre_comillas(const std::filesystem::path& ruta) {
    std::string r = "'";
    for (char c : ruta.string()) {
        if (c == '\'') {
            r += "'\\''";
        } else {
            r += c;
        }
    }
    return r + "'";
}

// The median of three runs, so one disturbed run does not decide the ratio.
inline double mediana3(const std::function<double()>& medir) {
    double a = medir(), b = medir(), c = medir();
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// `archivos` small files spread over `carpetas` folders in about sqrt(carpetas) groups.
inline void crear_arbol(const std::filesystem::path& raiz, int archivos, int carpetas) {
    int por_carpeta = std::max(1, archivos / carpetas);
    int grupos = std::max(1, static_cast<int>(std::sqrt(carpetas)));
    int creados = 0;
    for (int c = 0; c < carpetas; ++c) {
        auto dir = raiz / ("g" + std::to_string(c % grupos)) / ("carpeta_" + std::to_string(c));
        std::filesystem::create_directories(dir);
        for (int a = 0; a < por_carpeta && creados < archivos; ++a, ++creados) {
            std::ofstream(dir / ("archivo_" + std::to_string(a) + ".dat")) << c << ':' << a;
        }
    }
}

} // namespace tarvelin::bench
