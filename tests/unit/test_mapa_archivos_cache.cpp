#include "core/mapa_archivos_cache.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

using namespace tarvelin;

namespace {

// The same operations on a plain model: entries by key, and the keys' first-insertion order.
struct Modelo {
    std::map<std::string, EntradaCache> entradas;
    std::vector<std::string> orden;

    // Replacing a value keeps the key's place in the order; only a new key goes to the end.
    // emplace leaves an existing entry alone, hence the separate assignment.
    void asignar(const std::string& clave, const EntradaCache& e) {
        if (entradas.emplace(clave, e).second) {
            orden.push_back(clave);
        } else {
            entradas[clave] = e;
        }
    }
    bool quitar(const std::string& clave) {
        if (entradas.erase(clave) == 0) {
            return false;
        }
        // The key loses its place, so inserting it again later puts it at the end.
        std::erase(orden, clave);
        return true;
    }
};

void comprobar_igual(const MapaArchivosCache& mapa, const Modelo& modelo, const char* fase) {
    ASSERT_EQ(mapa.size(), modelo.entradas.size()) << fase;
    std::vector<std::string> orden;
    mapa.recorrer([&](std::string_view clave, const VistaEntradaCache& v) {
        orden.emplace_back(clave);
        auto it = modelo.entradas.find(std::string(clave));
        // A failed assertion leaves only this lambda, so the walk goes on with the next key.
        ASSERT_NE(it, modelo.entradas.end()) << fase << ": " << clave;
        EXPECT_EQ(v.copia(), it->second) << fase << ": " << clave;
    });
    EXPECT_EQ(orden, modelo.orden) << fase;
    for (const auto& [clave, e] : modelo.entradas) {
        auto v = mapa.buscar(clave);
        ASSERT_TRUE(v) << fase << ": " << clave;
        EXPECT_EQ(v->copia(), e) << fase << ": " << clave;
    }
}

} // namespace

// Growth of the index, removal from runs of colliding slots, re-insertion of removed keys, and
// the compactions that follow many removals or many replaced texts: the map must agree with a
// plain model after each phase, in content and in order.
TEST(MapaArchivosCache, CoincideConUnModeloEnCadaFase) {
    MapaArchivosCache mapa;
    Modelo modelo;
    std::mt19937 azar(1234);
    // Keys and ids of every shape the folder split meets: shared folder parts, Windows
    // separators, bare names, a separator at the end, an empty id, ids whose last part is the
    // key's, md5s in lowercase hex and not.
    auto clave = [](int i) {
        const std::string n = std::to_string(i);
        switch (i % 6) {
        case 0:
            return "C:\\datos\\carpeta " + std::to_string(i % 13) + "\\f" + n;
        case 1:
            return "suelto" + n;
        case 2:
            return "/datos/fin/" + n + "/";
        default:
            return "/datos/carpeta " + std::to_string(i % 97) + "/f" + n;
        }
    };
    auto id = [](int i, int version) {
        const std::string n = std::to_string(i) + "-" + std::to_string(version);
        switch (i % 4) {
        case 0:
            return "/dav/base/carpeta " + std::to_string(i % 97) + "/f" + n;
        case 1:
            return "/dav/base/carpeta " + std::to_string(i % 97) + "/";
        case 3:
            return "/dav/otra/f" + std::to_string(i); // the same last part as the key
        default:
            return "id-" + n;
        }
    };
    auto entrada = [&](int i, int version) {
        EntradaCache e{1.7e9 + i * 0.001 + version, i + version, id(i, version),
                       std::string(32, static_cast<char>('a' + version % 26))};
        if (i % 8 == 2) {
            e.md5 = "0123456789ABCDEF0123456789abcdef"; // not lowercase hex: kept as text
        }
        if (i % 4 == 1) {
            e.remoto = "\"etag-" + std::to_string(version) + "\"";
        }
        if (i % 3 == 0) {
            e.md5 = std::nullopt;
        }
        if (i % 5 == 0) {
            e.id = std::nullopt;
        }
        if (i % 7 == 0) {
            e.ctime = 1.7e9 + i;
        }
        if (i % 11 == 0) {
            e.id = std::string(); // present but empty
        }
        return e;
    };
    auto asignar = [&](int i, int version) {
        const auto e = entrada(i, version);
        mapa.asignar(clave(i), VistaEntradaCache(e));
        modelo.asignar(clave(i), e);
    };

    struct Fase {
        const char* nombre;
        std::function<void()> hacer;
    };
    const Fase fases[] = {
        {"vacio", [] {}},
        {"insertar 10000",
         [&] {
             for (int i = 0; i < 10000; ++i)
                 asignar(i, 0);
         }},
        {"reemplazar con textos nuevos",
         [&] {
             for (int i = 0; i < 10000; i += 2)
                 asignar(i, 1);
         }},
        {"reemplazar con los mismos textos",
         [&] {
             for (int i = 0; i < 10000; i += 2)
                 asignar(i, 1);
         }},
        {"quitar al azar la mitad y algo mas",
         [&] {
             for (int k = 0; k < 15000; ++k) {
                 const int i = static_cast<int>(azar() % 10000);
                 EXPECT_EQ(mapa.quitar(clave(i)), modelo.quitar(clave(i))) << i;
             }
         }},
        {"volver a insertar quitadas",
         [&] {
             for (int i = 0; i < 10000; i += 3)
                 asignar(i, 2);
         }},
        {"reemplazos repetidos de textos (compactar texto)",
         [&] {
             for (int v = 3; v < 40; ++v) {
                 for (int i = 1; i < 10000; i += 7) {
                     asignar(i, v);
                 }
             }
         }},
        {"quitar casi todas",
         [&] {
             for (int i = 0; i < 10000; ++i) {
                 if (i % 50 != 0) {
                     mapa.quitar(clave(i));
                     modelo.quitar(clave(i));
                 }
             }
         }},
        {"quitar lo que no esta", [&] { EXPECT_FALSE(mapa.quitar("/no/esta")); }},
        {"vaciar y reutilizar",
         [&] {
             mapa.vaciar();
             modelo = Modelo{};
             mapa.reservar(100);
             for (int i = 0; i < 300; ++i)
                 asignar(i, 5);
         }},
    };
    for (const auto& fase : fases) {
        fase.hacer();
        comprobar_igual(mapa, modelo, fase.nombre);
    }

    // A view the map handed out may be given straight back to it.
    const auto vista = mapa.buscar(clave(8));
    ASSERT_TRUE(vista);
    const EntradaCache antes = vista->copia();
    mapa.asignar(clave(8), *vista);
    EXPECT_EQ(mapa.buscar(clave(8))->copia(), antes);

    EntradaCache quitada;
    ASSERT_TRUE(mapa.quitar(clave(7), &quitada));
    EXPECT_EQ(quitada, entrada(7, 5));
    EXPECT_FALSE(mapa.buscar(clave(7)));
}
