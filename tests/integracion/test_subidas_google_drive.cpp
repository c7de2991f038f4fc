// Uploads of the Google Drive service against the emulator: single request or resumable by size,
// content replacement, resuming after a failed chunk, and a large file without holding it in
// memory.
#include "integracion/entorno_google.h"

#include "services/proveedores/google/error_drive.h"

#include <fstream>

using namespace tarvelin;
using namespace tarvelin::google;
using Json = nlohmann::ordered_json;

namespace {

// Uploads files of chosen sizes and checks both what the emulator ends up storing and how many
// requests it took. SetUp gives each test a service, a client and the real id of the root folder.
// The usual path is crear_archivo, then borrar_peticiones, then subir_archivo, and last subidas or
// peticiones to see the traffic; clearing has to come before the upload, or earlier requests would
// be counted too. Contents are compared by MD5 between the local file, the reply and the stored
// copy.
constexpr std::int64_t MiB = std::int64_t{1024} * 1024;

class SubidasDrive : public prueba::EntornoGoogle {
protected:
    void SetUp() override {
        servicio_ = crear_servicio();
        cliente_ = servicio_->construir_cliente(credenciales());
        ASSERT_TRUE(cliente_);
        // Uploads name the parent as "root", but stored files list their parents by real id, so
        // the comparison needs that id.
        raiz_ = emulador_.archivos_google()["raiz"].get<std::string>();
    }

    // A file of `tamano` bytes whose content depends on `semilla`.
    std::filesystem::path crear_archivo(const std::string& nombre, std::int64_t tamano,
                                        int semilla = 1) {
        auto ruta = dir_ / nombre;
        std::ofstream salida(ruta, std::ios::binary);
        std::string bloque(std::size_t{64} * 1024, '\0');
        // State of a xorshift generator: the same seed gives the same bytes, and another seed
        // gives other bytes and so another MD5. The state must not be zero, or it would produce
        // nothing but zeros.
        std::uint32_t x = 2463534242u + static_cast<std::uint32_t>(semilla);
        // A size of zero skips the loop, and opening the stream has already created the empty
        // file.
        for (std::int64_t hecho = 0; hecho < tamano;) {
            for (auto& c : bloque) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                c = static_cast<char>(x);
            }
            // Trims the last block to what is left: 5 MiB + 1 is written as 80 full blocks of 64
            // KiB and then a single byte.
            const auto n =
                std::min<std::int64_t>(static_cast<std::int64_t>(bloque.size()), tamano - hecho);
            salida.write(bloque.data(), n);
            hecho += n;
        }
        return ruta;
    }

    std::vector<Json> subidas() const { return peticiones("*", "/upload/drive/v3/files"); }

    // Looking at the first request is enough, since a resumable upload begins by opening its
    // session. An empty list counts as not resumable.
    static bool es_reanudable(const std::vector<Json>& lista) {
        return !lista.empty() && lista.front()["ruta"].get<std::string>().find(
                                     "uploadType=resumable") != std::string::npos;
    }

    std::shared_ptr<ServicioGoogleDrive> servicio_;
    std::shared_ptr<ClienteDrive> cliente_;
    std::string raiz_;
};

// Highest resident memory of this process so far, in KiB, as Linux reports it, or -1 when the
// entry can't be found. stoll skips the blanks after the label and stops at the unit.
long long memoria_pico_kib() {
    std::ifstream estado("/proc/self/status");
    std::string linea;
    while (std::getline(estado, linea)) {
        if (linea.rfind("VmHWM:", 0) == 0) {
            return std::stoll(linea.substr(6));
        }
    }
    return -1;
}

} // namespace

