/*
 * Runs the local half of a browser sign-in: listens on a loopback port, opens the authorisation
 * page, and waits for the redirect that the provider sends back to that port. OneDrive and Dropbox
 * share one path that returns the bare code, while Google's path goes on to exchange the redirect
 * for credentials. In both, the server must be listening before the browser opens, and the app
 * object keeps the address of the request last served, from which the answer is read.
 */
#include "services/oauth/receptores_oauth.h"

#include "plataforma/teclado.h"
#include "services/oauth/navegador.h"
#include "services/oauth/pagina_exito.h"
#include "services/oauth/servidor_loopback.h"
#include "utils/texto_servidor.h"

#include <algorithm>
#include <optional>

namespace tarvelin::oauth {

namespace {

using Reloj = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds ESPERA_POR_PETICION{1000};
constexpr const char* TEXTO_CANCELADO = "Se canceló la espera de la autorización del navegador.";
constexpr const char* TEXTO_SIN_ESTADO =
    "No se puede esperar la autorización sin un valor state con el que reconocerla.";

struct Redireccion {
    std::optional<std::string> codigo;
    std::optional<std::string> error;
    std::string uri; // the accepted redirect
    // Set by whatever request is served, even one with the wrong `state`; callers use it to decide
    // whether a confirmation tab may be open and worth closing.
    bool alguna_atendida = false;
};

// Serves requests until one carrying `estado` brings a code or an error, the wait runs out or
// a stop is requested. Each wait for a request lasts at most one second.
Redireccion esperar_redireccion(ServidorLoopback& servidor, const AplicacionWSGIExitoHTML& app,
                                const std::string& estado, const std::string& error_defecto,
                                milliseconds espera, const std::stop_token& parada) {
    Redireccion r;
    // One deadline for the whole wait, fixed up front, so unrelated requests to the port cannot
    // prolong it.
    const auto fin = Reloj::now() + espera;
    while (!parada.stop_requested()) {
        auto restante = std::chrono::duration_cast<milliseconds>(fin - Reloj::now());
        if (restante <= milliseconds::zero()) {
            break;
        }
        // A false return goes round again instead of ending the wait, because the stop and the
        // deadline are checked at the top of the loop. With 2500 ms left and no request, the waits
        // are 1000, 1000 and about 500 ms.
        if (!servidor.atender_peticion(std::min(restante, ESPERA_POR_PETICION), parada)) {
            continue;
        }
        r.alguna_atendida = true;
        const std::string& uri = app.last_request_uri();
        auto consulta = parsear_consulta(uri);
        auto valor_estado = consulta.find("state");
        // Checked before looking at `code` or `error`, so a stray request can neither complete nor
        // fail the sign-in. A browser's own request for /favicon.ico, for example, has no `state`
        // and is skipped.
        if (valor_estado == consulta.end() || valor_estado->second != estado) {
            continue; // not our sign-in's answer
        }
        if (auto codigo = consulta.find("code"); codigo != consulta.end()) {
            r.codigo = codigo->second;
            r.uri = uri;
            break;
        }
        // A redirect with the right `state` but neither `code` nor `error` falls through here, and
        // the wait continues.
        if (consulta.count("error") != 0) {
            auto descripcion = consulta.find("error_description");
            r.error = descripcion != consulta.end() ? acotar_texto_servidor(descripcion->second)
                                                    : error_defecto;
            r.uri = uri;
            break;
        }
    }
    return r;
}

// The common body of the OneDrive and Dropbox receivers: the code, an error text, or neither
// when the wait ran out.
Resultado<std::string> recibir_codigo(const std::string& servicio, const std::string& error_defecto,
                                      const std::string& url_autorizacion,
                                      const std::string& estado, const std::string& host,
                                      std::uint16_t puerto, milliseconds espera,
                                      const std::stop_token& parada) {
    using R = Resultado<std::string>;
    // An empty `estado` would match a redirect whose `state` is empty as well, so the attempt is
    // refused before a port or a browser is opened.
    if (estado.empty()) {
        return R::fallo(TEXTO_SIN_ESTADO);
    }
    AplicacionWSGIExitoHTML app(obtener_html_conexion_exitosa(servicio));
    ServidorLoopback servidor(app, host);
    std::string error;
    if (!servidor.escuchar(puerto, error)) {
        return R::fallo(error);
    }
    // The result is not used: if no browser starts, the wait still runs, since the observer may
    // have shown the user the address to open by hand.
    abrir_navegador(url_autorizacion);
    Redireccion r = esperar_redireccion(servidor, app, estado, error_defecto, espera, parada);
    if (r.alguna_atendida) {
        cerrar_pestana_navegador_windows();
    }
    servidor.cerrar();
    if (r.error) {
        return R::fallo(*r.error);
    }
    // When the time ran out or a stop came, both the code and the error are empty here; it is up
    // to the caller to give that case a text.
    return R{r.codigo, {}};
}

// Only the scheme changes: "http:" gains an "s" after its fourth character. An address already
// starting with "https:" does not match the prefix, since its fifth character is not a colon, and
// is returned as it came.
std::string a_https(std::string uri) {
    if (uri.rfind("http:", 0) == 0) {
        uri.insert(4, "s");
    }
    return uri;
}

// The Google receivers; `una_sola` serves exactly one request, otherwise requests are served
// until the redirect of this attempt arrives.
Resultado<CredencialesGoogle> flujo_google(FlujoOAuthInstalado& flujo, const std::string& host,
                                           std::uint16_t puerto, milliseconds espera,
                                           const std::stop_token& parada, bool una_sola) {
    using R = Resultado<CredencialesGoogle>;
    if (flujo.configuracion().client_id.empty()) {
        return R::fallo(ERROR_SIN_CONFIGURACION_GOOGLE);
    }
    AplicacionWSGIExitoHTML app(obtener_html_conexion_exitosa());
    ServidorLoopback servidor(app, host);
    std::string error;
    if (!servidor.escuchar(puerto, error)) {
        return R::fallo(error);
    }
    // The port is taken from the server, not from `puerto`, so this has to follow `escuchar`. It
    // also has to precede `url_autorizacion`, because the authorisation request names the redirect
    // address the browser is sent back to.
    flujo.establecer_redirect_uri(uri_redireccion(host, servidor.puerto()));
    std::string url =
        flujo.url_autorizacion({{"prompt", "select_account"}, {"access_type", "offline"}});
    abrir_navegador(url);

    std::string uri;
    if (una_sola) {
        // A single wait over the whole `espera`, without the one-second slices; `parada` is handed
        // to the server so that a stop can be told from a time-out below.
        if (!servidor.atender_peticion(espera, parada)) {
            servidor.cerrar();
            return R::fallo(parada.stop_requested() ? TEXTO_CANCELADO
                                                    : TEXTO_TIEMPO_AGOTADO_GOOGLE);
        }
        cerrar_pestana_navegador_windows();
        uri = app.last_request_uri();
    } else {
        Redireccion r = esperar_redireccion(servidor, app, flujo.estado(),
                                            "Google no concedió la autorización.", espera, parada);
        if (r.alguna_atendida) {
            cerrar_pestana_navegador_windows();
        }
        // `uri` is filled for a code and for a refusal alike, so empty means the time ran out or a
        // stop came. A refusal is not reported here: its redirect goes on to
        // `intercambiar_respuesta` like a granted one.
        if (r.uri.empty()) {
            servidor.cerrar();
            return R::fallo(parada.stop_requested() ? TEXTO_CANCELADO
                                                    : TEXTO_TIEMPO_AGOTADO_GOOGLE);
        }
        uri = r.uri;
    }
    // The port is no longer needed; free it before talking to the token endpoint.
    servidor.cerrar();
    return flujo.intercambiar_respuesta(a_https(uri));
}

} // namespace

std::string uri_redireccion(const std::string& host, std::uint16_t puerto) {
    return "http://" + host + ":" + std::to_string(puerto) + "/";
}

// Matches on the title's common beginning, so the same call serves whichever service name the page
// carries.
void cerrar_pestana_navegador_windows() {
    plataforma::cerrar_pestana_si_en_primer_plano(PREFIJO_TITULO_PAGINA);
}

Resultado<std::string> ejecutar_servidor_oauth_onedrive(const std::string& url_autorizacion,
                                                        const std::string& estado_esperado,
                                                        const std::string& host,
                                                        std::uint16_t puerto, milliseconds espera,
                                                        std::stop_token parada) {
    return recibir_codigo("Microsoft OneDrive", "Error en autenticación", url_autorizacion,
                          estado_esperado, host, puerto, espera, parada);
}

Resultado<std::string> ejecutar_servidor_oauth_dropbox(const std::string& url_autorizacion,
                                                       const std::string& estado_esperado,
                                                       const std::string& host,
                                                       std::uint16_t puerto, milliseconds espera,
                                                       std::stop_token parada) {
    auto r = recibir_codigo("Dropbox", "Error en autenticación de Dropbox", url_autorizacion,
                            estado_esperado, host, puerto, espera, parada);
    // Neither a code nor an error arrived: `recibir_codigo` leaves the text empty then, and a
    // refusal from Dropbox keeps its own text.
    if (!r.ok() && r.error.empty()) {
        r.error = TEXTO_TIEMPO_AGOTADO_DROPBOX;
    }
    return r;
}

Resultado<CredencialesGoogle> ejecutar_flujo_oauth_local_con_html(FlujoOAuthInstalado& flujo,
                                                                  const std::string& host,
                                                                  std::uint16_t puerto,
                                                                  milliseconds espera,
                                                                  std::stop_token parada) {
    return flujo_google(flujo, host, puerto, espera, parada, true);
}

Resultado<CredencialesGoogle> ejecutar_flujo_oauth_servidor_local(FlujoOAuthInstalado& flujo,
                                                                  const std::string& host,
                                                                  std::uint16_t puerto,
                                                                  milliseconds espera,
                                                                  std::stop_token parada) {
    return flujo_google(flujo, host, puerto, espera, parada, false);
}

} // namespace tarvelin::oauth
