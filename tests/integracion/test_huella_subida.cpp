// The hashes of what an upload sent, taken from the HTTP client's own send path while a real
// Dropbox upload session runs against the emulator: a piece that fails and is sent again, and a
// piece that arrived but whose answer was lost (sent again, then skipped by the server's
// offset), are each hashed once, so the hashes equal those of the file and of what Dropbox
// stored, while the byte counter still sees every byte that went out.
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
#include "utils/almacenamiento_protegido.h"
#include "utils/reloj.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>

#include <fstream>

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
