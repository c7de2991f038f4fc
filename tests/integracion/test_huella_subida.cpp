// What an upload really sent and what the cloud says it stored. The hashes are taken from the
// HTTP client's own send path while a real Dropbox upload session runs against the emulator: a
// piece that fails and is sent again, and a piece that arrived but whose answer was lost (sent
// again, then skipped by the server's offset), are each hashed once, so the hashes equal those
// of the file and of what Dropbox stored, while the byte counter sees every byte that went out.
// A cloud's hash that is not that of the bytes sent (Dropbox's content hash, a WebDAV server's
// MD5 header) makes the engine send the file again.
#include "core/gestor_cache.h"
#include "core/motor/ejecutor_plan.h"
#include "core/motor/huella_subida.h"
#include "fixtures/directorio_temporal.h"
#include "fixtures/emulador.h"
#include "plataforma/sistema.h"
#include "services/oauth/navegador.h"
#include "services/oauth/tokens_oauth.h"
#include "services/proveedores/dropbox/hash_contenido_dropbox.h"
#include "services/proveedores/dropbox/proveedor_dropbox.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/onedrive/quick_xor_hash.h"
#include "services/proveedores/webdav/proveedor_webdav.h"
#include "utils/almacenamiento_protegido.h"
#include "utils/reloj.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QCryptographicHash>
#include <QFile>

#include <fstream>
#include <mutex>
#include <thread>

using namespace tarvelin;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using prueba::DirectorioTemporal;
using prueba::EmuladorNube;
using prueba::VariableEntorno;

namespace {

constexpr std::int64_t MiB = 1024 * 1024;

// Every byte depends on its place: a piece hashed twice or out of place changes every hash.
fs::path escribir_patron(const fs::path& ruta, std::int64_t tamano) {
    std::ofstream salida(ruta, std::ios::binary | std::ios::trunc);
    for (std::int64_t i = 0; i < tamano; ++i) {
        salida.put(static_cast<char>((i * 131 + i / 4099) & 0xFF));
    }
    return ruta;
}

std::string md5_archivo(const fs::path& ruta) {
    QFile archivo(QString::fromStdString(ruta.string()));
    archivo.open(QIODevice::ReadOnly);
    QCryptographicHash md5(QCryptographicHash::Md5);
    md5.addData(&archivo);
    return md5.result().toHex().toStdString();
}

class HuellaSubidaDropbox : public ::testing::Test {
protected:
    HuellaSubidaDropbox()
        : local_("LOCALAPPDATA", (dir_ / "local").string()),
          clave_("TARVELIN_ARCHIVO_CLAVE", (dir_ / "clave" / "sello.key").string()),
          api_(ProveedorDropbox::VARIABLE_URL_API, emulador_.url_base() + "/2"),
          contenido_(ProveedorDropbox::VARIABLE_URL_CONTENT, emulador_.url_base() + "/2"),
          oauth_(ProveedorDropbox::VARIABLE_URL_OAUTH, emulador_.url_base() + "/oauth2"),
          navegador_(VARIABLE_NAVEGADOR, "/bin/true") {}

    std::unique_ptr<ProveedorDropbox> conectado() {
        const fs::path token =
            dir_ / "local" / "Tarvelin Enterprise" / dropbox::NOMBRE_ARCHIVO_TOKEN;
        const auto tokens = emulador_.tokens_dropbox();
        EXPECT_TRUE(guardar_archivo_protegido(
            token, oauth::escribir_tokens(
                       {tokens.acceso, tokens.renovacion, segundos_desde_epoch() + 14400.0})));
        AjustesDropbox a;
        a.app_key = EmuladorNube::kAppDropbox;
        a.limite_subida_directa = MiB; // a session of three pieces for a 9 MiB file
        a.reintentos.esperar = [](std::chrono::milliseconds) {};
        return std::make_unique<ProveedorDropbox>(token, std::move(a));
    }

