// The OneDrive provider end to end against the emulator's identity platform and Graph: sign-in
// through the loopback receiver with state and PKCE, profile, listings over several pages,
// folders, uploads on both sides of the single-request limit with Graph's hashes, download,
// deletion, renewal of the access token (rotating refresh tokens) and retries. What every cloud
// shares (eight threads and one renewal among them) is in test_conformidad_nubes.cpp.
#include "fixtures/directorio_temporal.h"
#include "fixtures/emulador.h"
#include "services/oauth/navegador.h"
#include "services/oauth/pkce.h"
#include "services/oauth/receptores_oauth.h"
#include "services/oauth/tokens_oauth.h"
#include "services/proveedores/google/flujo_oauth_google.h"
#include "services/proveedores/onedrive/peticiones_onedrive.h"
#include "services/proveedores/onedrive/proveedor_onedrive.h"
#include "services/proveedores/onedrive/quick_xor_hash.h"
#include "utils/almacenamiento_protegido.h"
#include "utils/reloj.h"

#include <httplib.h>

#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace tarvelin;
using namespace std::chrono_literals;
using prueba::EmuladorNube;
using JsonP = nlohmann::ordered_json;

namespace {

bool se_puede_escuchar(std::uint16_t puerto) {
    QTcpServer servidor;
    return servidor.listen(QHostAddress(QHostAddress::LocalHost), puerto);
}

std::uint16_t puerto_libre() {
    QTcpServer servidor;
    EXPECT_TRUE(servidor.listen(QHostAddress(QHostAddress::LocalHost), 0));
    return servidor.serverPort();
}

std::string patron(std::size_t n, char primero = 'a') {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>(primero + i % 26);
    }
    return s;
}

bool tiene_cabecera(const JsonP& peticion, const std::string& nombre) {
    for (const auto& [clave, valor] : peticion["cabeceras"].items()) {
        std::string k = clave;
        std::transform(k.begin(), k.end(), k.begin(), ::tolower);
        if (k == nombre) {
            return true;
        }
    }
    return false;
}

std::string cabecera(const JsonP& peticion, const std::string& nombre) {
    for (const auto& [clave, valor] : peticion["cabeceras"].items()) {
        std::string k = clave;
        std::transform(k.begin(), k.end(), k.begin(), ::tolower);
        if (k == nombre) {
            return valor.get<std::string>();
        }
    }
    return {};
}

class ProveedorOneDriveTest : public ::testing::Test {
protected:
    ProveedorOneDriveTest()
        : local_("LOCALAPPDATA", (dir_ / "local").string()),
          clave_("TARVELIN_ARCHIVO_CLAVE", (dir_ / "clave" / "sello.key").string()),
          graph_(onedrive::VARIABLE_URL_GRAPH, emulador_.url_base() + "/v1.0"),
          login_(onedrive::VARIABLE_URL_MS_LOGIN, emulador_.url_base()),
          navegador_(VARIABLE_NAVEGADOR, "/bin/true") {}

    std::filesystem::path ruta_token() const {
        return dir_ / "local" / "Tarvelin Enterprise" / "onedrive_token.json";
    }

    std::unique_ptr<ProveedorOneDrive>
    crear(onedrive::ClienteMs cliente = {EmuladorNube::kClienteMs, EmuladorNube::kSecretoMs}) {
        auto p = std::make_unique<ProveedorOneDrive>(ruta_token(), std::move(cliente));
        p->establecer_politica_reintentos(
            {5, true, [this](std::chrono::milliseconds ms) { esperas_.push_back(ms); }, {}, {}});
        return p;
    }

    void guardar_tokens(const oauth::TokensOAuth& t) {
        ASSERT_TRUE(guardar_archivo_protegido(ruta_token(), oauth::escribir_tokens(t)));
    }

    // A provider signed in with tokens the emulator issued; the access token expires in `vida`.
    std::unique_ptr<ProveedorOneDrive> conectado(std::chrono::seconds vida = 1h) {
        tokens_ = emulador_.tokens_graph();
        guardar_tokens({tokens_.acceso, tokens_.renovacion,
                        segundos_desde_epoch() + static_cast<double>(vida.count())});
        auto p = crear();
        EXPECT_TRUE(p->esta_autenticado());
        emulador_.borrar_peticiones();
        return p;
    }

