// The Google Drive service's session and its retry wrapper, against the local cloud emulator.
#include "integracion/entorno_google.h"

#include "services/proveedores/google/error_drive.h"
#include "services/proveedores/google/reintentos.h"

#include <fstream>

using namespace tarvelin;
using namespace tarvelin::google;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

// Exercises the Drive session and its retry wrapper and judges them by what they return, how long
// they wait and which requests reach the emulator. A test first injects faults or writes a token
// file, then calls the service or about_con_reintentos. The wrapper's waits go to a callback that
// only appends them to esperas_, so backoff is compared as numbers and no time is slept. Session
// tests meet the service through the token file at ruta_token(). Where requests are counted after
// some setup, borrar_peticiones runs first so that only the call under test is counted.
class ServicioGoogle : public prueba::EntornoGoogle {
protected:
    // about.get on a client built from fresh emulator credentials, through the wrapper.
    ResultadoDrive<Json> about_con_reintentos(int max_intentos = 5) {
        ClienteDrive cliente(credenciales(), emulador_.url_base());
        // The lambda holds cliente by reference, which is enough because the wrapper makes its
        // calls before it returns. max_intentos counts calls, not retries: five attempts leave
        // room for at most four waits.
        return ejecutar_con_reintentos(
            [&] { return cliente.obtener_informacion("user(displayName)"); },
            OpcionesReintento{max_intentos, [this](double s) { esperas_.push_back(s); }});
    }

    static std::string leer(const std::filesystem::path& ruta) {
        return prueba::DirectorioTemporal::leer(ruta);
    }
};

} // namespace

TEST_F(ServicioGoogle, RespuestaNoReintentableVuelveEnSeguida) {
    // A 404 is final for the wrapper: one request goes out, nothing is waited for, and the failure
    // keeps its HTTP status for the caller.
    emulador_.inyectar_fallo("GET", "/drive/v3/about", 404);
    const auto r = about_con_reintentos();
    ASSERT_FALSE(r.ok()) << "404 must come back as the failure";
    EXPECT_EQ(r.fallo().clase, FalloDrive::Clase::http);
    EXPECT_EQ(r.fallo().estado, 404);
    EXPECT_TRUE(esperas_.empty());
    EXPECT_EQ(peticiones("GET", "/drive/v3/about").size(), 1u);
}

TEST_F(ServicioGoogle, CuatroFallosTemporalesYLuegoExito) {
    // The last argument is how many requests fail. Four 503s use up attempts one to four, and the
    // fifth reaches the real answer.
    emulador_.inyectar_fallo("GET", "/drive/v3/about", 503, 4);
    auto info = about_con_reintentos();
    ASSERT_TRUE(info.ok());
    EXPECT_TRUE(info.valor().contains("user"));
    ASSERT_EQ(esperas_.size(), 4u);
    // The wait doubles from one second and a jitter of 0.1 to 0.5 is added on top, so the first
    // wait lies in 1.1 to 1.5 and the fourth in 8.1 to 8.5. The jitter is random, hence ranges
    // instead of exact values.
    const double base[] = {1, 2, 4, 8};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_GE(esperas_[i], base[i] + 0.1) << i;
        EXPECT_LE(esperas_[i], base[i] + 0.5) << i;
    }
    EXPECT_EQ(peticiones("GET", "/drive/v3/about").size(), 5u);
}

TEST_F(ServicioGoogle, CincoLimitesDeTasaDevuelvenElUltimo) {
    // Five faults match the five attempts exactly. There are four waits, not five, because nothing
    // is waited for after the last attempt.
    emulador_.inyectar_fallo("GET", "/drive/v3/about", 429, 5);
    const auto r = about_con_reintentos();
    ASSERT_FALSE(r.ok()) << "the fifth 429 must come back";
    EXPECT_EQ(r.fallo().estado, 429);
    EXPECT_EQ(esperas_.size(), 4u);
    EXPECT_EQ(peticiones("GET", "/drive/v3/about").size(), 5u);
}