    EmuladorNube emulador_;
    DirectorioTemporal dir_;
    VariableEntorno local_, clave_, api_, contenido_, oauth_, navegador_;
};

TEST_F(HuellaSubidaDropbox, PiezasRepetidasSeCuentanUnaVez) {
    auto proveedor = conectado();
    const std::int64_t tamano = 9 * MiB + 123;
    const fs::path local = escribir_patron(dir_ / "nueve.bin", tamano);
    // The first append fails and is sent again; the second arrives but its answer is lost, so
    // it is sent again and Dropbox answers with the offset it already holds.
    emulador_.inyectar_fallo("POST", "/2/files/upload_session/append_v2", 500);
    emulador_.perder_respuesta("POST", "/2/files/upload_session/append_v2");

    ContadoresEnvio contadores;
    auto huella =
        std::make_shared<HuellaSubida>(static_cast<unsigned>(TipoHuella::contenido_dropbox) |
                                           static_cast<unsigned>(TipoHuella::quick_xor),
                                       &contadores);
    http::establecer_observador_envio_hilo(huella);
    const Json r = proveedor->subir_archivo(local, "nueve.bin", "/");
    http::establecer_observador_envio_hilo(nullptr);
    ASSERT_TRUE(r["exito"].get<bool>()) << r.dump();

    const HuellaSubida::Resumen enviado = huella->terminar();
    EXPECT_TRUE(enviado.visto);
    EXPECT_FALSE(enviado.con_hueco);
    EXPECT_EQ(enviado.bytes, tamano);
    EXPECT_EQ(enviado.md5, md5_archivo(local));
    EXPECT_EQ(enviado.contenido_dropbox, dropbox::hash_contenido_dropbox_archivo(local));
    EXPECT_EQ(enviado.contenido_dropbox, r["md5Checksum"]); // what Dropbox stored
    EXPECT_EQ(enviado.quick_xor, onedrive::quick_xor_hash_archivo(local));
    EXPECT_EQ(contadores.avanzados.load(), tamano);
    // Two 4 MiB pieces went out twice.
    EXPECT_EQ(contadores.movidos.load(), tamano + 8 * MiB);
}

struct Lineas : AvisosEjecucion {
    std::vector<std::string> mensajes;
    void aviso_mensaje(const std::string& linea) override { mensajes.push_back(linea); }
};

// Dropbox answers an upload with the hash of other bytes than those sent (here the emulator
// answers in its place, storing nothing): the upload is not recorded as done but sent again.
TEST_F(HuellaSubidaDropbox, UnaHuellaDeLaNubeQueNoCoincideSeEnviaOtraVez) {
    std::shared_ptr<ProveedorNube> proveedor = conectado();
    GestorProveedores registro;
    registro.instalar_proveedor("dropbox", proveedor);
    const fs::path local = dir_.escribir("a.txt", "contenido de a");
    const auto estado = plataforma::estado_archivo(local);
    ASSERT_TRUE(estado);
    emulador_.inyectar_fallo("POST", "/2/files/upload", 200, 1, std::nullopt,
                             R"({"name": "a.txt", "id": "id:otro", "path_lower": "/a.txt", )"
                             R"("path_display": "/a.txt", "size": 14, "content_hash": ")" +
                                 std::string(64, '0') + R"("})");

    PlanEjecucion plan;
    plan.tareas_pendientes.agregar({local.string(), "a.txt", "/", std::nullopt, estado->tamano,
                                    estado->mtime, "[Dropbox] / a.txt", false, "dropbox"},
                                   estado->ctime);
    GestorCache cache(dir_ / "sync_cache.json", dir_ / "sync_folders.json");
    Lineas avisos;
    ControlEjecucion control(avisos);
    control.establecer_totales(1);
    EjecutorPlan ejecutor(1, {&cache, nullptr, &registro}, nullptr, control);
    ASSERT_TRUE(ejecutor.ejecutar(plan));

    EXPECT_EQ(avisos.mensajes,
              std::vector<std::string>{"[Verificación] 'a.txt' la nube guardó otro contenido que "
                                       "el enviado; se envía de nuevo."});
    EXPECT_EQ(control.resumen(), (ResumenEjecucion{1, 0, 0, 0}));
    const auto entrada = cache.obtener_archivo(local.string());
    ASSERT_TRUE(entrada);
    EXPECT_EQ(entrada->md5, dropbox::hash_contenido_dropbox_archivo(local));
}

// A WebDAV server that states the MD5 of what it stored in a response header, the way Nextcloud
// ("X-Hash-MD5") and ownCloud ("OC-Checksum") do; Apache states none. Each PUT is answered with
// the next header of a queue, its MD5 taken from the body received (or a wrong one).
class WebDAVConSuma : public ::testing::Test {
protected:
    struct Cabecera {
        std::string nombre;
        std::string valor; // "{md5}" / "{MD5}": the body's MD5 in lower / upper case
    };

