#include "services/http/cliente_http.h"

#include "services/http/interrupcion_hilo.h"
#include "services/http/limitador_hilo.h"
#include "services/http/observador_envio.h"

#include "utils/por_hilo.h"

#include "tarvelin_ajustes.h"
#include "utils/rutas_utf8.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <system_error>

namespace tarvelin::http {

namespace {

namespace fs = std::filesystem;

// Caps the connection phase even when the request as a whole has no time limit.
constexpr long kConexionMaximaMs = 10000;
// Smallest piece handed to curl under a speed limit, so that very low limits still move.
constexpr std::int64_t kTrozoMinimoLimitado = 1024;
// Headers of one answer: far more than any real server sends.
constexpr std::size_t kCabecerasMaximas = 1 << 20;

// Holders of InicioHttpGlobal alive now (the program's main holds one for its whole life).
std::atomic<int> titulares_http_global{0};
// Clients alive on any thread: libcurl is not torn down under one of them.
std::atomic<int> clientes_vivos{0};

// Without a holder (a test without the program's main) the first client sets libcurl up, and
// nothing tears it down before the process ends.
void iniciar_curl_global() {
    if (titulares_http_global.load() > 0) {
        return;
    }
    static std::once_flag una_vez;
    std::call_once(una_vez, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Touches ASCII letters alone, so the result does not depend on the locale and bytes above 127
// pass unchanged.
char a_minuscula(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string minusculas(std::string_view texto) {
    std::string salida(texto);
    std::transform(salida.begin(), salida.end(), salida.begin(), a_minuscula);
    return salida;
}

bool iguales_sin_mayusculas(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return a_minuscula(x) == a_minuscula(y);
           });
}

std::string_view recortar(std::string_view texto) {
    const auto inicio = texto.find_first_not_of(" \t");
    if (inicio == std::string_view::npos) {
        // Without this return, text made only of blanks would reach substr with npos as its start,
        // which throws.
        return {};
    }
    const auto fin = texto.find_last_not_of(" \t");
    return texto.substr(inicio, fin - inicio + 1);
}

// A line break would let a header value smuggle in further headers; a NUL would cut it short.
bool tiene_salto(std::string_view texto) {
    return texto.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Resolving fails for a host, connecting fails for a host and port, so messages need both forms.
// The defaults keep a sentence readable when the address cannot be parsed.
struct Destino {
    std::string anfitrion = "the server";
    std::string anfitrion_y_puerto = "the server";
};

// Error texts name the server by host and port only: paths and queries may carry ids or tokens.
Destino destino_de(const std::string& url) {
    Destino destino;
    CURLU* partes = curl_url();
    if (partes != nullptr &&
        curl_url_set(partes, CURLUPART_URL, url.c_str(), CURLU_GUESS_SCHEME) == CURLUE_OK) {
        char* anfitrion = nullptr;
        char* puerto = nullptr;
        if (curl_url_get(partes, CURLUPART_HOST, &anfitrion, 0) == CURLUE_OK) {
            destino.anfitrion = anfitrion;
            destino.anfitrion_y_puerto = anfitrion;
            if (curl_url_get(partes, CURLUPART_PORT, &puerto, CURLU_DEFAULT_PORT) == CURLUE_OK) {
                destino.anfitrion_y_puerto += ':';
                destino.anfitrion_y_puerto += puerto;
            }
        }
        // curl_url_get allocates both strings, so they are released here after being copied. A
        // pointer still null is accepted by curl_free.
        curl_free(anfitrion);
        curl_free(puerto);
    }
    curl_url_cleanup(partes);
    return destino;
}

// curl's own messages seldom quote an address, but when one does, its query and user part go.
std::string sin_datos_sensibles(std::string texto, const std::string& url) {
    // First removes the request's own query or fragment wherever it is quoted, even outside a full
    // address. The loop below then handles any address in the text, including a redirect target
    // whose query differs from the request's.
    const auto consulta = url.find_first_of("?#");
    if (consulta != std::string::npos) {
        const std::string resto = url.substr(consulta);
        for (auto pos = texto.find(resto); pos != std::string::npos; pos = texto.find(resto)) {
            texto.erase(pos, resto.size());
        }
    }
    for (auto pos = texto.find("://"); pos != std::string::npos; pos = texto.find("://", pos)) {
        pos += 3;
        auto fin = texto.find_first_of(" \t\r\n\"'<>", pos);
        if (fin == std::string::npos) {
            fin = texto.size();
        }
        const auto arroba = texto.find('@', pos);
        const auto barra = texto.find('/', pos);
        if (arroba < fin && arroba < barra) {
            texto.erase(pos, arroba + 1 - pos);
            fin -= arroba + 1 - pos;
        }
        const auto signo = texto.find_first_of("?#", pos);
        if (signo < fin) {
            texto.erase(signo, fin - signo);
        }
    }
    return texto;
}

// Whole multiples of 1048576 read as MiB, others as exact bytes: 67108864 gives "64 MiB", 1500
// gives "1500 bytes".
std::string describir_tamano(std::int64_t bytes) {
    return bytes % (1 << 20) == 0 ? std::to_string(bytes >> 20) + " MiB"
                                  : std::to_string(bytes) + " bytes";
}

// The request body, from memory or from a byte range of a file, handed to curl piece by piece.
struct FuenteCuerpo {
    const std::string* memoria = nullptr;
    std::ifstream archivo;
    std::string nombre_archivo;
    std::int64_t inicio = 0;
    std::int64_t total = 0;
    std::int64_t entregados = 0;
    LimitadorVelocidad* limitador = nullptr;
    // The calling thread's observer of file bytes sent; null for bodies from memory.
    ObservadorEnvio* observador = nullptr;
    std::string error;

    std::string abrir(const Peticion& peticion) {
        const fs::path& ruta = *peticion.archivo_cuerpo;
        nombre_archivo = texto_utf8(ruta);
        std::error_code ec;
        const auto tamano = static_cast<std::int64_t>(fs::file_size(ruta, ec));
        if (ec) {
            return "could not read " + nombre_archivo + ": " + ec.message();
        }
        if (peticion.desplazamiento < 0 || peticion.longitud < -1 ||
            peticion.desplazamiento > tamano) {
            return "invalid byte range for " + nombre_archivo;
        }
        inicio = peticion.desplazamiento;
        total = peticion.longitud == -1 ? tamano - inicio : peticion.longitud;
        if (total > tamano - inicio) {
            return "the file " + nombre_archivo + " is shorter than the requested range";
        }
        archivo.open(ruta, std::ios::binary);
        archivo.seekg(inicio);
        if (!archivo) {
            return "could not open " + nombre_archivo;
        }
        return {};
    }

    // No exception may cross libcurl's C frames: one ends the transfer with an error instead.
    static std::size_t leer(char* bufer, std::size_t tamano, std::size_t cuantos,
                            void* datos) noexcept {
        auto& fuente = *static_cast<FuenteCuerpo*>(datos);
        try {
            return leer_pieza(fuente, bufer, tamano * cuantos);
        } catch (const std::exception& e) {
            fuente.error = std::string("could not send the request body: ") + e.what();
        } catch (...) {
            fuente.error = "could not send the request body";
        }
        return CURL_READFUNC_ABORT;
    }

    static std::size_t leer_pieza(FuenteCuerpo& fuente, char* bufer, std::size_t bytes) {
        std::int64_t pedido =
            std::min(static_cast<std::int64_t>(bytes), fuente.total - fuente.entregados);
        if (pedido <= 0) {
            return 0;
        }
        if (fuente.limitador != nullptr) {
            // Pieces of about a tenth of a second keep a limited transfer smooth and let a new
            // rate or a cancel take effect soon.
            const std::int64_t limite = fuente.limitador->limite();
            if (limite > 0) {
                pedido = std::min(pedido, std::max(kTrozoMinimoLimitado, limite / 10));
            }
            fuente.limitador->consumir(pedido);
        }
        if (fuente.memoria != nullptr) {
            std::memcpy(bufer, fuente.memoria->data() + fuente.entregados,
                        static_cast<std::size_t>(pedido));
        } else {
            fuente.archivo.read(bufer, pedido);
            if (fuente.archivo.gcount() != pedido) {
                // Sending fewer bytes than announced would leave the server with a cut file.
                fuente.error = "could not read " + fuente.nombre_archivo +
                               " (it changed while it was being sent)";
                return CURL_READFUNC_ABORT;
            }
            if (fuente.observador != nullptr) {
                fuente.observador->al_enviar(fuente.inicio + fuente.entregados, bufer,
                                             static_cast<std::size_t>(pedido));
            }
        }
        fuente.entregados += pedido;
        return static_cast<std::size_t>(pedido);
    }

    // curl rewinds when it must send the body again, e.g. after a kept-alive connection turned
    // out to be closed by the server.
    static int rebobinar(void* datos, curl_off_t desplazamiento, int origen) noexcept {
        auto& fuente = *static_cast<FuenteCuerpo*>(datos);
        if (origen != SEEK_SET || desplazamiento < 0 || desplazamiento > fuente.total) {
            return CURL_SEEKFUNC_CANTSEEK;
        }
        if (fuente.memoria == nullptr) {
            // A read that ran into the end of the file leaves error flags set, and the seek and
            // later reads would fail until they are cleared.
            fuente.archivo.clear();
            // curl counts from the start of the body, the file from its own start: with a range
            // starting at 4096, a rewind to 0 seeks to 4096.
            fuente.archivo.seekg(fuente.inicio + desplazamiento);
            if (!fuente.archivo) {
                return CURL_SEEKFUNC_FAIL;
            }
        }
        fuente.entregados = desplazamiento;
        return CURL_SEEKFUNC_OK;
    }
};

// Where the answer's body goes: `Respuesta::cuerpo`, or for a 2xx answer with a target file, the
// target's ".part" file, renamed over the target once the body is complete.
struct Recepcion {
    CURL* curl = nullptr;
    std::string url;
    Respuesta* respuesta = nullptr;
    // Points at the request's optional, which may itself be empty; both completar and
    // abrir_temporal dereference it twice and so need it filled.
    const std::optional<fs::path>* destino = nullptr;
    fs::path temporal;
    std::ofstream archivo;
    // Set when the first body bytes arrive. It stays false for an answer without a body, which is
    // why completar may still have to create the file.
    bool decidido = false;
    bool a_archivo = false;
    std::int64_t maximo = CUERPO_MAXIMO_PREDETERMINADO;
    std::string error;

    bool abrir_temporal() {
        temporal = **destino;
        temporal += ".part";
        archivo.open(temporal, std::ios::binary | std::ios::trunc);
        if (!archivo) {
            error = "could not create " + texto_utf8(temporal);
            return false;
        }
        a_archivo = true;
        return true;
    }

    static std::size_t escribir(char* datos, std::size_t tamano, std::size_t cuantos,
                                void* p) noexcept {
        auto& recepcion = *static_cast<Recepcion*>(p);
        try {
            return recepcion.guardar(datos, tamano * cuantos);
        } catch (const std::exception& e) {
            recepcion.error = std::string("could not keep the answer: ") + e.what();
        } catch (...) {
            recepcion.error = "could not keep the answer";
        }
        return 0;
    }

    std::size_t guardar(char* datos, std::size_t bytes) {
        auto& recepcion = *this;
        if (!recepcion.decidido) {
            recepcion.decidido = true;
            long estado = 0;
            curl_easy_getinfo(recepcion.curl, CURLINFO_RESPONSE_CODE, &estado);
            if (recepcion.destino->has_value() && estado >= 200 && estado < 300 &&
                !recepcion.abrir_temporal()) {
                return 0;
            }
        }
        if (!recepcion.a_archivo) {
            auto& cuerpo = recepcion.respuesta->cuerpo;
            if (static_cast<std::int64_t>(cuerpo.size() + bytes) > recepcion.maximo) {
                recepcion.error = "the answer from " +
                                  destino_de(recepcion.url).anfitrion_y_puerto +
                                  " is larger than " + describir_tamano(recepcion.maximo);
                return 0;
            }
            cuerpo.append(datos, bytes);
            return bytes;
        }
        recepcion.archivo.write(datos, static_cast<std::streamsize>(bytes));
        if (!recepcion.archivo) {
            recepcion.error = "could not write " + texto_utf8(recepcion.temporal);
            return 0;
        }
        return bytes;
    }

    // After a complete 2xx answer: moves the body into place.
    void completar() {
        if (!a_archivo && !abrir_temporal()) {
            return; // an empty body still makes an (empty) file
        }
        archivo.close();
        if (!archivo) {
            error = "could not write " + texto_utf8(temporal);
            return;
        }
        std::error_code ec;
        fs::rename(temporal, **destino, ec);
        if (ec) {
            error = "could not save " + texto_utf8(**destino) + ": " + ec.message();
        }
    }

    // Works at any stage: nothing is removed if no temporary path was chosen, and a failed removal
    // is ignored so that the error already found is the one reported.
    void descartar() {
        if (archivo.is_open()) {
            archivo.close();
        }
        if (!temporal.empty()) {
            std::error_code ignorado;
            fs::remove(temporal, ignorado);
        }
    }
};

// What the progress callback of one transfer looks at.
struct VigilanciaTransferencia {
    const Peticion* peticion = nullptr;
    const SenalInterrupcion* senal = nullptr; // cuts the transfer once stopped; may be null
};

int informar_progreso(void* datos, curl_off_t total_bajada, curl_off_t bajados,
                      curl_off_t /*total_subida*/, curl_off_t subidos) noexcept {
    const auto& vigilancia = *static_cast<const VigilanciaTransferencia*>(datos);
    const Peticion& peticion = *vigilancia.peticion;
    if (vigilancia.senal != nullptr && vigilancia.senal->peticion_cortada()) {
        return 1;
    }
    try {
        if (peticion.progreso_subida && !peticion.progreso_subida(subidos)) {
            return 1;
        }
        if (peticion.progreso_descarga && !peticion.progreso_descarga(bajados, total_bajada)) {
            return 1;
        }
    } catch (...) {
        return 1; // a failing observer cancels the transfer; it must not end the program
    }
    return 0;
}

// Keeps only the headers of the final answer (not those of a 100 Continue or a redirect).
std::size_t guardar_cabecera(Cabeceras& cabeceras, char* datos, std::size_t bytes) {
    std::string_view linea(datos, bytes);
    while (!linea.empty() && (linea.back() == '\r' || linea.back() == '\n')) {
        linea.remove_suffix(1);
    }
    if (linea.substr(0, 5) == "HTTP/") {
        cabeceras.clear();
    } else if (!linea.empty() && (linea.front() == ' ' || linea.front() == '\t')) {
        // A line starting with a blank continues the previous header: "X-A: uno" followed by "
        // dos" is kept as "uno dos". With no header before it, the line is dropped.
        const auto continuacion = recortar(linea);
        if (!cabeceras.empty() && !continuacion.empty()) {
            cabeceras.back().second += ' ';
            cabeceras.back().second += continuacion;
        }
    } else if (const auto dos_puntos = linea.find(':'); dos_puntos != std::string_view::npos) {
        cabeceras.emplace_back(minusculas(recortar(linea.substr(0, dos_puntos))),
                               std::string(recortar(linea.substr(dos_puntos + 1))));
    }
    return bytes;
}

std::size_t recibir_cabecera(char* datos, std::size_t tamano, std::size_t cuantos,
                             void* p) noexcept {
    auto& cabeceras = *static_cast<Cabeceras*>(p);
    std::size_t guardados = 0;
    // The total is recounted from what is stored. Since guardar_cabecera empties the list at each
    // status line, the budget applies to each answer of a redirect chain separately.
    for (const auto& [nombre, valor] : cabeceras) {
        guardados += nombre.size() + valor.size();
    }
    if (guardados + tamano * cuantos > kCabecerasMaximas) {
        return 0;
    }
    try {
        return guardar_cabecera(cabeceras, datos, tamano * cuantos);
    } catch (...) {
        return 0; // ends the transfer with a write error
    }
}

// Loopback addresses never go through a proxy: the local emulator and the sign-in receivers live
// there. Whatever the user excluded stays excluded.
std::string direcciones_sin_proxy() {
    // An explicit CURLOPT_NOPROXY replaces curl's own reading of these variables, so the user's
    // list has to be merged in here. The lower-case name wins, and an empty value counts as unset.
    const char* entorno = std::getenv("no_proxy");
    if (entorno == nullptr || *entorno == '\0') {
        entorno = std::getenv("NO_PROXY");
    }
    std::string lista = entorno != nullptr ? entorno : "";
    // The asterisk works only as the whole value; with hosts appended it would no longer switch
    // off the proxy for every address.
    if (lista == "*") {
        return lista;
    }
    if (!lista.empty()) {
        lista += ',';
    }
    return lista + "localhost,127.0.0.1,::1";
}

// Must run before the handle is reset, because it asks curl for the system error and elapsed time
// of the transfer that just failed. bufer may be empty, in which case curl's general text for the
// code stands in where a detail is needed.
std::string describir_error(CURL* curl, CURLcode codigo, const char* bufer, const Peticion& p,
                            long limite_ms, long conexion_ms) {
    const Destino destino = destino_de(p.url);
    const std::string detalle = sin_datos_sensibles(bufer, p.url);
    const std::string detalle_o_codigo = detalle.empty() ? curl_easy_strerror(codigo) : detalle;
    switch (codigo) {
    case CURLE_UNSUPPORTED_PROTOCOL:
        return p.solo_https ? "refused address or redirect (only https is allowed)"
                            : "unsupported address (only http and https are allowed)";
    case CURLE_URL_MALFORMAT:
        return "malformed address";
    case CURLE_COULDNT_RESOLVE_HOST:
        return "could not resolve host " + destino.anfitrion;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "could not resolve the proxy: " + detalle_o_codigo;
    case CURLE_COULDNT_CONNECT: {
        long error_so = 0;
        curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &error_so);
        const std::string causa = error_so != 0
                                      ? std::system_category().message(static_cast<int>(error_so))
                                      : detalle_o_codigo;
        return "could not connect to " + destino.anfitrion_y_puerto + ": " + causa;
    }
    // With limits of 60000 ms overall and 10000 ms to connect, a stop after 10003 ms is blamed on
    // the connection and one after 60001 ms on the whole request. With an overall limit of 3000 ms
    // both limits are equal, and the general message is used.
    case CURLE_OPERATION_TIMEDOUT: {
        curl_off_t transcurrido_us = 0;
        curl_easy_getinfo(curl, CURLINFO_TOTAL_TIME_T, &transcurrido_us);
        // The whole-request limit cannot have fired before its time, so an earlier time-out is
        // the connection's.
        if (limite_ms <= 0 || (conexion_ms < limite_ms && transcurrido_us / 1000 < limite_ms)) {
            return "could not connect to " + destino.anfitrion_y_puerto + ": timed out after " +
                   std::to_string(conexion_ms) + " ms";
        }
        return "timed out after " + std::to_string(limite_ms) + " ms";
    }
    case CURLE_ABORTED_BY_CALLBACK:
        return "transfer cancelled";
    case CURLE_GOT_NOTHING:
        return "empty reply from " + destino.anfitrion_y_puerto;
    case CURLE_SEND_ERROR:
        return "connection to " + destino.anfitrion_y_puerto +
               " failed while sending: " + detalle_o_codigo;
    case CURLE_RECV_ERROR:
        return "connection to " + destino.anfitrion_y_puerto +
               " failed while receiving: " + detalle_o_codigo;
    case CURLE_PARTIAL_FILE:
        return "connection to " + destino.anfitrion_y_puerto +
               " closed before the whole answer arrived";
    case CURLE_TOO_MANY_REDIRECTS:
        return "too many redirects from " + destino.anfitrion_y_puerto;
    case CURLE_PEER_FAILED_VERIFICATION:
        return "the certificate of " + destino.anfitrion_y_puerto +
               " could not be verified: " + detalle_o_codigo;
    case CURLE_SSL_CONNECT_ERROR:
        return "secure connection to " + destino.anfitrion_y_puerto +
               " failed: " + detalle_o_codigo;
    default:
        break;
    }
    std::string texto = curl_easy_strerror(codigo);
    if (!detalle.empty()) {
        texto += ": " + detalle;
    }
    return texto;
}

struct ListaCabeceras {
    curl_slist* lista = nullptr;
    // curl reads the list during the transfer without copying it, so this object has to outlive
    // curl_easy_perform. Freeing a null list does nothing.
    ~ListaCabeceras() { curl_slist_free_all(lista); }
    bool agregar(const std::string& linea) {
        curl_slist* nueva = curl_slist_append(lista, linea.c_str());
        // On failure the old list is still valid and still owned here; storing the null would leak
        // it.
        if (nueva == nullptr) {
            return false;
        }
        lista = nueva;
        return true;
    }
};

} // namespace

// Returns a copy of the first match when a header is repeated. Received names are stored in lower
// case, but the caller may spell the name in any case.
std::optional<std::string> Respuesta::cabecera(std::string_view nombre) const {
    for (const auto& [clave, valor] : cabeceras) {
        if (iguales_sin_mayusculas(clave, nombre)) {
            return valor;
        }
    }
    return std::nullopt;
}

struct ClienteHttp::Impl {
    CURL* curl = nullptr;
    char bufer_error[CURL_ERROR_SIZE] = {};
    // Read from the environment once per client, so later changes to the variables do not affect
    // an existing one.
    std::string sin_proxy = direcciones_sin_proxy();
    std::string agente = std::string("Tarvelin-Enterprise/") + ajustes_compilacion::VERSION;

