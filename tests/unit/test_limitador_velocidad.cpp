#include "services/http/cliente_http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

using tarvelin::http::LimitadorVelocidad;
using Reloj = std::chrono::steady_clock;

// Several threads drawing from one limiter must together stay at its rate. The bound is an upper
// one on the rate (a busy machine only makes the run slower), plus the one burst allowed.
TEST(LimitadorVelocidad, LaSumaDeVariosHilosNoPasaDelLimite) {
    constexpr std::int64_t kLimite = std::int64_t{4} * 1024 * 1024;
    constexpr std::int64_t kTrozo = std::int64_t{32} * 1024;
    constexpr int kHilos = 3;
    constexpr int kTrozosPorHilo = 64; // 6 MiB in all: about 1.4 s at the limit
    LimitadorVelocidad limitador(kLimite);

    const auto inicio = Reloj::now();
    std::vector<std::thread> hilos;
    hilos.reserve(kHilos);
    for (int h = 0; h < kHilos; ++h) {
        hilos.emplace_back([&] {
            for (int i = 0; i < kTrozosPorHilo; ++i) {
                limitador.consumir(kTrozo);
            }
        });
    }
    for (auto& hilo : hilos) {
        hilo.join();
    }
    const std::chrono::duration<double> transcurrido = Reloj::now() - inicio;

    const double total = static_cast<double>(kHilos) * kTrozosPorHilo * kTrozo;
    EXPECT_LE(total / transcurrido.count(), 1.2 * kLimite);
}

TEST(LimitadorVelocidad, SinLimiteNoEsperaYUnCambioDespiertaAQuienEspera) {
    LimitadorVelocidad limitador(0);
    EXPECT_EQ(limitador.limite(), 0);
    limitador.consumir(std::int64_t{1} << 40); // would take ages under any limit

    // At 1 KiB/s the second call owes about a thousand seconds; lifting the limit frees it.
    limitador.establecer_limite(1024);
    EXPECT_EQ(limitador.limite(), 1024);
    limitador.consumir(std::int64_t{1024} * 1024);
    auto espera = std::async(std::launch::async, [&] { limitador.consumir(1024); });
    EXPECT_EQ(espera.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    limitador.establecer_limite(0);
    EXPECT_EQ(espera.wait_for(std::chrono::seconds(10)), std::future_status::ready);

    limitador.establecer_limite(-5);
    EXPECT_EQ(limitador.limite(), 0);
}
