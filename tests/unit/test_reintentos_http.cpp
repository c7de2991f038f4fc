// The retry helper for idempotent HTTP requests, with scripted answers and recorded waits.
#include "services/http/reintentos_http.h"
#include "services/proveedores/google/error_drive.h"
#include "services/proveedores/google/reintentos.h"

#include <gtest/gtest.h>

#include <ctime>
#include <deque>

using namespace tarvelin::http;
using std::chrono::milliseconds;

namespace {

// The Retry-After header is added only when a value is given, so a plain busy answer leaves the
// wait to the back-off alone.
Respuesta estado(long codigo, std::optional<std::string> retry_after = std::nullopt) {
    Respuesta r;
    r.estado = codigo;
    if (retry_after) {
        r.cabeceras.emplace_back("retry-after", *retry_after);
    }
    return r;
}

// A failed exchange is marked by its error text, with no HTTP status set; transporte_ok() is then
// false.
Respuesta fallo_transporte() {
    Respuesta r;
    r.error = "connection to 127.0.0.1:1 failed";
    return r;
}

// A scripted request that counts its calls and keeps the waits asked for. It is passed through
// std::ref, since a copy would do the counting and leave this object's totals at zero.
struct Guion {
    explicit Guion(std::deque<Respuesta> guion) : respuestas(std::move(guion)) {}

    std::deque<Respuesta> respuestas;
    int llamadas = 0;
    std::vector<milliseconds> esperas;

    Respuesta operator()() {
        ++llamadas;
        Respuesta r = respuestas.front();
        // The last answer is never removed, so a script of a single 503 stays busy for as many
        // attempts as are made. The script must hold at least one answer, because front() on an
        // empty deque is undefined.
        if (respuestas.size() > 1) {
            respuestas.pop_front();
        }
        return r;
    }
    PoliticaReintentos politica(bool transporte = true) {
        PoliticaReintentos p;
        p.reintentar_errores_transporte = transporte;
        // Waits are recorded instead of slept, so fifteen-minute cases finish at once. The lambda
        // holds this object's address: the policy must not outlive the script, nor the script be
        // moved.
        p.esperar = [this](milliseconds t) { esperas.push_back(t); };
        return p;
    }
};

} // namespace

TEST(ReintentosHttp, QueSeReintentaYCuantoSeEspera) {
    struct Caso {
        const char* nombre;
        std::deque<Respuesta> respuestas;
        long estado_final;
        std::vector<milliseconds> esperas;
    };
    // The back-off doubles from one second and the longer of it and Retry-After wins: "5" against
    // 1000 ms waits 5000, then "1" against 2000 ms waits 2000. A header of 3600 s is cut to 900000
    // ms, and an unreadable one counts as absent.
    const std::vector<Caso> casos = {
        {"exito a la primera", {estado(207)}, 207, {}},
        {"401 no se reintenta", {estado(401), estado(207)}, 401, {}},
        {"500 no se reintenta", {estado(500), estado(207)}, 500, {}},
        {"503 y 429 esperan 1 y 2 s",
         {estado(503), estado(429), estado(201)},
         201,
         {milliseconds(1000), milliseconds(2000)}},
        {"Retry-After mayor que la espera",
         {estado(429, "5"), estado(503, "1"), estado(204)},
         204,
         {milliseconds(5000), milliseconds(2000)}},
        {"Retry-After de diez minutos se respeta",
         {estado(429, "600"), estado(200)},
         200,
         {milliseconds(600000)}},
        {"Retry-After limitado a 15 minutos",
         {estado(503, "3600"), estado(200)},
         200,
         {milliseconds(900000)}},
        {"Retry-After ilegible", {estado(503, "pronto"), estado(200)}, 200, {milliseconds(1000)}},
        {"siempre ocupado: cinco intentos",
         {estado(503)},
         503,
         {milliseconds(1000), milliseconds(2000), milliseconds(4000), milliseconds(8000)}},
        {"fallo de red y luego bien", {fallo_transporte(), estado(201)}, 201, {milliseconds(1000)}},
    };
    for (const auto& caso : casos) {
        Guion guion{caso.respuestas};
        const Respuesta r = ejecutar_con_reintentos(std::ref(guion), guion.politica());
        EXPECT_EQ(r.estado, caso.estado_final) << caso.nombre;
        EXPECT_EQ(guion.esperas, caso.esperas) << caso.nombre;
        // Each wait is followed by exactly one more call and none comes after the last attempt, so
        // five attempts record four waits.
        EXPECT_EQ(guion.llamadas, static_cast<int>(caso.esperas.size()) + 1) << caso.nombre;
    }
}