    Impl() {
        iniciar_curl_global();
        curl = curl_easy_init();
        ++clientes_vivos;
    }
    ~Impl() {
        if (curl != nullptr) {
            curl_easy_cleanup(curl);
        }
        --clientes_vivos;
    }
};

ClienteHttp::ClienteHttp() : impl_(std::make_unique<Impl>()) {}

ClienteHttp::~ClienteHttp() = default;

Respuesta ClienteHttp::ejecutar(const Peticion& peticion) {
    Respuesta respuesta;
    CURL* curl = impl_->curl;
    if (curl == nullptr) {
        respuesta.error = "could not start the HTTP library";
        return respuesta;
    }

    ListaCabeceras cabeceras;
    bool expect_propio = false;
    for (const auto& [nombre, valor] : peticion.cabeceras) {
        if (nombre.empty() || nombre.find(':') != std::string::npos || tiene_salto(nombre) ||
            tiene_salto(valor)) {
            respuesta.error = "invalid request header (empty name, colon or line break)";
            return respuesta;
        }
        expect_propio = expect_propio || iguales_sin_mayusculas(nombre, "Expect");
        // "Name;" is curl's way of sending a header with an empty value.
        std::string linea = nombre;
        linea += valor.empty() ? ";" : ": ";
        linea += valor;
        if (!cabeceras.agregar(linea)) {
            respuesta.error = "out of memory";
            return respuesta;
        }
    }
    // "Expect: 100-continue" would cost a round trip per upload.
    if (!expect_propio && !cabeceras.agregar("Expect:")) {
        respuesta.error = "out of memory";
        return respuesta;
    }

    const std::string metodo = peticion.metodo.empty() ? "GET" : peticion.metodo;
    const bool lleva_cuerpo = peticion.archivo_cuerpo.has_value() || !peticion.cuerpo.empty() ||
                              metodo == "POST" || metodo == "PUT" || metodo == "PATCH";
    FuenteCuerpo fuente;
    const std::shared_ptr<LimitadorVelocidad> limitador =
        peticion.limitador ? peticion.limitador : limitador_hilo();
    fuente.limitador = limitador.get();
    const std::shared_ptr<ObservadorEnvio> observador = observador_envio_hilo();
    if (peticion.archivo_cuerpo) {
        fuente.observador = observador.get();
        respuesta.error = fuente.abrir(peticion);
        if (!respuesta.error.empty()) {
            return respuesta;
        }
    } else {
        fuente.memoria = &peticion.cuerpo;
        fuente.total = static_cast<std::int64_t>(peticion.cuerpo.size());
    }

    Recepcion recepcion;
    recepcion.curl = curl;
    recepcion.respuesta = &respuesta;
    recepcion.destino = &peticion.archivo_destino;
    recepcion.url = peticion.url;
    recepcion.maximo = peticion.cuerpo_maximo;

    const long limite_ms =
        static_cast<long>(std::max<std::int64_t>(0, peticion.tiempo_limite.count()));
    const long conexion_ms =
        limite_ms > 0 ? std::min(limite_ms, kConexionMaximaMs) : kConexionMaximaMs;

    // A reset keeps the connection cache, so kept-alive connections survive between requests.
    curl_easy_reset(curl);
    impl_->bufer_error[0] = '\0';
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, impl_->bufer_error);
    curl_easy_setopt(curl, CURLOPT_URL, peticion.url.c_str());
    // Sent as built: the path guard has checked the segments, and a resolved ".." would not be.
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    const char* protocolos = peticion.solo_https ? "https" : "http,https";
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocolos);
    std::string ca;
    if (peticion.archivo_ca) {
        ca = texto_utf8(*peticion.archivo_ca);
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_NOPROXY, impl_->sin_proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, impl_->agente.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, cabeceras.lista);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limite_ms);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, conexion_ms);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, recibir_cabecera);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &respuesta.cabeceras);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Recepcion::escribir);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &recepcion);

    if (metodo == "HEAD" && !lleva_cuerpo) {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (lleva_cuerpo) {
        // The upload path sends any method with a streamed body and its exact Content-Length,
        // and adds no Content-Type of its own (POST mode would add a form type).
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(fuente.total));
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, FuenteCuerpo::leer);
        curl_easy_setopt(curl, CURLOPT_READDATA, &fuente);
        curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, FuenteCuerpo::rebobinar);
        curl_easy_setopt(curl, CURLOPT_SEEKDATA, &fuente);
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, metodo.c_str());
    } else if (metodo != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, metodo.c_str());
    }
    if ((metodo == "GET" || metodo == "HEAD") && !lleva_cuerpo) {
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocolos);
    }
    if (peticion.basica) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(curl, CURLOPT_USERNAME, peticion.basica->first.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, peticion.basica->second.c_str());
    }
    // libcurl calls the progress function about once a second even while nothing moves, so a
    // cut reaches a server that never answers too.
    const std::shared_ptr<SenalInterrupcion> senal = interrupcion_hilo();
    VigilanciaTransferencia vigilancia{&peticion,
                                       senal && senal->corta_peticiones() ? senal.get() : nullptr};
    if (vigilancia.senal != nullptr && vigilancia.senal->peticion_cortada()) {
        curl_easy_reset(curl);
        respuesta.error = "request cancelled";
        return respuesta;
    }
    if (peticion.progreso_subida || peticion.progreso_descarga || vigilancia.senal != nullptr) {
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, informar_progreso);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &vigilancia);
    }

    const CURLcode codigo = curl_easy_perform(curl);
    std::string error = !fuente.error.empty() ? fuente.error : recepcion.error;
    if (codigo != CURLE_OK && error.empty()) {
        error = describir_error(curl, codigo, impl_->bufer_error, peticion, limite_ms, conexion_ms);
    }
    long estado = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &estado);
    // Nothing of this request may linger in the handle: neither the credentials nor pointers to
    // this call's locals.
    curl_easy_reset(curl);

    if (error.empty()) {
        respuesta.estado = estado;
        if (peticion.archivo_destino && respuesta.exito()) {
            recepcion.completar();
            error = recepcion.error;
        }
    }
    if (error.empty()) {
        return respuesta;
    }
    recepcion.descartar();
    Respuesta fallo;
    fallo.error = std::move(error);
    return fallo;
}

namespace {
PorHilo<ClienteHttp>& clientes_por_hilo() {
    static PorHilo<ClienteHttp> por_hilo;
    return por_hilo;
}
} // namespace

ClienteHttp& cliente_del_hilo() {
    return clientes_por_hilo().valor();
}

InicioHttpGlobal::InicioHttpGlobal() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    ++titulares_http_global;
}

InicioHttpGlobal::~InicioHttpGlobal() {
    // This thread's client would otherwise outlive the clean-up.
    clientes_por_hilo().liberar_ahora();
    --titulares_http_global;
    // A client still alive belongs to a thread nobody waited for: tearing libcurl down under it
    // would be worse than leaving that to the process's end.
    if (clientes_vivos.load() == 0) {
        curl_global_cleanup();
    }
}

} // namespace tarvelin::http