    // The browser follows the authorisation page's redirect with curl, as a user who approves.
    void usar_navegador_que_aprueba() {
        auto guion = dir_.escribir("navegador.sh", "#!/bin/sh\n"
                                                   "(curl -s -L -o /dev/null --max-time 30 \"$1\") "
                                                   ">/dev/null 2>&1 &\n");
        std::filesystem::permissions(guion, std::filesystem::perms::owner_all);
        navegador_aprueba_ =
            std::make_unique<prueba::VariableEntorno>(VARIABLE_NAVEGADOR, guion.string());
    }

    std::vector<JsonP> peticiones(const std::string& metodo, const std::string& fragmento) const {
        std::vector<JsonP> r;
        for (const auto& p : emulador_.peticiones()) {
            if ((metodo == "*" || p["metodo"] == metodo) &&
                p["ruta"].get<std::string>().find(fragmento) != std::string::npos) {
                r.push_back(p);
            }
        }
        return r;
    }

    std::size_t peticiones_token() const {
        return peticiones("POST", "/common/oauth2/v2.0/token").size();
    }

    JsonP elemento_remoto(const std::string& id) const {
        const auto todos = emulador_.elementos_graph();
        for (const auto& e : todos["elementos"]) {
            if (e["id"] == id) {
                return e;
            }
        }
        return nullptr;
    }

    EmuladorNube emulador_;
    prueba::DirectorioTemporal dir_;
    prueba::VariableEntorno local_, clave_, graph_, login_, navegador_;
    std::unique_ptr<prueba::VariableEntorno> navegador_aprueba_;
    std::vector<std::chrono::milliseconds> esperas_;
    prueba::TokensMs tokens_;
};

TEST_F(ProveedorOneDriveTest, InicioDeSesionPorElReceptorConEstadoYPkce) {
    usar_navegador_que_aprueba();
    // The registered port when it is free; another test may hold it at this moment.
    const std::uint16_t puerto =
        se_puede_escuchar(oauth::PUERTO_ONEDRIVE) ? oauth::PUERTO_ONEDRIVE : puerto_libre();
    auto p = crear();
    p->establecer_receptor(puerto, 60s);
    std::vector<std::string> progreso;
    ASSERT_TRUE(p->autenticar([&](const std::string& t) { progreso.push_back(t); }))
        << p->ultimo_error_autenticacion();
    EXPECT_EQ(progreso,
              (std::vector<std::string>{"Abriendo navegador para iniciar sesión en Microsoft "
                                        "OneDrive...",
                                        "Finalizando vinculación de Microsoft OneDrive..."}));
    EXPECT_TRUE(p->esta_autenticado());
    EXPECT_TRUE(p->ultimo_error_autenticacion().empty());

    // The authorisation request carried a state and an S256 challenge.
    auto autorizaciones = peticiones("GET", "/common/oauth2/v2.0/authorize");
    ASSERT_EQ(autorizaciones.size(), 1u);
    const std::string ruta = autorizaciones[0]["ruta"];
    for (const std::string& parte :
         {std::string("client_id=nube-local-onedrive"), std::string("response_type=code"),
          std::string("response_mode=query"), std::string("prompt=select_account"),
          std::string("code_challenge_method=S256"), std::string("code_challenge="),
          std::string("state="),
          "redirect_uri=http%3A%2F%2Flocalhost%3A" + std::to_string(puerto) + "%2F"}) {
        EXPECT_NE(ruta.find(parte), std::string::npos) << parte << " in " << ruta;
    }

    // The token file is sealed and holds both tokens and the expiry.
    const std::string crudo = prueba::DirectorioTemporal::leer(ruta_token());
    EXPECT_EQ(crudo.rfind("TARV_SECURE_DPAPI_V1:", 0), 0u);
    auto guardados = oauth::leer_tokens(leer_archivo_protegido(ruta_token()));
    ASSERT_TRUE(guardados);
    EXPECT_FALSE(guardados->access_token.empty());
    EXPECT_FALSE(guardados->refresh_token.empty());
    EXPECT_GT(guardados->expires_at, segundos_desde_epoch() + 3000);
    EXPECT_EQ(crudo.find(guardados->refresh_token), std::string::npos);

    // Signed in already: no browser, no network.
    emulador_.borrar_peticiones();
    EXPECT_TRUE(p->autenticar());
    EXPECT_TRUE(emulador_.peticiones().empty());
    // A new instance finds the session in the file.
    EXPECT_TRUE(crear()->esta_autenticado());
}

