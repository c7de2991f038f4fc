// Peak memory of each cloud's listing-page reader fed one page of N entries (default 1,000,000),
// each reader in a child process of its own so that one's peak does not hide another's:
//   google      files.list page through the Drive client's page reader, entries taken out
//   dropbox     list_folder page through the bounded JSON page reader
//   onedrive    children page through the same reader
//   rapido      WebDAV multistatus, quick reader
//   general     WebDAV multistatus, general reader
//   arbol       the whole page parsed into a tree, as every JSON page was read before the bounds
//   google_lleno   the fullest page still taken: 45,000 entries of ten values
//   google_lleno_64  the same with names long enough to fill the 64 MiB body cap
//   *_valores   a page of one entry holding 30 numbers per entry of N (at most 64 MiB)
//   *_claves    a page of one entry holding N / 20 distinct keys
// The page text is built first; the peak counter is then reset, so the figure printed is the
// peak while reading, the text itself included (it stays resident).
//
//   bench_listados [ENTRIES]
#include "medicion.h"
#include "services/proveedores/google/cliente_drive.h"
#include "services/proveedores/webdav/multistatus_rapido.h"
#include "services/proveedores/webdav/multistatus_webdav.h"
#include "utils/pagina_listado.h"

#include <algorithm>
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
    // One entry holding a great many numbers (30 per entry of N, as many as 64 MiB hold at
    // most), and one entry holding N / 20 distinct keys.
    auto texto_valores = [](std::size_t n) {
        const std::size_t cifras = std::min<std::size_t>(30 * n, 32 * 1024 * 1024);
        return pagina(R"({"files":[{"id":"1","parents":[)", "]}]}", cifras,
                      [](std::size_t) { return std::string("0"); });
    };
    auto texto_claves = [](std::size_t n) {
        return pagina(R"({"files":[{)", "}]}", n / 20,
                      [](std::size_t i) { return "\"k" + std::to_string(i) + "\":0"; });
    };
    // The most a page may hold and still be taken: 45,000 entries of the explorer's fields,
    // ten values each, just under the bound on values.
    auto texto_lleno = [](std::size_t n) {
        return pagina(R"({"files":[)", "]}", std::min<std::size_t>(n, 45000), [](std::size_t i) {
            const std::string id = "1x" + std::to_string(i);
            return R"({"id":")" + id + R"(","name":")" + nombre(i) +
                   R"(.txt","mimeType":"text/plain","size":"1234","modifiedTime":)"
                   R"("2026-05-01T10:00:00.000Z","webViewLink":"https://drive.google.com/file/d/)" +
                   id +
                   R"(/view","iconLink":"https://drive-thirdparty.googleusercontent.com/16/)"
                   R"(type/text/plain","parents":["0AbCdEf"]})";
        });
    };
    // The same page grown to the body cap: names long enough that 45,000 entries fill 64 MiB.
    auto texto_lleno_64 = [texto_lleno](std::size_t n) {
        std::string t = texto_lleno(n);
        const std::size_t entradas = std::min<std::size_t>(n, 45000);
        const std::size_t relleno = (64u * 1024 * 1024 - t.size()) / entradas - 1;
        std::string con_relleno;
        con_relleno.reserve(64u * 1024 * 1024);
        const std::string marca = R"(.txt","mimeType")";
        std::size_t desde = 0;
        for (auto p = t.find(marca); p != std::string::npos; p = t.find(marca, p + 1)) {
            con_relleno.append(t, desde, p - desde).append(relleno, 'n');
            desde = p;
        }
        return con_relleno.append(t, desde);
    };
    auto google = [](const std::string& t) -> long {
        auto p = google::leer_pagina_drive(t, "files.list", "files");
        return p ? static_cast<long>(google::archivos_de(std::move(p).valor()).size()) : -1;
    };
    auto arbol = [](const std::string& t) -> long {
        const Json d = interpretar_json<Json>(t);
        return d.is_object() ? static_cast<long>(d["files"].size()) : -1;
    };
    return {
        {"google", texto_google, google},
        {"google_lleno", texto_lleno, google},
        {"google_lleno_64", texto_lleno_64, google},
        {"google_valores", texto_valores, google},
        {"google_claves", texto_claves, google},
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
        {"arbol", texto_google, arbol},
        {"arbol_valores", texto_valores, arbol},
        {"arbol_claves", texto_claves, arbol},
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
    std::printf("%-14s %9zu entries  page %6.1f MiB  read %9ld (%s)  %6.2f s  peak %7.1f MiB "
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