    void SetUp() override {
        servidor_.Put(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::string md5 = QCryptographicHash::hash(QByteArray::fromStdString(req.body),
                                                       QCryptographicHash::Md5)
                                  .toHex()
                                  .toStdString();
            std::lock_guard bloqueo(mutex_);
            recibidos_.push_back(req.body);
            if (!cola_.empty()) {
                Cabecera c = cola_.front();
                cola_.erase(cola_.begin());
                for (const auto& [marca, mayusculas] :
                     {std::pair{"{md5}", false}, {"{MD5}", true}}) {
                    if (auto pos = c.valor.find(marca); pos != std::string::npos) {
                        std::string hex = md5;
                        if (mayusculas) {
                            std::transform(hex.begin(), hex.end(), hex.begin(), ::toupper);
                        }
                        c.valor.replace(pos, 5, hex);
                    }
                }
                res.set_header(c.nombre, c.valor);
            }
            res.status = 201;
        });
        puerto_ = servidor_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(puerto_, 0);
        hilo_ = std::thread([this] { servidor_.listen_after_bind(); });
        while (!servidor_.is_running()) {
            std::this_thread::sleep_for(1ms);
        }
        dir_.escribir("webdav_config.json",
                      R"({"url_servidor": "http://127.0.0.1:)" + std::to_string(puerto_) +
                          R"(/dav", "usuario": "ana", "contrasena_b64": "Y2xhdmU="})");
        proveedor_ = std::make_shared<ProveedorWebDAV>(dir_ / "webdav_config.json");
    }
    void TearDown() override {
        servidor_.stop();
        if (hilo_.joinable()) {
            hilo_.join();
        }
    }
    void encolar(Cabecera c) {
        std::lock_guard bloqueo(mutex_);
        cola_.push_back(std::move(c));
    }

    DirectorioTemporal dir_;
    httplib::Server servidor_;
    std::thread hilo_;
    int puerto_ = 0;
    std::mutex mutex_;
    std::vector<Cabecera> cola_;
    std::vector<std::string> recibidos_;
    std::shared_ptr<ProveedorWebDAV> proveedor_;
};

TEST_F(WebDAVConSuma, LaSumaQueDaElServidorSeLeeEnSuForma) {
    const fs::path local = dir_.escribir("a.txt", "contenido");
    const std::string md5 = md5_archivo(local);
    struct Caso {
        Cabecera cabecera;
        std::string esperado; // "" = no MD5 stated
    };
    const Caso casos[] = {
        {{"X-Hash-MD5", "{MD5}"}, md5},
        {{"OC-Checksum", "SHA1:0123456789abcdef0123456789abcdef01234567 MD5:{md5}"}, md5},
        {{"OC-Checksum", "SHA1:0123456789abcdef0123456789abcdef01234567"}, ""},
        {{"X-Hash-MD5", "no es un md5"}, ""},
        {{"X-Otra", "{md5}"}, ""},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.cabecera.nombre + ": " + caso.cabecera.valor);
        encolar(caso.cabecera);
        const Json r = proveedor_->subir_archivo(local, "a.txt", "root");
        ASSERT_EQ(r["exito"], true) << r.dump();
        EXPECT_EQ(r.value("hash_nube", std::string()), caso.esperado);
        EXPECT_EQ(r["md5Checksum"], "") << "what the cache records stays the engine's own MD5";
    }
}

// The server states an MD5 that is not that of the bytes sent: the engine sends the file again
// and records it once the sums agree.
TEST_F(WebDAVConSuma, UnaSumaDistintaHaceRepetirLaSubida) {
    GestorProveedores registro;
    registro.instalar_proveedor("webdav", proveedor_);
    const fs::path local = dir_.escribir("b.txt", "contenido de b");
    const auto estado = plataforma::estado_archivo(local);
    ASSERT_TRUE(estado);
    encolar({"X-Hash-MD5", std::string(32, 'f')});
    encolar({"X-Hash-MD5", "{md5}"});

    PlanEjecucion plan;
    plan.tareas_pendientes.agregar({local.string(), "b.txt", "root", std::nullopt, estado->tamano,
                                    estado->mtime, "[WebDAV] / b.txt", false, "webdav"},
                                   estado->ctime);
    GestorCache cache(dir_ / "sync_cache.json", dir_ / "sync_folders.json");
    Lineas avisos;
    ControlEjecucion control(avisos);
    control.establecer_totales(1);
    EjecutorPlan ejecutor(1, {&cache, nullptr, &registro}, nullptr, control);
    ASSERT_TRUE(ejecutor.ejecutar(plan));

    EXPECT_EQ(avisos.mensajes,
              std::vector<std::string>{"[Verificación] 'b.txt' la nube guardó otro contenido que "
                                       "el enviado; se envía de nuevo."});
    EXPECT_EQ(control.resumen(), (ResumenEjecucion{1, 0, 0, 0}));
    EXPECT_EQ(recibidos_.size(), 2u);
    const auto entrada = cache.obtener_archivo(local.string());
    ASSERT_TRUE(entrada);
    EXPECT_EQ(entrada->md5, md5_archivo(local));
}

// Pieces handed over in any order: a range below what was hashed is skipped, one past it
// leaves a hole that no later piece fills, so the hashes are never taken for the file's.
TEST(HuellaSubida, UnHuecoNoPasaPorElArchivo) {
    HuellaSubida huella(static_cast<unsigned>(TipoHuella::md5));
    huella.al_enviar(0, "abcd", 4);
    huella.al_enviar(2, "cdef", 4);
    huella.al_enviar(8, "ij", 2);
    huella.al_enviar(6, "gh", 2);
    const auto r = huella.terminar();
    EXPECT_TRUE(r.con_hueco);
    EXPECT_EQ(r.bytes, 6);
    EXPECT_EQ(r.md5,
              QCryptographicHash::hash("abcdef", QCryptographicHash::Md5).toHex().toStdString());
}

} // namespace