TEST_F(SubidasDrive, UnaPeticionOReanudableSegunElTamanoIndicado) {
    struct Caso {
        const char* nombre;
        std::int64_t tamano;
        // The size the caller announces, which is what picks the kind of upload: the 6 MiB file
        // announced as 0 goes in one request, although it is over the 5 MiB limit.
        std::int64_t tamano_indicado;
        bool reanudable;
        // A resumable upload costs one request to open the session plus one per chunk of up to 8
        // MiB, so 5 MiB + 1 takes two.
        std::size_t peticiones;
    } casos[] = {
        {"vacio.bin", 0, 0, false, 1},
        {"justo_5MiB.bin", 5 * MiB, 5 * MiB, false, 1},
        {"5MiB_mas_1.bin", 5 * MiB + 1, 5 * MiB + 1, true, 2},
        {"6MiB_sin_tamano.bin", 6 * MiB, 0, false, 1},
        {"20MiB.bin", 20 * MiB, 20 * MiB, true, 4}, // start + 8 + 8 + 4 MiB
    };
    for (const auto& caso : casos) {
        auto ruta = crear_archivo(caso.nombre, caso.tamano);
        emulador_.borrar_peticiones();
        auto r = servicio_->subir_archivo(*cliente_, ruta, caso.nombre, "root", std::nullopt,
                                          caso.tamano_indicado);
        const auto lista = subidas();
        EXPECT_EQ(lista.size(), caso.peticiones) << caso.nombre;
        EXPECT_EQ(es_reanudable(lista), caso.reanudable) << caso.nombre;

        ASSERT_TRUE(r.contains("id")) << caso.nombre;
        // Fetched separately so that the stored file is checked too, and not just the reply to the
        // upload.
        auto remoto = archivo_remoto(r["id"].get<std::string>());
        EXPECT_EQ(r["name"], caso.nombre);
        EXPECT_EQ(r["md5Checksum"], md5_local(ruta)) << caso.nombre;
        EXPECT_EQ(remoto["md5Checksum"], md5_local(ruta)) << caso.nombre;
        EXPECT_EQ(remoto["parents"], Json::array({raiz_})) << caso.nombre;
        EXPECT_EQ(r["size"], std::to_string(caso.tamano)) << caso.nombre;
    }
}

TEST_F(SubidasDrive, ReemplazaElContenidoDelArchivoIndicado) {
    struct Caso {
        std::int64_t tamano;
        const char* tipo;
    } casos[] = {{1000, "uploadType=media"}, {6 * MiB, "uploadType=resumable"}};
    for (const auto& caso : casos) {
        auto original = crear_archivo("doc.bin", 10, 1);
        auto primero = servicio_->subir_archivo(*cliente_, original, "doc.bin", "root");
        const auto id = primero["id"].get<std::string>();

        // Same path, but another size and seed, so a matching MD5 can only come from the new
        // contents.
        auto nuevo = crear_archivo("doc.bin", caso.tamano, 2);
        // Without this the first request in the list would be the POST that created the original.
        emulador_.borrar_peticiones();
        auto r = servicio_->subir_archivo(*cliente_, nuevo, "doc.bin", "root", id, caso.tamano);
        EXPECT_EQ(r["id"], id) << caso.tipo;
        EXPECT_EQ(r["md5Checksum"], md5_local(nuevo)) << caso.tipo;
        const auto lista = subidas();
        ASSERT_FALSE(lista.empty());
        EXPECT_EQ(lista.front()["metodo"], "PATCH") << caso.tipo;
        EXPECT_NE(lista.front()["ruta"].get<std::string>().find(caso.tipo), std::string::npos);
    }
}

TEST_F(SubidasDrive, SiElArchivoAReemplazarYaNoExisteCreaOtro) {
    auto carpeta = servicio_->crear_carpeta(*cliente_, "Destino");
    const auto padre = (*carpeta)["id"].get<std::string>();
    auto ruta = crear_archivo("informe.pdf", 2000);
    const auto viejo =
        servicio_->subir_archivo(*cliente_, ruta, "informe.pdf", padre)["id"].get<std::string>();
    // From here on viejo names a file that is gone, so the update can't succeed and the service
    // has to create a file in padre under a new id.
    ASSERT_TRUE(servicio_->eliminar_archivo(*cliente_, viejo));

    auto r = servicio_->subir_archivo(*cliente_, ruta, "informe.pdf", padre, viejo, 2000);
    ASSERT_TRUE(r.contains("id"));
    EXPECT_NE(r["id"], viejo);
    auto remoto = archivo_remoto(r["id"].get<std::string>());
    EXPECT_EQ(remoto["parents"], Json::array({padre}));
    EXPECT_EQ(remoto["name"], "informe.pdf");
}