TEST_F(ProveedorOneDriveTest, ClientePublicoNoEnviaSecreto) {
    usar_navegador_que_aprueba();
    auto p = crear({EmuladorNube::kClienteMsPublico, ""});
    p->establecer_receptor(puerto_libre(), 60s);
    // The emulator refuses a secret from a public client, as the identity platform does.
    ASSERT_TRUE(p->autenticar()) << p->ultimo_error_autenticacion();
    EXPECT_TRUE(p->listar_archivos_y_carpetas().empty());
    EXPECT_EQ(p->obtener_perfil_usuario()["correo"], "usuaria@nube-local.example");
}

TEST_F(ProveedorOneDriveTest, InicioDeSesionFallido) {
    // No client id in the build: a clear text, and the browser is never opened.
    auto sin_cliente = crear({"", ""});
    EXPECT_FALSE(sin_cliente->autenticar());
    EXPECT_EQ(sin_cliente->ultimo_error_autenticacion(), ProveedorOneDrive::ERROR_SIN_CLIENTE);
    EXPECT_TRUE(emulador_.peticiones().empty());

    // The user refuses: the receiver reports Microsoft's description, nothing is stored.
    usar_navegador_que_aprueba();
    emulador_.control("POST", "/_control/graph/autorizacion", {{"denegar", true}});
    auto p = crear();
    p->establecer_receptor(puerto_libre(), 60s);
    EXPECT_FALSE(p->autenticar());
    EXPECT_NE(p->ultimo_error_autenticacion().find("AADSTS65004"), std::string::npos)
        << p->ultimo_error_autenticacion();
    EXPECT_FALSE(std::filesystem::exists(ruta_token()));

    // A wrong secret: the exchange is refused and the secret appears in no text.
    emulador_.control("POST", "/_control/graph/autorizacion", {{"denegar", false}});
    auto mal = crear({EmuladorNube::kClienteMs, "secreto-equivocado"});
    mal->establecer_receptor(puerto_libre(), 60s);
    EXPECT_FALSE(mal->autenticar());
    EXPECT_NE(mal->ultimo_error_autenticacion().find("invalid_client"), std::string::npos);
    EXPECT_EQ(mal->ultimo_error_autenticacion().find("secreto-equivocado"), std::string::npos);
    EXPECT_FALSE(mal->esta_autenticado());
}

TEST_F(ProveedorOneDriveTest, PerfilConCacheYCorreoDeRespaldo) {
    auto p = conectado();
    emulador_.cuenta_graph({{"displayName", "Ana Pérez"},
                            {"ownerEmail", nullptr},
                            {"mail", nullptr},
                            {"userPrincipalName", "ana@contoso.example"},
                            {"total", 1000000}});
    emulador_.sembrar_graph({{"ruta", "/a.bin"}, {"tamano", 1234}});
    const Json perfil = p->obtener_perfil_usuario();
    EXPECT_EQ(perfil, Json::parse(R"({"nombre": "Ana Pérez", "correo": "ana@contoso.example",
        "uso_bytes": 1234, "limite_bytes": 1000000, "autenticado": true})"));

    // Cached: an equal record without traffic; changing the copy changes nothing.
    emulador_.borrar_peticiones();
    Json copia = p->obtener_perfil_usuario();
    EXPECT_EQ(copia, perfil);
    copia["nombre"] = "otro";
    EXPECT_EQ(p->obtener_perfil_usuario(), perfil);
    EXPECT_TRUE(emulador_.peticiones().empty());

    // "mail" wins over the sign-in name; the owner's address makes /me unnecessary.
    emulador_.cuenta_graph({{"mail", "ana.perez@contoso.example"}});
    EXPECT_EQ(p->obtener_perfil_usuario(true)["correo"], "ana.perez@contoso.example");
    emulador_.cuenta_graph({{"ownerEmail", "propietaria@contoso.example"}});
    emulador_.borrar_peticiones();
    EXPECT_EQ(p->obtener_perfil_usuario(true)["correo"], "propietaria@contoso.example");
    EXPECT_EQ(peticiones("GET", "/v1.0/me").size(), 1u); // only /me/drive

    // Signed out: the default record at once.
    p->cerrar_sesion();
    emulador_.borrar_peticiones();
    EXPECT_EQ(p->obtener_perfil_usuario(true),
              Json::parse(R"({"nombre": "Usuario OneDrive", "correo": "", "uso_bytes": 0,
                  "limite_bytes": 0, "autenticado": false})"));
    EXPECT_TRUE(emulador_.peticiones().empty());
}