TEST(ReintentosHttp, FalloDeRedSinReintentoCuandoLaPoliticaLoPide) {
    Guion guion{{fallo_transporte(), estado(207)}};
    const Respuesta r = ejecutar_con_reintentos(std::ref(guion), guion.politica(false));
    EXPECT_FALSE(r.transporte_ok());
    EXPECT_EQ(guion.llamadas, 1);

    // Busy answers are still retried under that policy.
    Guion ocupado{{estado(503), estado(207)}};
    EXPECT_EQ(ejecutar_con_reintentos(std::ref(ocupado), ocupado.politica(false)).estado, 207);
}

TEST(ReintentosHttp, RetryAfterComoFecha) {
    char texto[64];
    const std::time_t dentro = std::time(nullptr) + 30;
    // gmtime returns a pointer to shared static storage, so the result is copied before anything
    // else can overwrite it.
    const std::tm utc = *std::gmtime(&dentro); // one thread here
    std::strftime(texto, sizeof(texto), "%a, %d %b %Y %H:%M:%S GMT", &utc);
    const auto espera = interpretar_retry_after(texto);
    ASSERT_TRUE(espera.has_value());
    // The date has whole seconds and the clock moves on while the test runs, so the wait may fall
    // a little short of 30 s but cannot exceed it.
    EXPECT_GE(*espera, milliseconds(28000));
    EXPECT_LE(*espera, milliseconds(30000));
    // A date already past means no wait, which differs from the empty and negative values below:
    // those give no value at all.
    EXPECT_EQ(interpretar_retry_after("Wed, 21 Oct 2015 07:28:00 GMT"), milliseconds(0));
    EXPECT_EQ(interpretar_retry_after(" 7 "), milliseconds(7000));
    EXPECT_FALSE(interpretar_retry_after("").has_value());
    EXPECT_FALSE(interpretar_retry_after("-3").has_value());
}

// Jitter is an option of the policy: drawn afresh for each wait after a busy answer, added to
// the back-off before a Retry-After is compared, and never added after a network failure.
TEST(ReintentosHttp, JitterDeLaPolitica) {
    // The 429 asks for 2 s, which is less than its back-off of 2000 ms plus at least 100 ms of
    // jitter, so the jittered wait wins and still fits the range checked below.
    Guion guion{{estado(503), estado(429, "2"), fallo_transporte(), estado(200)}};
    PoliticaReintentos politica = guion.politica();
    politica.jitter_minimo = milliseconds(100);
    politica.jitter_maximo = milliseconds(500);
    EXPECT_EQ(ejecutar_con_reintentos(std::ref(guion), politica).estado, 200);
    ASSERT_EQ(guion.esperas.size(), 3u);
    const milliseconds base[] = {milliseconds(1000), milliseconds(2000), milliseconds(4000)};
    for (int i = 0; i < 2; ++i) {
        EXPECT_GE(guion.esperas[i], base[i] + milliseconds(100)) << i;
        EXPECT_LE(guion.esperas[i], base[i] + milliseconds(500)) << i;
    }
    // The network failure comes third, so its wait is exactly 4000 ms: the back-off keeps doubling
    // across different kinds of failure.
    EXPECT_EQ(guion.esperas[2], base[2]);
}

