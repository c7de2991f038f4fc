// Peak memory of each cloud's listing-page reader fed one page of N entries (default 1,000,000),
// each reader in a child process of its own so that one's peak does not hide another's:
//   google      files.list page through the Drive client's page reader, entries taken out
//   dropbox     list_folder page through the bounded JSON page reader
//   onedrive    children page through the same reader
//   rapido      WebDAV multistatus, quick reader
//   general     WebDAV multistatus, general reader
//   arbol       the whole page parsed into a tree, as every JSON page was read before the bound
// The page text is built first; the peak counter is then reset, so the figure printed is the
// peak while reading, the text itself included (it stays resident).
//
//   bench_listados [ENTRIES]
#include "medicion.h"
#include "services/proveedores/google/cliente_drive.h"
#include "services/proveedores/webdav/multistatus_rapido.h"
#include "services/proveedores/webdav/multistatus_webdav.h"
#include "utils/pagina_listado.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace tarvelin;

namespace {

std::string pagina(const std::string& inicio, const std::string& fin, std::size_t n,
                   const std::function<std::string(std::size_t)>& entrada,
                   const char* separador = ",") {
    std::string texto = inicio;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) {
            texto += separador;
        }
        texto += entrada(i);
    }
    return texto + fin;
}

std::string nombre(std::size_t i) {
    return "f" + std::to_string(1000000 + i);
}

struct Lector {
    const char* nombre;
    std::function<std::string(std::size_t)> texto;
    // Entries read, or -1 when the page was refused.
    std::function<long(const std::string&)> leer;
};

std::vector<Lector> lectores() {
    auto texto_google = [](std::size_t n) {
        return pagina(R"({"nextPageToken":"t","files":[)", "]}", n, [](std::size_t i) {
            return R"({"id":"1x)" + std::to_string(i) + R"(","name":")" + nombre(i) + R"("})";
        });
    };
    auto texto_dropbox = [](std::size_t n) {
        return pagina(R"({"has_more":false,"cursor":"c","entries":[)", "]}", n, [](std::size_t i) {
            return R"({".tag":"file","name":")" + nombre(i) + R"(","path_lower":"/)" + nombre(i) +
                   R"("})";
        });
    };
    auto texto_onedrive = [](std::size_t n) {
        return pagina(R"({"value":[)", "]}", n, [](std::size_t i) {
            return R"({"id":"A!)" + std::to_string(i) + R"(","name":")" + nombre(i) + R"("})";
        });
    };
    auto texto_webdav = [](std::size_t n) {
        return pagina(R"(<?xml version="1.0" encoding="utf-8"?><d:multistatus xmlns:d="DAV:">)",
                      "</d:multistatus>", n,
                      [](std::size_t i) {
                          return "<d:response><d:href>/" + nombre(i) + "</d:href></d:response>";
                      },
                      "");
    };
    auto entradas_json = [](const char* clave) {
        return [clave](const std::string& t) -> long {
            auto p = leer_pagina_json(t, clave);
            return p.leida() ? static_cast<long>(p.documento[clave].size()) : -1;
        };
    };
    return {
        {"google", texto_google,
         [](const std::string& t) -> long {
             auto p = google::leer_pagina_drive(t, "files.list", "files");
             return p ? static_cast<long>(google::archivos_de(std::move(p).valor()).size()) : -1;
         }},
        {"dropbox", texto_dropbox, entradas_json("entries")},
        {"onedrive", texto_onedrive, entradas_json("value")},
        {"rapido", texto_webdav,
         [](const std::string& t) -> long {
             auto e = webdav::leer_multistatus_rapido(t);
             return e ? static_cast<long>(e->size()) : -1;
         }},
        {"general", texto_webdav,
         [](const std::string& t) -> long {
             auto e = webdav::leer_multistatus_general(t);
             return e ? static_cast<long>(e->size()) : -1;
         }},
        {"arbol", texto_google,
         [](const std::string& t) -> long {
             const Json d = interpretar_json<Json>(t);
             return d.is_object() ? static_cast<long>(d["files"].size()) : -1;
         }},
    };
}

void medir(const Lector& lector, std::size_t n) {
    const std::string texto = lector.texto(n);
    // Resets VmHWM to the current resident size (Linux 4.0 and later).
    std::ofstream("/proc/self/clear_refs") << "5";
    const double base = bench::memoria_pico_mib();
    long leidas = 0;
    const double s = bench::segundos([&] { leidas = lector.leer(texto); });
    const double pico = bench::memoria_pico_mib();
    std::printf("%-9s %9zu entries  page %6.1f MiB  read %9ld (%s)  %6.2f s  peak %7.1f MiB "
                "(%+.1f over the page)\n",
                lector.nombre, n, static_cast<double>(texto.size()) / (1024.0 * 1024.0), leidas,
                leidas < 0 ? "refused" : "taken", s, pico, pico - base);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    for (const auto& lector : lectores()) {
        const pid_t hijo = ::fork();
        if (hijo == 0) {
            medir(lector, n);
            std::_Exit(0);
        }
        int estado = 0;
        ::waitpid(hijo, &estado, 0);
    }
    return 0;
}