TEST_F(ProveedorOneDriveTest, CarpetasYListadosDeVariasPaginas) {
    auto p = conectado();
    const Json base = p->crear_carpeta("Proyecto");
    ASSERT_FALSE(base.empty());
    const std::string id = base["id"];
    EXPECT_EQ(base["name"], "Proyecto");
    EXPECT_EQ(base["mimeType"], TIPO_CARPETA);

    // The same name again (a creation whose answer was lost, say): the existing folder comes
    // back; no "Proyecto 1" is made beside it.
    const Json otra = p->crear_carpeta("Proyecto");
    EXPECT_EQ(otra["name"], "Proyecto");
    EXPECT_EQ(otra["id"], id);
    EXPECT_EQ(p->listar_carpetas().size(), 1u);

    std::set<std::string> carpetas;
    for (int i = 0; i < 7; ++i) {
        const Json c = p->crear_carpeta("Sub " + std::to_string(i), id);
        ASSERT_FALSE(c.empty());
        carpetas.insert(c["name"]);
    }
    for (int i = 0; i < 4; ++i) {
        emulador_.sembrar_graph(
            {{"ruta", "/Proyecto/f" + std::to_string(i) + ".txt"}, {"tamano", 10 + i}});
    }
    emulador_.paginas_graph(2);
    emulador_.borrar_peticiones();

    auto lista = p->listar_carpetas(id);
    std::set<std::string> nombres;
    for (const auto& e : lista) {
        nombres.insert(e["name"].get<std::string>());
        EXPECT_EQ(e["mimeType"], TIPO_CARPETA);
    }
    EXPECT_EQ(nombres, carpetas);
    EXPECT_EQ(peticiones("GET", "/children").size(), 4u); // 7 folders, 2 a page
    EXPECT_EQ(peticiones("GET", "skiptoken").size(), 3u);
    EXPECT_EQ(peticiones("GET", "filter=folder%20ne%20null").size(), 4u);

    auto todo = p->listar_archivos_y_carpetas(id);
    EXPECT_EQ(todo.size(), 11u);
    for (const auto& e : todo) {
        if (e["name"] == "f3.txt") {
            EXPECT_EQ(e["size"], 13);
            EXPECT_EQ(e["mimeType"], "application/octet-stream");
            EXPECT_FALSE(e["webViewLink"].get<std::string>().empty());
            EXPECT_FALSE(e["modifiedTime"].get<std::string>().empty());
        }
    }
    auto filtrada = p->listar_archivos_y_carpetas(id, "SUB 3");
    ASSERT_EQ(filtrada.size(), 1u);
    EXPECT_EQ(filtrada[0]["name"], "Sub 3");

    // A server that refuses the folder filter (work and school drives): picked out here.
    emulador_.inyectar_fallo("GET", "^/v1\\.0/.*filter=folder", 501, 1);
    EXPECT_EQ(p->listar_carpetas(id).size(), 7u);

    // The root's children (one "Proyecto"), and a parent that does not exist.
    EXPECT_EQ(p->listar_carpetas().size(), 1u);
    EXPECT_TRUE(p->listar_archivos_y_carpetas("NOEXISTE!999").empty());
}

