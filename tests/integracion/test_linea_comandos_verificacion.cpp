// A file rewritten while it uploads, through the real program binary: the same size, its old
// modification time put back afterwards (as `cp -p`, `rsync -t --inplace` or a save in place
// do). The run must notice and send it again, so the cloud ends with the new content, and a
// file that never stops changing must not be reported as synchronised. Against Apache WebDAV
// (the upload slowed by the program's own speed limit) and the emulated Google Drive (its
// upload answer held back by the emulator).
#include "fixtures/emulador.h"
#include "fixtures/servidor_webdav.h"
#include "integracion/programa_tarvelin.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QCryptographicHash>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

using namespace tarvelin;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

const char* const kLineaExito = "¡Estructura 100% sincronizada y al día!";
const char* const kLineaRepeticion = "; se envía de nuevo.";

bool contiene(const std::string& texto, const std::string& parte) {
    return texto.find(parte) != std::string::npos;
}

std::string md5(const std::string& datos) {
    return QCryptographicHash::hash(QByteArray::fromStdString(datos), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// `tamano` bytes of one letter, with the letter's place in the alphabet as the seed.
std::string contenido(char letra, std::size_t tamano) {
    std::string texto(tamano, letra);
    for (std::size_t i = 0; i < tamano; i += 97) {
        texto[i] = static_cast<char>('0' + (i / 97) % 10);
    }
    return texto;
}

// Rewrites the file in place with other bytes of the same size, then puts its modification
// time back: only its change time shows it.
void reescribir_en_sitio(const fs::path& ruta, const std::string& nuevo) {
    const auto mtime = fs::last_write_time(ruta);
    {
        std::fstream archivo(ruta, std::ios::in | std::ios::out | std::ios::binary);
        archivo.write(nuevo.data(), static_cast<std::streamsize>(nuevo.size()));
    }
    fs::last_write_time(ruta, mtime);
}

void fijar_ajuste(const prueba::EntornoPrograma& entorno, const std::string& clave,
                  const Json& valor) {
    const fs::path ruta = entorno.carpeta_datos() / "config_sync.json";
    Json config = Json::parse(prueba::DirectorioTemporal::leer(ruta));
    config["ajustes"][clave] = valor;
    std::ofstream(ruta, std::ios::trunc) << config.dump(4);
}

// --- Apache WebDAV ---------------------------------------------------------------------------

class VerificacionWebDAV : public ::testing::Test {
protected:
    void SetUp() override {
        if (!prueba::ServidorWebDAV::disponible()) {
            GTEST_SKIP() << "Apache with mod_dav is not installed";
        }
        servidor_ = std::make_unique<prueba::ServidorWebDAV>();
        entorno_.fijar("TARVELIN_WEBDAV_PASSWORD", servidor_->contrasena());
        std::string todo;
        ASSERT_EQ(prueba::ejecutar_programa(entorno_,
                                            {"--connect", "webdav", "--url", servidor_->url(),
                                             "--user", servidor_->usuario()},
                                            &todo),
                  0)
            << todo;
        carpeta_ = entorno_.dir() / "Origen";
        fs::create_directories(carpeta_);
        ASSERT_EQ(prueba::ejecutar_programa(
                      entorno_, {"--add-folder", carpeta_.string(), "--provider", "webdav"}, &todo),
                  0)
            << todo;
        // 500 KB/s: an upload of a few hundred KB stays on its way long enough to be torn.
        fijar_ajuste(entorno_, "ancho_banda", "500 KB/s");
    }

    std::string remoto(const std::string& nombre) const {
        return prueba::DirectorioTemporal::leer(servidor_->raiz() / "Origen" / nombre);
    }

    prueba::EntornoPrograma entorno_;
    std::unique_ptr<prueba::ServidorWebDAV> servidor_;
    fs::path carpeta_;
};

TEST_F(VerificacionWebDAV, UnArchivoReescritoMientrasSubeSeReparaEnLaMismaEjecucion) {
    const std::size_t tamano = 1 << 20;
    const std::string viejo = contenido('v', tamano);
    const std::string nuevo = contenido('n', tamano);
    const fs::path archivo = entorno_.dir().escribir("Origen/informe.bin", viejo);

    prueba::ProgramaTarvelin programa(entorno_, {"--sync-once"});
    ASSERT_TRUE(programa.esperar_salida("Sincronizando: 1 subidas")) << programa.todo();
    reescribir_en_sitio(archivo, nuevo);
    ASSERT_EQ(programa.esperar(120s), 0) << programa.todo();

    EXPECT_TRUE(contiene(programa.salida(), "'informe.bin' cambió mientras se subía"))
        << programa.todo();
    EXPECT_TRUE(contiene(programa.salida(), kLineaExito)) << programa.todo();
    EXPECT_EQ(md5(remoto("informe.bin")), md5(nuevo));

    // The cache holds the new content: the next run finds nothing to send.
    std::string todo;
    ASSERT_EQ(prueba::ejecutar_programa(entorno_, {"--sync-once"}, &todo), 0) << todo;
    EXPECT_FALSE(contiene(todo, "Sincronizando: ")) << todo;
    EXPECT_EQ(md5(remoto("informe.bin")), md5(nuevo));
}

TEST_F(VerificacionWebDAV, UnArchivoQueNoDejaDeCambiarNoSeDaPorSincronizado) {
    const std::size_t tamano = 256 << 10;
    const fs::path archivo = entorno_.dir().escribir("Origen/registro.bin", contenido('a', tamano));
    entorno_.dir().escribir("Origen/quieto.txt", "quieto");

    prueba::ProgramaTarvelin programa(entorno_, {"--sync-once"});
    ASSERT_TRUE(programa.esperar_salida("Sincronizando: 2 subidas")) << programa.todo();
    std::atomic<bool> parar{false};
    std::thread escritor([&] {
        for (char letra = 'b'; !parar; letra = letra == 'z' ? 'b' : static_cast<char>(letra + 1)) {
            reescribir_en_sitio(archivo, contenido(letra, tamano));
            std::this_thread::sleep_for(50ms);
        }
    });
    const auto codigo = programa.esperar(120s);
    parar = true;
    escritor.join();

    EXPECT_EQ(codigo, 1) << programa.todo();
    EXPECT_TRUE(contiene(programa.salida(), "'registro.bin' sigue cambiando mientras se sube"))
        << programa.todo();
    EXPECT_FALSE(contiene(programa.salida(), kLineaExito)) << programa.todo();
    EXPECT_EQ(remoto("quieto.txt"), "quieto");
}

// --- Google Drive on the emulator ------------------------------------------------------------

class VerificacionGoogle : public ::testing::Test {
protected:
    VerificacionGoogle() {
        for (const auto& [nombre, valor] : emulador_.variables_entorno()) {
            entorno_.fijar(nombre, valor);
        }
        entorno_.fijar("TARVELIN_GOOGLE_CLIENT_ID", prueba::EmuladorNube::kClienteGoogle);
        entorno_.fijar("TARVELIN_GOOGLE_CLIENT_SECRET", prueba::EmuladorNube::kSecretoGoogle);
        // The browser follows the authorisation page's redirect, as a user who approves.
        auto guion = entorno_.dir().escribir(
            "navegador.sh",
            "#!/bin/sh\n(curl -s -L -o /dev/null --max-time 30 \"$1\") >/dev/null 2>&1 &\n");
        fs::permissions(guion, fs::perms::owner_all);
        entorno_.fijar("TARVELIN_NAVEGADOR", guion.string());
    }

    // md5Checksum of every live remote file below "/Origen/", by name.
    std::map<std::string, std::string> remotos() const {
        std::map<std::string, std::string> r;
        const Json todos = emulador_.archivos_google();
        for (const auto& a : todos["archivos"]) {
            const std::string ruta = a["ruta"].get<std::string>();
            if (a["mimeType"] != "application/vnd.google-apps.folder" &&
                !a.value("trashed", false) && ruta.rfind("/Origen/", 0) == 0) {
                r[ruta.substr(8)] = a.value("md5Checksum", "");
            }
        }
        return r;
    }

    prueba::EmuladorNube emulador_;
    prueba::EntornoPrograma entorno_;
};

TEST_F(VerificacionGoogle, UnArchivoReescritoMientrasSubeSeReparaEnLaMismaEjecucion) {
    const fs::path carpeta = entorno_.dir() / "Origen";
    const std::string viejo = contenido('v', 200000);
    const std::string nuevo = contenido('n', 200000);
    const fs::path archivo = entorno_.dir().escribir("Origen/informe.bin", viejo);
    std::string todo;
    ASSERT_EQ(prueba::ejecutar_programa(entorno_, {"--connect", "google"}, &todo), 0) << todo;
    ASSERT_EQ(prueba::ejecutar_programa(
                  entorno_, {"--add-folder", carpeta.string(), "--provider", "google"}, &todo),
              0)
        << todo;
    // The first upload's answer waits: the file is rewritten meanwhile.
    emulador_.agregar_retraso("/upload/drive/v3/files", 1500, "*", 1);

    prueba::ProgramaTarvelin programa(entorno_, {"--sync-once"});
    ASSERT_TRUE(programa.esperar_salida("Sincronizando: 1 subidas")) << programa.todo();
    reescribir_en_sitio(archivo, nuevo);
    ASSERT_EQ(programa.esperar(120s), 0) << programa.todo();

    EXPECT_TRUE(contiene(programa.salida(), kLineaRepeticion)) << programa.todo();
    EXPECT_TRUE(contiene(programa.salida(), kLineaExito)) << programa.todo();
    // One remote file, replaced by the second upload rather than doubled.
    EXPECT_EQ(remotos(), (std::map<std::string, std::string>{{"informe.bin", md5(nuevo)}}));

    ASSERT_EQ(prueba::ejecutar_programa(entorno_, {"--sync-once"}, &todo), 0) << todo;
    EXPECT_FALSE(contiene(todo, "Sincronizando: ")) << todo;
    EXPECT_EQ(remotos(), (std::map<std::string, std::string>{{"informe.bin", md5(nuevo)}}));
}

} // namespace
