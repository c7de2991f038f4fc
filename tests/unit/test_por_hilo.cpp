// Per-thread values: each thread has its own, and it is destroyed whole, as the thread left it,
// by the time a join for that thread returns. A compiler whose thread-local storage is freed
// before its objects' destructors run (MinGW's) fails the "as the thread left it" checks.
#include "utils/por_hilo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using tarvelin::PorHilo;

namespace {

std::mutex mutex_vistos;
std::vector<std::string> vistos_al_destruir; // guarded by mutex_vistos
std::atomic<int> creados{0};

// Owns heap memory, as a thread's HTTP client does: a destructor run on freed storage would
// find its text overwritten or free a pointer the heap wrote there.
struct Estado {
    std::string texto;
    std::vector<int> numeros;
    Estado() { ++creados; }
    ~Estado() {
        std::lock_guard bloqueo(mutex_vistos);
        vistos_al_destruir.push_back(texto + "/" + std::to_string(numeros.size()));
    }
};

PorHilo<Estado>& estados() {
    static PorHilo<Estado> por_hilo;
    return por_hilo;
}

std::vector<std::string> tomar_vistos() {
    std::lock_guard bloqueo(mutex_vistos);
    auto vistos = std::move(vistos_al_destruir);
    vistos_al_destruir.clear();
    return vistos;
}

} // namespace

TEST(PorHilo, CadaHiloTieneElSuyoYSeDestruyeEnteroAlTerminarElHilo) {
    constexpr int kRondas = 20;
    constexpr int kHilos = 8;
    for (int ronda = 0; ronda < kRondas; ++ronda) {
        std::vector<std::thread> hilos;
        for (int h = 0; h < kHilos; ++h) {
            hilos.emplace_back([h] {
                Estado& propio = estados().valor();
                propio.texto = "hilo " + std::to_string(h) + std::string(40, '*');
                propio.numeros.assign(static_cast<std::size_t>(h + 1), h);
                // Other allocations on the way out reuse whatever storage was freed.
                std::vector<std::string> ruido(64, std::string(48, '#'));
                EXPECT_EQ(&estados().valor(), &propio);
            });
        }
        for (auto& hilo : hilos) {
            hilo.join();
        }
        auto vistos = tomar_vistos();
        std::sort(vistos.begin(), vistos.end());
        std::vector<std::string> esperados;
        for (int h = 0; h < kHilos; ++h) {
            esperados.push_back("hilo " + std::to_string(h) + std::string(40, '*') + "/" +
                                std::to_string(h + 1));
        }
        std::sort(esperados.begin(), esperados.end());
        ASSERT_EQ(vistos, esperados) << "round " << ronda;
    }
}

TEST(PorHilo, UnHiloQueNoLoUsaNoCreaNadaYLiberarAhoraDestruyeEnElActo) {
    const int antes = creados.load();
    std::thread([] { EXPECT_EQ(estados().si_existe(), nullptr); }).join();
    EXPECT_EQ(creados.load(), antes);
    EXPECT_TRUE(tomar_vistos().empty());

    std::thread([] {
        estados().valor().texto = "primero";
        estados().liberar_ahora();
        EXPECT_EQ(estados().si_existe(), nullptr);
        EXPECT_EQ(tomar_vistos(), std::vector<std::string>{"primero/0"});
        EXPECT_TRUE(estados().valor().texto.empty()) << "a new value after the release";
        estados().valor().texto = "segundo";
    }).join();
    EXPECT_EQ(tomar_vistos(), std::vector<std::string>{"segundo/0"});
}