TEST_F(ProveedorOneDriveTest, SubidasEnLosLimitesConLosHashesDeGraph) {
    auto p = conectado();
    const Json carpeta = p->crear_carpeta("Subidas");
    const std::string padre = carpeta["id"];

    // Exactly 4 MiB: one PUT, and Graph's quickXorHash comes back.
    const auto limite = dir_.escribir("limite.bin", patron(4194304));
    emulador_.borrar_peticiones();
    const Json simple = p->subir_archivo(limite, "límite 4 MiB.bin", padre, std::nullopt, 4194304);
    ASSERT_EQ(simple["exito"], true) << simple.dump();
    EXPECT_EQ(simple["name"], "límite 4 MiB.bin");
    auto puts = peticiones("PUT", ":/content");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_NE(puts[0]["ruta"].get<std::string>().find("l%C3%ADmite%204%20MiB.bin"),
              std::string::npos);
    EXPECT_TRUE(peticiones("POST", "createUploadSession").empty());
    const auto remoto = elemento_remoto(simple["id"].get<std::string>());
    ASSERT_FALSE(remoto.is_null());
    EXPECT_EQ(remoto["size"], 4194304);
    EXPECT_EQ(simple["md5Checksum"], remoto["quickXorHash"]);
    EXPECT_EQ(simple["md5Checksum"], onedrive::quick_xor_hash_archivo(limite));

    // One byte more: an upload session of two pieces, without the access token.
    const auto grande = dir_.escribir("grande.bin", patron(4194305));
    emulador_.borrar_peticiones();
    const Json sesion = p->subir_archivo(grande, "grande.bin", padre, std::nullopt, 4194305);
    ASSERT_EQ(sesion["exito"], true) << sesion.dump();
    EXPECT_EQ(sesion["md5Checksum"], "");
    ASSERT_EQ(peticiones("POST", "createUploadSession").size(), 1u);
    auto piezas = peticiones("PUT", "/graph-subidas/");
    ASSERT_EQ(piezas.size(), 2u);
    EXPECT_EQ(cabecera(piezas[0], "content-range"), "bytes 0-3276799/4194305");
    EXPECT_EQ(cabecera(piezas[0], "content-length"), "3276800");
    EXPECT_EQ(cabecera(piezas[1], "content-range"), "bytes 3276800-4194304/4194305");
    EXPECT_EQ(cabecera(piezas[1], "content-length"), "917505");
    for (const auto& pieza : piezas) {
        EXPECT_FALSE(tiene_cabecera(pieza, "authorization")) << pieza.dump();
    }
    const auto remoto_grande = elemento_remoto(sesion["id"].get<std::string>());
    ASSERT_FALSE(remoto_grande.is_null());
    EXPECT_EQ(remoto_grande["size"], 4194305);
    EXPECT_EQ(remoto_grande["quickXorHash"], onedrive::quick_xor_hash_archivo(grande));

    // Changed files go up again under the same names and replace the earlier uploads.
    dir_.escribir("grande.bin", patron(5000000, 'b'));
    const Json otra_vez = p->subir_archivo(grande, "grande.bin", padre);
    ASSERT_EQ(otra_vez["exito"], true) << otra_vez.dump();
    EXPECT_EQ(otra_vez["id"], sesion["id"]);
    EXPECT_EQ(elemento_remoto(sesion["id"].get<std::string>())["quickXorHash"],
              onedrive::quick_xor_hash_archivo(grande));
    dir_.escribir("limite.bin", "corto");
    // A stale size from the caller does not cut the file short.
    const Json corto = p->subir_archivo(limite, "límite 4 MiB.bin", padre, std::nullopt, 4194304);
    ASSERT_EQ(corto["exito"], true);
    EXPECT_EQ(corto["id"], simple["id"]);
    EXPECT_EQ(elemento_remoto(simple["id"].get<std::string>())["size"], 5);

    // Into the root, and the failures.
    const auto pequeno = dir_.escribir("p.txt", "hello world");
    const Json en_raiz = p->subir_archivo(pequeno, "p.txt", "root");
    EXPECT_EQ(en_raiz["md5Checksum"], "aCgDG9jwBhDc4Q1yawMZAAAAAAA=");
    EXPECT_EQ(p->subir_archivo(dir_ / "no-existe", "x", "root"),
              Json::parse(R"({"exito": false, "error": "No autenticado o archivo inexistente"})"));
    EXPECT_EQ(p->subir_archivo(pequeno, "x", "NOEXISTE!1"),
              Json::parse(R"({"exito": false, "error": "Fallo de transferencia en OneDrive"})"));
}

TEST_F(ProveedorOneDriveTest, DescargaBorradoYCierreDeSesion) {
    auto p = conectado();
    const auto origen = dir_.escribir("origen.bin", patron(300000));
    const Json subido = p->subir_archivo(origen, "datos.bin", "root");
    ASSERT_EQ(subido["exito"], true);

    const auto destino = dir_ / "bajadas" / "nueva" / "datos.bin";
    ASSERT_TRUE(p->descargar_archivo(subido["id"], destino));
    EXPECT_EQ(prueba::DirectorioTemporal::leer(destino), patron(300000));
    EXPECT_FALSE(p->descargar_archivo("NOEXISTE!1", dir_ / "otra.bin"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "otra.bin"));

    EXPECT_TRUE(p->eliminar_elemento(subido["id"]));
    EXPECT_TRUE(elemento_remoto(subido["id"].get<std::string>()).is_null());
    EXPECT_FALSE(p->eliminar_elemento(subido["id"])); // 404 itemNotFound

    ASSERT_TRUE(std::filesystem::exists(ruta_token()));
    EXPECT_TRUE(p->cerrar_sesion());
    EXPECT_FALSE(std::filesystem::exists(ruta_token()));
    EXPECT_FALSE(p->esta_autenticado());
    emulador_.borrar_peticiones();
    EXPECT_TRUE(p->listar_archivos_y_carpetas().empty());
    EXPECT_TRUE(p->crear_carpeta("x").empty());
    EXPECT_FALSE(p->eliminar_elemento("x"));
    EXPECT_TRUE(emulador_.peticiones().empty());
}