TEST_F(SubidasDrive, UnTrozoFallidoSeReanudaDondeQuedo) {
    auto ruta = crear_archivo("grande.bin", 20 * MiB);
    // The first chunk fails once; the retry asks Drive how much it holds and goes on in the same
    // session.
    emulador_.inyectar_fallo("PUT",
                             "^/upload/drive/v3/files\\?uploadType=resumable&upload_id=", 503, 1);
    emulador_.borrar_peticiones();
    auto r =
        servicio_->subir_archivo(*cliente_, ruta, "grande.bin", "root", std::nullopt, 20 * MiB);
    EXPECT_EQ(r["md5Checksum"], md5_local(ruta));
    EXPECT_EQ(esperas_.size(), 1u);
    const auto puts = peticiones("PUT", "/upload/drive/v3/files");
    // Failed chunk, status query (no body), then the three chunks.
    ASSERT_EQ(puts.size(), 5u);
    // The empty body marks the status query. The failed chunk left nothing stored, so all 20 MiB
    // still have to be sent, as 8 + 8 + 4.
    EXPECT_EQ(puts[1]["tamano_cuerpo"], 0);
    EXPECT_EQ(peticiones("POST", "uploadType=resumable").size(), 1u) << "one session only";
}

TEST_F(SubidasDrive, ErroresDeLaCreacionFinalLleganAlLlamador) {
    auto ruta = crear_archivo("x.bin", 10);
    emulador_.inyectar_fallo("POST", "/upload/drive/v3/files", 400);
    try {
        servicio_->subir_archivo(*cliente_, ruta, "x.bin", "root");
        // Reached only if the upload doesn't throw. FAIL records the failure and returns, so the
        // catch below can't swallow it.
        FAIL() << "the create error must reach the caller";
    } catch (const ErrorHttpDrive& e) {
        EXPECT_EQ(e.estado(), 400);
    }
    EXPECT_TRUE(esperas_.empty());

    // A local file that is gone is not retried.
    EXPECT_THROW(servicio_->subir_archivo(*cliente_, dir_ / "no_existe.bin", "n", "root"),
                 ErrorArchivoLocal);
    EXPECT_TRUE(esperas_.empty());
}

TEST_F(SubidasDrive, UnGigaDispersoSinCargarloEnMemoria) {
    constexpr std::int64_t GiB = 1024 * MiB;
    const auto ruta = dir_ / "disperso.img";
    { std::ofstream(ruta, std::ios::binary); }
    // Extends the file with zeros without writing them, so a full GiB can be uploaded while taking
    // hardly any disk where sparse files are supported.
    std::filesystem::resize_file(ruta, GiB);

    const auto antes = memoria_pico_kib();
    emulador_.borrar_peticiones();
    auto r = servicio_->subir_archivo(*cliente_, ruta, "disperso.img", "root", std::nullopt, GiB);
    // Taken right after the upload and before md5_local, so the memory used for hashing isn't
    // charged to it. The peak never goes down, which makes the difference the growth during the
    // upload.
    const auto despues = memoria_pico_kib();

    ASSERT_TRUE(r.contains("id"));
    EXPECT_EQ(r["size"], std::to_string(GiB));
    EXPECT_EQ(archivo_remoto(r["id"].get<std::string>())["md5Checksum"], md5_local(ruta));
    // 1024 MiB in chunks of 8 MiB; the POST that opens the session isn't a PUT and stays out of
    // the count.
    EXPECT_EQ(peticiones("PUT", "/upload/drive/v3/files").size(), 128u);
    ASSERT_GT(antes, 0);
    RecordProperty("crecimiento_pico_kib", std::to_string(despues - antes));
    // The bound is 200 MiB, far below the file's size, so holding the whole file in memory would
    // break it.
    EXPECT_LT(despues - antes, 200 * 1024) << "peak memory grew by " << (despues - antes) << " KiB";
}