TEST_F(ServicioGoogle, RetryAfterMasLargoQueLaEsperaSeRespeta) {
    // Faults on the same route are served in the order they were injected: first the 429 asking
    // for 30 seconds, then the 503 asking for 600. Both exceed the computed waits of about 1 and 2
    // seconds, so they take their place, and without jitter, which is why the checks can be exact.
    emulador_.inyectar_fallo("GET", "/drive/v3/about", 429, 1, 30);
    emulador_.inyectar_fallo("GET", "/drive/v3/about", 503, 1, 600);
    about_con_reintentos();
    ASSERT_EQ(esperas_.size(), 2u);
    EXPECT_DOUBLE_EQ(esperas_[0], 30.0);
    EXPECT_DOUBLE_EQ(esperas_[1], 600.0) << "ten minutes are within the 15-minute cap";
}

TEST_F(ServicioGoogle, ErrorDeRedSeReintentaSinJitter) {
    // A port nobody listens on: the emulator's, once it is gone.
    std::string url;
    {
        // The address is copied out before the inner scope ends; leaving the scope destroys the
        // emulator and frees its port.
        prueba::EmuladorNube efimero;
        url = efimero.url_base();
    }
    ClienteDrive cliente(oauth::CredencialesGoogle{}, url);
    const auto r =
        ejecutar_con_reintentos([&] { return cliente.obtener_informacion("user"); },
                                OpcionesReintento{5, [this](double s) { esperas_.push_back(s); }});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.fallo().clase, FalloDrive::Clase::red);
    // At the service's edge the same failure is the Drive error type.
    EXPECT_THROW(ResultadoDrive<Json>(r).valor_o_lanzar(), ErrorRedDrive);
    // Exact equality holds only because a network failure waits the bare 1, 2, 4, 8, unlike the
    // 503 case, where jitter is added.
    EXPECT_EQ(esperas_, (std::vector<double>{1, 2, 4, 8}));
}

TEST_F(ServicioGoogle, InicioDeSesionCompletoGuardaElTokenSellado) {
    escribir_credentials_json();
    usar_navegador_que_aprueba();
    auto servicio = crear_servicio();
    EXPECT_FALSE(servicio->esta_autenticado());

    auto credenciales = servicio->autenticar();
    ASSERT_TRUE(credenciales) << servicio->ultimo_error_autenticacion();
    EXPECT_TRUE(credenciales->tiene_refresh_token());
    // rfind with position 0 can match only at the start, so this is a prefix test: the file must
    // begin with the seal's mark. The next check makes sure the access token can't be read in it
    // as plain text.
    EXPECT_EQ(leer(ruta_token()).rfind("TARV_SECURE_DPAPI_V1:", 0), 0u);
    EXPECT_EQ(leer(ruta_token()).find(credenciales->token), std::string::npos);
    EXPECT_TRUE(servicio->esta_autenticado());

    // Valid stored credentials are reused as they are: no browser, no token endpoint.
    emulador_.borrar_peticiones();
    auto de_nuevo = servicio->autenticar();
    ASSERT_TRUE(de_nuevo);
    EXPECT_EQ(de_nuevo->token, credenciales->token);
    EXPECT_TRUE(emulador_.peticiones().empty());

    // No client is passed here, so the service has to work from its own session.
    auto perfil = servicio->obtener_perfil_y_almacenamiento();
    EXPECT_FALSE(perfil.empty());
    EXPECT_TRUE(perfil.contains("correo"));
}