// A piece whose answer was lost is sent again and meets 416: the session says where it stands
// and the upload goes on from there. A session the service forgot (404) starts over once. The
// bytes that arrive are the file's.
TEST_F(ProveedorOneDriveTest, SesionQueSeReanudaTrasRespuestaPerdidaOSesionOlvidada) {
    auto p = conectado();
    const auto local = dir_.escribir("tres piezas.bin", patron(8000000));
    for (const bool perdida : {true, false}) {
        if (perdida) {
            emulador_.perder_respuesta("PUT", "/graph-subidas/", 1);
        } else {
            emulador_.inyectar_fallo("PUT", "/graph-subidas/", 404, 1);
        }
        const Json r = p->subir_archivo(local, "tres piezas.bin", "root");
        ASSERT_TRUE(r["exito"].get<bool>()) << r.dump();
        const JsonP remoto = elemento_remoto(r["id"]);
        ASSERT_FALSE(remoto.is_null());
        EXPECT_EQ(remoto["size"], 8000000);
        EXPECT_EQ(remoto["quickXorHash"], onedrive::quick_xor_hash_archivo(local));
    }
}

TEST_F(ProveedorOneDriveTest, RenovacionAntesDeVencerConTokenRotado) {
    // 60 s left: inside the 120 s margin, so the next call renews first.
    auto p = conectado(60s);
    const Json c = p->crear_carpeta("A");
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(peticiones_token(), 1u);
    auto guardados = oauth::leer_tokens(leer_archivo_protegido(ruta_token()));
    ASSERT_TRUE(guardados);
    EXPECT_NE(guardados->refresh_token, tokens_.renovacion);
    EXPECT_NE(guardados->access_token, tokens_.acceso);
    EXPECT_GT(guardados->expires_at, segundos_desde_epoch() + 3000);
    // Renewed once: the following calls use the new token as it is.
    EXPECT_EQ(p->listar_carpetas().size(), 1u);
    EXPECT_EQ(peticiones_token(), 1u);
}

TEST_F(ProveedorOneDriveTest, ArchivoSinExpiracionOPlanoOCaducadoSinRenovacion) {
    // No expiry stored (and a plain file of an earlier version): the first call renews, and
    // the file is written sealed afterwards.
    tokens_ = emulador_.tokens_graph();
    std::filesystem::create_directories(ruta_token().parent_path());
    dir_.escribir(ruta_token().lexically_relative(dir_.ruta()),
                  R"({"access_token": ")" + tokens_.acceso + R"(", "refresh_token": ")" +
                      tokens_.renovacion + R"("})");
    auto p = crear();
    EXPECT_TRUE(p->esta_autenticado());
    emulador_.borrar_peticiones();
    EXPECT_EQ(p->listar_carpetas().size(), 0u);
    EXPECT_EQ(peticiones_token(), 1u);
    EXPECT_EQ(prueba::DirectorioTemporal::leer(ruta_token()).rfind("TARV_SECURE_DPAPI_V1:", 0), 0u);

    // An expired access token without a refresh token is no session.
    guardar_tokens({tokens_.acceso, "", segundos_desde_epoch() - 10});
    EXPECT_FALSE(crear()->esta_autenticado());
    // A file this user cannot open is no session either.
    dir_.escribir(ruta_token().lexically_relative(dir_.ruta()), "TARV_SECURE_DPAPI_V1:\x01\x02");
    EXPECT_FALSE(crear()->esta_autenticado());
}

TEST_F(ProveedorOneDriveTest, AdoptaElArchivoDeLaCarpetaDeDatosAnterior) {
    tokens_ = emulador_.tokens_graph();
    const auto legado = dir_ / "local" / "Sorvane Enterprise" / "onedrive_token.json";
    ASSERT_TRUE(guardar_archivo_protegido(
        legado, oauth::escribir_tokens(
                    {tokens_.acceso, tokens_.renovacion, segundos_desde_epoch() + 3600})));
    ProveedorOneDrive p(std::nullopt,
                        onedrive::ClienteMs{EmuladorNube::kClienteMs, EmuladorNube::kSecretoMs});
    EXPECT_EQ(p.ruta_token(), ruta_token());
    EXPECT_TRUE(std::filesystem::exists(ruta_token()));
    EXPECT_TRUE(p.esta_autenticado());
    // Only when this product has none of its own.
    ASSERT_TRUE(p.cerrar_sesion());
    EXPECT_TRUE(std::filesystem::exists(legado));
    guardar_tokens({"", "", 0.0});
    EXPECT_FALSE(ProveedorOneDrive(std::nullopt).esta_autenticado());
}

