// Listings read ahead follow the scan's walk, a finished listing the scan has not taken yet never
// holds back the one it needs next, nothing is read twice, and a stop ends the threads cleanly.
#include "core/motor/prelistado.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

using namespace tarvelin;

namespace {

// Waits for something a listing thread does; false when it never happens (a stalled pipeline).
template <class Condicion> bool llega(Condicion condicion) {
    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condicion()) {
        if (std::chrono::steady_clock::now() > fin) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A folder tree numbered in the order a depth-first walk meets it; key "k<n>" for folder n.
struct Arbol {
    std::map<std::size_t, std::vector<std::size_t>> hijas;
    std::size_t total = 0;

    static std::string clave(std::size_t n) { return "k" + std::to_string(n); }

    // `forma[d]` sub-folders under every folder at depth d.
    static Arbol con_forma(const std::vector<std::size_t>& forma) {
        Arbol a;
        a.crecer(forma, 0);
        return a;
    }
    std::size_t crecer(const std::vector<std::size_t>& forma, std::size_t nivel) {
        const std::size_t yo = total++;
        hijas[yo];
        for (std::size_t i = 0; nivel < forma.size() && i < forma[nivel]; ++i) {
            const std::size_t hija = crecer(forma, nivel + 1);
            hijas[yo].push_back(hija);
        }
        return yo;
    }
};

// Records which folders were listed, in which order, and how many at once.
struct Listador {
    std::mutex mutex;
    std::vector<std::string> orden;
    std::map<std::string, int> veces;
    int en_curso = 0;
    int maximo = 0;

    std::vector<Json> listar(const std::string& clave) {
        {
            std::lock_guard b(mutex);
            orden.push_back(clave);
            ++veces[clave];
            maximo = std::max(maximo, ++en_curso);
        }
        std::vector<Json> lista{Json{{"de", clave}}};
        std::lock_guard b(mutex);
        --en_curso;
        return lista;
    }
};

// The scan: folders taken in walk order, each one's sub-folders asked for once it is taken; a
// folder the pool did not read is listed by the scan itself.
struct Recorrido {
    std::vector<std::string> propias; // listed by the scan itself
    std::vector<std::string> contenido;
};

Recorrido recorrer(const Arbol& arbol, Prelistado& p, Listador& l) {
    Recorrido r;
    p.pedir(Arbol::clave(0), 0);
    for (std::size_t n = 0; n < arbol.total; ++n) {
        const std::string clave = Arbol::clave(n);
        auto tomado = p.tomar(clave, n);
        std::vector<Json> lista;
        if (tomado) {
            EXPECT_FALSE(tomado->fallo) << clave;
            lista = std::move(tomado->lista);
        } else {
            r.propias.push_back(clave);
            lista = l.listar(clave);
        }
        r.contenido.push_back(lista.empty() ? "" : lista.front().value("de", ""));
        for (std::size_t hija : arbol.hijas.at(n)) {
            p.pedir(Arbol::clave(hija), hija);
        }
    }
    return r;
}

Prelistado::Siguientes siguientes_de(const Arbol& arbol) {
    return [&arbol](std::size_t orden, const std::vector<Json>&) {
        std::vector<Prelistado::Pedido> pedidos;
        for (std::size_t hija : arbol.hijas.at(orden)) {
            pedidos.push_back({Arbol::clave(hija), hija});
        }
        return pedidos;
    };
}

TEST(Prelistado, LeeEnElOrdenDelRecorridoSinRepetirNiListarEnElEscaneo) {
    struct Caso {
        std::vector<std::size_t> forma;
        std::size_t adelanto;
    };
    // Wide at the top (siblings taken much later than their first one's sub-folders), deep, and
    // a window of one.
    for (const Caso& caso :
         {Caso{{30, 20, 3}, 40}, Caso{{2, 2, 2, 2, 2, 2}, 8}, Caso{{5, 5, 5}, 1}}) {
        const Arbol arbol = Arbol::con_forma(caso.forma);
        Listador l;
        Recorrido r;
        {
            Prelistado p(
                1, caso.adelanto, [&](int, const std::string& c) { return l.listar(c); }, {},
                siguientes_de(arbol));
            r = recorrer(arbol, p, l);
            EXPECT_EQ(p.cifras().desalojados, 0u);
        }
        std::vector<std::string> esperado;
        for (std::size_t n = 0; n < arbol.total; ++n) {
            esperado.push_back(Arbol::clave(n));
        }
        // One thread: exactly the walk's order, each folder once, the scan never listing.
        EXPECT_EQ(l.orden, esperado);
        EXPECT_TRUE(r.propias.empty());
        EXPECT_EQ(r.contenido, esperado);
    }
}

TEST(Prelistado, VariosHilosEntreganCadaCarpetaYSoloRepitenLoDesalojado) {
    const Arbol arbol = Arbol::con_forma({12, 6, 4});
    for (std::size_t adelanto : {std::size_t{2}, std::size_t{32}}) {
        Listador l;
        Recorrido r;
        std::size_t desalojados = 0;
        {
            Prelistado p(
                4, adelanto, [&](int, const std::string& c) { return l.listar(c); }, {},
                siguientes_de(arbol));
            r = recorrer(arbol, p, l);
            desalojados = p.cifras().desalojados;
        }
        ASSERT_EQ(r.contenido.size(), arbol.total);
        for (std::size_t n = 0; n < arbol.total; ++n) {
            EXPECT_EQ(r.contenido[n], Arbol::clave(n));
        }
        EXPECT_LE(l.maximo, 5); // the four threads and the scan
        EXPECT_EQ(l.veces.size(), arbol.total);
        // A folder is read a second time only after its finished listing gave way to one the
        // scan needed sooner.
        EXPECT_EQ(l.orden.size(), arbol.total + desalojados);
    }
}

TEST(Prelistado, UnListadoTerminadoSinTomarNoDetieneElQueSeNecesita) {
    // Folders the scan reaches late are read first and fill the window; the ones it needs
    // sooner are then read ahead all the same, before the scan asks for them.
    Listador l;
    Prelistado p(2, 2, [&](int, const std::string& c) { return l.listar(c); }, {});
    p.pedir("tarde1", 100);
    p.pedir("tarde2", 200);
    p.pedir("tarde3", 300);
    ASSERT_TRUE(llega([&] { return p.cifras().leidos >= 2; }));
    p.pedir("ahora", 1);
    p.pedir("luego", 2);
    ASSERT_TRUE(llega([&] {
        std::lock_guard b(l.mutex);
        return l.veces.count("ahora") > 0 && l.veces.count("luego") > 0;
    }));
    for (const auto& [clave, orden] : std::vector<std::pair<std::string, std::size_t>>{
             {"ahora", 1}, {"luego", 2}, {"tarde1", 100}, {"tarde2", 200}, {"tarde3", 300}}) {
        auto r = p.tomar(clave, orden);
        const auto lista = r ? r->lista : l.listar(clave);
        EXPECT_EQ(lista.at(0).value("de", ""), clave);
    }
    EXPECT_EQ(l.veces["ahora"], 1);
    EXPECT_EQ(l.veces["luego"], 1);
}

TEST(Prelistado, LoQueElEscaneoDejoAtrasNoOcupaSitio) {
    // A folder asked for and then skipped by the scan (its parent failed, say) is dropped when
    // the scan passes it: with a window of one, what follows is still read ahead.
    Listador l;
    Prelistado p(1, 1, [&](int, const std::string& c) { return l.listar(c); }, {});
    p.pedir("saltada", 1);
    ASSERT_TRUE(llega([&] { return p.cifras().leidos >= 1; }));
    p.pedir("siguiente", 5);
    p.pedir("despues", 6);
    auto siguiente = p.tomar("siguiente", 5);
    ASSERT_TRUE(siguiente);
    EXPECT_EQ(siguiente->lista.at(0).value("de", ""), "siguiente");
    ASSERT_TRUE(llega([&] {
        std::lock_guard b(l.mutex);
        return l.veces.count("despues") > 0;
    }));
    auto despues = p.tomar("despues", 6);
    ASSERT_TRUE(despues);
    EXPECT_EQ(despues->lista.at(0).value("de", ""), "despues");
    EXPECT_EQ(p.cifras().desalojados, 0u);
}

TEST(Prelistado, DetenidoNoListaYCerrarTerminaLimpio) {
    std::atomic<bool> detenido{false};
    std::mutex m;
    std::condition_variable cv;
    bool dentro = false;
    bool soltar = false;
    std::atomic<int> llamadas{0};
    auto listar = [&](int, const std::string& clave) {
        ++llamadas;
        if (clave == "lenta") {
            std::unique_lock b(m);
            dentro = true;
            cv.notify_all();
            cv.wait(b, [&] { return soltar; });
        }
        return std::vector<Json>{Json{{"de", clave}}};
    };
    {
        Prelistado p(1, 8, listar, [&] { return detenido.load(); });
        p.pedir("lenta", 1);
        {
            std::unique_lock b(m);
            cv.wait(b, [&] { return dentro; });
        }
        for (int i = 2; i < 12; ++i) {
            p.pedir("k" + std::to_string(i), static_cast<std::size_t>(i));
        }
        detenido = true;
        {
            std::lock_guard b(m);
            soltar = true;
        }
        cv.notify_all();
        auto lenta = p.tomar("lenta", 1);
        ASSERT_TRUE(lenta);
        EXPECT_FALSE(lenta->fallo);
        // Asked for after the stop: answered as cancelled, never listed.
        auto cancelada = p.tomar("k2", 2);
        ASSERT_TRUE(cancelada);
        EXPECT_EQ(cancelada->fallo.tipo, TipoFallo::operacion);
        EXPECT_TRUE(cancelada->lista.empty());
    } // the rest of the queue is dropped and the thread joined
    EXPECT_EQ(llamadas.load(), 1);
}

} // namespace