TEST_F(ServicioGoogle, TokenCaducadoSeRenuevaYSeGuarda) {
    // The expiry lies an hour in the past but the refresh token is still there. That is enough for
    // esta_autenticado to say yes before any renewal has taken place.
    auto caducadas = credenciales(oauth::ALCANCES_GOOGLE, -1h);
    guardar_token(caducadas);
    auto servicio = crear_servicio();
    EXPECT_TRUE(servicio->esta_autenticado());

    emulador_.borrar_peticiones();
    auto renovadas = servicio->autenticar();
    ASSERT_TRUE(renovadas);
    EXPECT_NE(renovadas->token, caducadas.token);
    EXPECT_TRUE(renovadas->es_valida());
    EXPECT_EQ(peticiones("POST", "/token").size(), 1u);
    // Reading the file back proves that the renewed token was stored as well as returned;
    // otherwise the next start would find the expired one again.
    auto guardadas = oauth::CredencialesGoogle::desde_json(leer_archivo_protegido(ruta_token()));
    ASSERT_TRUE(guardadas);
    EXPECT_EQ(guardadas->token, renovadas->token);
}

TEST_F(ServicioGoogle, ClienteRenuevaUnTokenQueElServidorDaPorCaducado) {
    auto servicio = crear_servicio();
    auto cliente = servicio->construir_cliente(credenciales());
    ASSERT_TRUE(cliente);
    // Only the server's view changes: the client's credentials still have a future expiry. The
    // renewal therefore has to come from the server's rejection and not from a look at the clock,
    // and it must take a single token request.
    emulador_.expirar_tokens_google();
    emulador_.borrar_peticiones();
    EXPECT_FALSE(servicio->obtener_perfil_y_almacenamiento(cliente.get()).empty());
    EXPECT_EQ(peticiones("POST", "/token").size(), 1u);
}

TEST_F(ServicioGoogle, CredencialesInserviblesBorranElArchivoYPidenOtroInicio) {
    struct Caso {
        const char* nombre;
        oauth::CredencialesGoogle credenciales;
    };
    // Two ways for stored credentials to be of no use: a scope narrower than the one required,
    // although they haven't expired, and an expired token whose refresh token the emulator
    // refuses.
    auto estrecho = credenciales("https://www.googleapis.com/auth/drive.file");
    auto revocado = credenciales(oauth::ALCANCES_GOOGLE, -1h);
    revocado.refresh_token = "revocado";
    Caso casos[] = {{"alcance estrecho", estrecho}, {"renovacion rechazada", revocado}};
    for (const auto& caso : casos) {
        // Written again for each case, because the previous round ended with the file deleted.
        guardar_token(caso.credenciales);
        auto servicio = crear_servicio();
        // Keeps the case short if the sign-in gets as far as waiting for a browser.
        servicio->establecer_espera_navegador(300ms);
        // No credentials.json and no client in this build, or a browser that never answers:
        // the new sign-in fails either way.
        EXPECT_FALSE(servicio->autenticar()) << caso.nombre;
        EXPECT_FALSE(std::filesystem::exists(ruta_token())) << caso.nombre;
        EXPECT_FALSE(servicio->ultimo_error_autenticacion().empty()) << caso.nombre;
    }
}

TEST_F(ServicioGoogle, EstaAutenticadoSoloMiraElArchivo) {
    auto servicio = crear_servicio();
    auto valida = credenciales();
    auto caducada = credenciales(oauth::ALCANCES_GOOGLE, -1h);
    // Differs from caducada only in the missing refresh token, so the two table rows show that
    // this token alone decides whether an expired session still counts.
    auto sin_renovacion = caducada;
    sin_renovacion.refresh_token.clear();
    struct Caso {
        const char* nombre;
        std::optional<std::string> contenido; // none: no file
        bool esperado;
    } casos[] = {
        {"sin archivo", std::nullopt, false},
        {"vacio", "", false},
        {"sello ajeno", "TARV_SECURE_DPAPI_V1:AAAAsello-de-otro-usuario", false},
        {"json roto", "{no es json", false},
        {"valida", valida.a_json(), true},
        {"caducada con renovacion", caducada.a_json(), true},
        {"caducada sin renovacion", sin_renovacion.a_json(), false},
    };
    emulador_.borrar_peticiones();
    for (const auto& caso : casos) {
        // Each case starts without a file; the row with no contents depends on this.
        std::filesystem::remove(ruta_token());
        if (caso.contenido) {
            // Empty contents and those that already carry a seal go to disk untouched, since
            // guardar_archivo_protegido would seal them anew. The rest are sealed properly, so the
            // broken JSON fails when it is parsed and not when it is unsealed.
            if (caso.contenido->rfind("TARV_", 0) == 0 || caso.contenido->empty()) {
                std::ofstream(ruta_token(), std::ios::binary) << *caso.contenido;
            } else {
                ASSERT_TRUE(guardar_archivo_protegido(ruta_token(), *caso.contenido));
            }
        }
        EXPECT_EQ(servicio->esta_autenticado(), caso.esperado) << caso.nombre;
    }
    EXPECT_TRUE(emulador_.peticiones().empty());
}