TEST_F(ProveedorOneDriveTest, ReintentosDeServidorOcupado) {
    auto p = conectado();
    const Json carpeta = p->crear_carpeta("R");

    // 429 with Retry-After on a listing: waited as asked, then answered.
    emulador_.inyectar_fallo("GET", "/v1.0/me/drive/root/children", 429, 2, 3);
    EXPECT_EQ(p->listar_carpetas().size(), 1u);
    EXPECT_EQ(esperas_, (std::vector<std::chrono::milliseconds>{3000ms, 3000ms}));

    // Other passing failures of a request that may go twice: the 1, 2 s back-off.
    esperas_.clear();
    emulador_.inyectar_fallo("DELETE", "/v1.0/me/drive/items/", 500, 1);
    emulador_.inyectar_fallo("DELETE", "/v1.0/me/drive/items/", 502, 1);
    EXPECT_TRUE(p->eliminar_elemento(carpeta["id"]));
    EXPECT_EQ(esperas_, (std::vector<std::chrono::milliseconds>{1000ms, 2000ms}));

    // A creation is repeated after a refusal, never after a failure that may hide a success.
    esperas_.clear();
    emulador_.inyectar_fallo("POST", "/v1.0/me/drive/root/children", 503, 1);
    EXPECT_EQ(p->crear_carpeta("S")["name"], "S");
    emulador_.inyectar_fallo("POST", "/v1.0/me/drive/root/children", 500, 1);
    EXPECT_TRUE(p->crear_carpeta("T").empty());
    EXPECT_EQ(esperas_.size(), 1u);

    // Session pieces are retried too; five refusals in a row end the upload.
    esperas_.clear();
    const auto grande = dir_.escribir("g.bin", patron(5000000));
    emulador_.inyectar_fallo("PUT", "/graph-subidas/", 503, 2, 1);
    EXPECT_EQ(p->subir_archivo(grande, "g.bin", "root")["exito"], true);
    EXPECT_EQ(esperas_.size(), 2u);
    emulador_.inyectar_fallo("PUT", "/graph-subidas/", 503, 5);
    EXPECT_EQ(p->subir_archivo(grande, "g.bin", "root")["error"],
              "Fallo de transferencia en OneDrive");
}

TEST_F(ProveedorOneDriveTest, EnlaceSiguienteHaciaOtroHostNoRecibeElToken) {
    auto p = conectado();
    const std::string pagina = R"({"value": [{"id": "X!1", "name": "a", "folder": {}}],
        "@odata.nextLink": "http://127.0.0.2:9/v1.0/me/drive/root/children?$skiptoken=x"})";
    emulador_.inyectar_fallo("GET", "/v1.0/me/drive/root/children", 200, 1, std::nullopt, pagina);
    EXPECT_TRUE(p->listar_carpetas().empty());
}