// Drive uses 403 for rate limits and for lasting refusals alike; only the rate limits are worth
// waiting for.
TEST(ReintentosGoogle, Solo403DeLimiteDeRitmoSeReintenta) {
    // The number is how many calls are expected: 5 uses up the attempt limit, 1 means the refusal
    // was returned at once. An empty reason is treated as lasting.
    const std::vector<std::pair<std::string, int>> casos = {
        {"userRateLimitExceeded", 5},       {"rateLimitExceeded", 5},  {"storageQuotaExceeded", 1},
        {"insufficientFilePermissions", 1}, {"dailyLimitExceeded", 1}, {"", 1},
    };
    for (const auto& [razon, llamadas_esperadas] : casos) {
        int llamadas = 0;
        tarvelin::google::OpcionesReintento opciones{5, [](double) {}};
        using tarvelin::google::FalloDrive;
        const auto r = tarvelin::google::ejecutar_con_reintentos(
            [&]() -> tarvelin::google::ResultadoDrive<tarvelin::Json> {
                ++llamadas;
                // Every call fails the same way, so the count depends only on whether the reason
                // is retried.
                return FalloDrive::de_http(403, razon, "rechazado");
            },
            opciones);
        ASSERT_FALSE(r.ok()) << razon;
        EXPECT_EQ(r.fallo().estado, 403) << razon;
        EXPECT_EQ(r.fallo().razon, razon);
        EXPECT_EQ(llamadas, llamadas_esperadas) << razon;
    }
}

// Each kind of failure becomes its own Drive error type at the service's edge, and a request that
// throws instead of answering fails like a broken exchange: retried, then returned as a value.
TEST(ReintentosGoogle, FallosComoValoresHastaElBorde) {
    using tarvelin::google::FalloDrive;
    using tarvelin::google::ResultadoDrive;
    // Turns a failure into text whose first word names the handler that caught it, so one
    // comparison checks both the exception type and its contents. "nada" would mean that nothing
    // was thrown.
    const auto tipo_lanzado = [](FalloDrive fallo) -> std::string {
        try {
            ResultadoDrive<tarvelin::Json>(std::move(fallo)).valor_o_lanzar();
        } catch (const tarvelin::google::ErrorHttpDrive& e) {
            return "http " + std::to_string(e.estado()) + " " + e.razon() + " " + e.what();
        } catch (const tarvelin::google::ErrorArchivoLocal& e) {
            return std::string("archivo ") + e.what();
        } catch (const tarvelin::google::ErrorRedDrive& e) {
            return std::string("red ") + e.what();
        }
        return "nada";
    };
    EXPECT_EQ(tipo_lanzado(FalloDrive::de_http(404, "notFound", "no está")),
              "http 404 notFound no está");
    EXPECT_EQ(tipo_lanzado(FalloDrive::de_archivo("ilegible")), "archivo ilegible");
    EXPECT_EQ(tipo_lanzado(FalloDrive::de_red("cortada")), "red cortada");

    int llamadas = 0;
    std::vector<double> esperas;
    const auto r = tarvelin::google::ejecutar_con_reintentos(
        [&]() -> ResultadoDrive<tarvelin::Json> {
            ++llamadas;
            // A plain exception, not a Drive failure value: the retry helper has to catch it
            // itself, and its message must survive into the returned failure.
            throw std::runtime_error("texto JSON no válido");
        },
        tarvelin::google::OpcionesReintento{3, [&](double s) { esperas.push_back(s); }});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.fallo().clase, FalloDrive::Clase::red);
    EXPECT_EQ(r.fallo().mensaje, "texto JSON no válido");
    EXPECT_EQ(llamadas, 3);
    // Three attempts leave two gaps, of 1 and then 2; no wait follows the final failure.
    EXPECT_EQ(esperas, (std::vector<double>{1, 2}));
}