TEST_F(ServicioGoogle, SiNoSePuedeGuardarElTokenVaALaCarpetaAntigua) {
    escribir_credentials_json();
    usar_navegador_que_aprueba();
    // The token's folder is a plain file: nothing can be written under it.
    dir_.escribir("bloqueo", "x");
    google::ServicioGoogleDrive servicio(ruta_credenciales(), dir_ / "bloqueo" / "token.pickle");

    auto credenciales = servicio.autenticar();
    ASSERT_TRUE(credenciales) << servicio.ultimo_error_autenticacion();
    // When the first path can't be written, the service moves to this one and ruta_token() reports
    // it from then on, so later reads look where the token really is.
    const auto legada = dir_ / "local" / "Sorvane Enterprise" / "token.pickle";
    EXPECT_EQ(servicio.ruta_token(), legada);
    EXPECT_EQ(leer(legada).rfind("TARV_SECURE_DPAPI_V1:", 0), 0u);
    EXPECT_TRUE(servicio.esta_autenticado());
}

TEST_F(ServicioGoogle, CerrarSesionBorraElArchivo) {
    guardar_token(credenciales());
    auto servicio = crear_servicio();
    EXPECT_TRUE(servicio->cerrar_sesion());
    EXPECT_FALSE(std::filesystem::exists(ruta_token()));
    EXPECT_FALSE(servicio->esta_autenticado());
    // Closing twice is fine: with no file left to delete the call still reports success.
    EXPECT_TRUE(servicio->cerrar_sesion());
}

TEST_F(ServicioGoogle, PerfilConYSinLimiteDeAlmacenamiento) {
    auto servicio = crear_servicio();
    auto cliente = servicio->construir_cliente(credenciales());
    // Drive sends byte counts as strings, so the limit goes in as text and must come out of the
    // profile as a number.
    emulador_.control("POST", "/_control/google/cuenta",
                      {{"displayName", "Ana Prueba"},
                       {"emailAddress", "ana@example.com"},
                       {"limit", "16106127360"}});
    auto perfil = servicio->obtener_perfil_y_almacenamiento(cliente.get());
    EXPECT_EQ(perfil["nombre"], "Ana Prueba");
    EXPECT_EQ(perfil["correo"], "ana@example.com");
    EXPECT_EQ(perfil["limite_bytes"], 16106127360LL);
    EXPECT_TRUE(perfil["uso_bytes"].is_number_integer());

    // A null limit stands for an account without one, and the profile passes it on as null and not
    // as zero.
    emulador_.control("POST", "/_control/google/cuenta", {{"limit", nullptr}});
    perfil = servicio->obtener_perfil_y_almacenamiento(cliente.get());
    EXPECT_TRUE(perfil["limite_bytes"].is_null());

    // Five failures exhaust every attempt; the caller then gets an empty profile instead of an
    // exception.
    emulador_.inyectar_fallo("GET", "/drive/v3/about", 500, 5);
    EXPECT_TRUE(servicio->obtener_perfil_y_almacenamiento(cliente.get()).empty());
}