// The emulator holds clients to what Graph and the identity platform demand, so the provider's
// tests above mean something.
TEST_F(ProveedorOneDriveTest, ElEmuladorExigeLoQueExigeGraph) {
    httplib::Client cliente("127.0.0.1", emulador_.puerto());
    const httplib::Headers con_token = {
        {"Authorization", "Bearer " + emulador_.tokens_graph().acceso}};

    // Rotation: a refresh token works once; its successor works, the spent one no longer.
    const auto tokens = emulador_.tokens_graph();
    auto renovar = [&](const std::string& refresh) {
        return cliente.Post("/common/oauth2/v2.0/token",
                            httplib::Params{{"grant_type", "refresh_token"},
                                            {"refresh_token", refresh},
                                            {"client_id", EmuladorNube::kClienteMs},
                                            {"client_secret", EmuladorNube::kSecretoMs}});
    };
    auto primera = renovar(tokens.renovacion);
    ASSERT_TRUE(primera);
    ASSERT_EQ(primera->status, 200);
    const auto siguiente = JsonP::parse(primera->body)["refresh_token"].get<std::string>();
    EXPECT_NE(siguiente, tokens.renovacion);
    // The service does not revoke a refresh token on use: a renewal whose answer was lost can
    // be sent again. Revoking the grant ends both.
    EXPECT_EQ(renovar(tokens.renovacion)->status, 200);
    EXPECT_EQ(renovar(siguiente)->status, 200);
    emulador_.revocar_tokens_graph();
    auto revocada = renovar(siguiente);
    EXPECT_EQ(revocada->status, 400);
    EXPECT_EQ(JsonP::parse(revocada->body)["error"], "invalid_grant");

    // PKCE: the code is refused without the right verifier.
    const std::string verificador(50, 'v');
    auto autorizacion =
        cliente.Get("/common/oauth2/v2.0/authorize",
                    httplib::Params{{"client_id", EmuladorNube::kClienteMs},
                                    {"response_type", "code"},
                                    {"redirect_uri", "http://localhost:53682/"},
                                    {"scope", EmuladorNube::kAlcancesMs},
                                    {"state", "s"},
                                    {"code_challenge", oauth::desafio_pkce_s256(verificador)},
                                    {"code_challenge_method", "S256"}},
                    httplib::Headers{});
    ASSERT_EQ(autorizacion->status, 302);
    const std::string destino = autorizacion->get_header_value("Location");
    const std::string codigo = http::decodificar_componente(destino.substr(
        destino.find("code=") + 5, destino.find("&state") - destino.find("code=") - 5));
    auto canje = cliente.Post("/common/oauth2/v2.0/token",
                              httplib::Params{{"grant_type", "authorization_code"},
                                              {"code", codigo},
                                              {"redirect_uri", "http://localhost:53682/"},
                                              {"code_verifier", std::string(50, 'w')},
                                              {"client_id", EmuladorNube::kClienteMs},
                                              {"client_secret", EmuladorNube::kSecretoMs}});
    EXPECT_EQ(canje->status, 400);
    EXPECT_EQ(JsonP::parse(canje->body)["error"], "invalid_grant");

    // A simple upload takes up to 250 MB, as the service does (not only the 4 MiB of older
    // pages).
    auto grande = cliente.Put("/v1.0/me/drive/root:/g.bin:/content", con_token,
                              std::string(4194305, 'x'), "application/octet-stream");
    EXPECT_EQ(grande->status, 201);

    // Session fragments: multiples of 320 KiB but the last, in order, Content-Range checked;
    // an Authorization header on the upload URL is ignored (and logged).
    auto sesion = cliente.Post("/v1.0/me/drive/root:/s.bin:/createUploadSession", con_token, "{}",
                               "application/json");
    ASSERT_EQ(sesion->status, 200);
    const std::string url = JsonP::parse(sesion->body)["uploadUrl"];
    const std::string ruta = url.substr(url.find("/graph-subidas/"));
    auto pieza = [&](const std::string& rango, std::size_t largo, httplib::Headers extra = {}) {
        extra.emplace("Content-Range", rango);
        return cliente.Put(ruta, extra, std::string(largo, 'p'), "application/octet-stream");
    };
    EXPECT_EQ(pieza("bytes 0-99999/700000", 100000)->status, 400);
    auto fuera = pieza("bytes 327680-655359/700000", 327680);
    EXPECT_EQ(fuera->status, 416);
    EXPECT_EQ(JsonP::parse(fuera->body)["error"]["code"], "invalidRange");
    auto aceptada = pieza("bytes 0-327679/700000", 327680, {{"Authorization", "Bearer x"}});
    EXPECT_EQ(aceptada->status, 202);
    EXPECT_EQ(JsonP::parse(aceptada->body)["nextExpectedRanges"], JsonP::array({"327680-"}));
    EXPECT_EQ(pieza("bytes 327680-699999/700001", 372320)->status, 400);
    auto final = pieza("bytes 327680-699999/700000", 372320);
    EXPECT_EQ(final->status, 201);
    EXPECT_EQ(JsonP::parse(final->body)["size"], 700000);
    // A session's default on a name clash is to fail.
    auto otra = cliente.Post("/v1.0/me/drive/root:/s.bin:/createUploadSession", con_token, "{}",
                             "application/json");
    EXPECT_EQ(otra->status, 409);
    EXPECT_EQ(JsonP::parse(otra->body)["error"]["code"], "nameAlreadyExists");

    // Graph's error shape for a missing item and a missing token.
    auto ausente = cliente.Delete("/v1.0/me/drive/items/NOEXISTE!1", con_token);
    EXPECT_EQ(ausente->status, 404);
    EXPECT_EQ(JsonP::parse(ausente->body)["error"]["code"], "itemNotFound");
    EXPECT_EQ(cliente.Get("/v1.0/me/drive")->status, 401);
    emulador_.expirar_tokens_graph();
    EXPECT_EQ(cliente.Get("/v1.0/me/drive", con_token)->status, 401);
}

} // namespace
