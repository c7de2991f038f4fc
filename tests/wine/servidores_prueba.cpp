// The Linux side of the Windows tests that need servers: starts Apache WebDAV and the cloud
// emulator (each on 127.0.0.1, on a free port), prints the variables that tell a Windows test
// program where they are, one "NAME=value" a line, then "LISTO", and keeps them up until its
// standard input ends. The Wine runner (scripts/windows/probar_sincronizacion) reads the lines.
#include "fixtures/emulador.h"
#include "fixtures/servidor_webdav.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

using namespace tarvelin::prueba;

int main() {
    try {
        std::unique_ptr<ServidorWebDAV> webdav;
        if (ServidorWebDAV::disponible()) {
            webdav = std::make_unique<ServidorWebDAV>();
            std::cout << "TARVELIN_PRUEBA_WEBDAV_URL=" << webdav->url() << "\n"
                      << "TARVELIN_PRUEBA_WEBDAV_USUARIO=" << webdav->usuario() << "\n"
                      << "TARVELIN_PRUEBA_WEBDAV_CONTRASENA=" << webdav->contrasena() << "\n";
        }
        EmuladorNube emulador;
        std::cout << "TARVELIN_NUBE_LOCAL_URL=" << emulador.url_base() << "\n"
                  << "LISTO" << std::endl;
        // Until the runner closes the pipe (or dies).
        std::string linea;
        while (std::getline(std::cin, linea)) {
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "servidores_prueba: %s\n", e.what());
        return 1;
    }
}
