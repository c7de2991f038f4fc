// The cache's journal: changes reach the disk between saves and come back after a kill; a torn
// or stale journal never spoils the cache.
#include "core/gestor_cache.h"

#include "fixtures/directorio_temporal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

using namespace tarvelin;
using prueba::DirectorioTemporal;
namespace fs = std::filesystem;

namespace {

// Each test builds its own Datos, so no file carries over from one test to the next. dir has to
// stay the first member, because the three paths are computed from it while the object is being
// built. diario must match the name the cache gives its journal, here the cache file's name plus
// ".diario".
struct Datos {
    DirectorioTemporal dir;
    fs::path cache = dir / "sync_cache.json";
    fs::path carpetas = dir / "sync_folders.json";
    fs::path diario = dir / "sync_cache.json.diario";

    // Every call gives a fresh object over the same files, which is how the tests imitate a
    // restart: whatever it knows must have come from the disk.
    std::unique_ptr<GestorCache> abrir() const {
        return std::make_unique<GestorCache>(cache, carpetas);
    }
    // Counts line ends, so a torn last line adds nothing, and a missing journal gives 0 like an
    // empty one.
    std::size_t lineas_diario() const {
        const std::string texto = fs::exists(diario) ? DirectorioTemporal::leer(diario) : "";
        return static_cast<std::size_t>(std::count(texto.begin(), texto.end(), '\n'));
    }
    // Adds no line end of its own, so the caller decides whether a line is whole or torn. The
    // stream is a temporary that closes at the end of the statement, so the bytes are in the file
    // before the next abrir.
    void agregar_al_diario(const std::string& texto) const {
        std::ofstream(diario, std::ios::binary | std::ios::app) << texto;
    }
};

// Doubles of this size lie about 2.4e-7 apart, so this mtime is held as the value that prints as
// 1700000000.1234567, the text expected in the saved file. The round trip must give back exactly
// that double.
const EntradaCache COMPLETA{1700000000.123456789, 1234, "id-1", "0123abcd", 1700000001.5};
const EntradaCache SIN_ID{1.5, 0, std::nullopt, std::nullopt};
const EntradaCache NUEVA{1800000000.25, 99, "id-9", "ffff"};

// Where a killed process leaves the caches: the changes made since the last save are on disk
// only in the journal.
void sin_guardar(const Datos& d) {
    // borrado.txt and the folder vieja are added and then removed, so they stay away only if the
    // journal is replayed in the order it was written.
    auto c = d.abrir();
    c->actualizar_archivo("/datos/a.txt", COMPLETA);
    c->actualizar_archivo("/datos/ñandú \"b\".txt", SIN_ID);
    c->actualizar_archivo("/datos/borrado.txt", NUEVA);
    c->eliminar_archivo("/datos/borrado.txt");
    c->actualizar_carpeta("/datos", "carpeta-1");
    c->actualizar_carpeta("/datos/vieja", "carpeta-2");
    c->eliminar_carpeta("/datos/vieja");
    // Changes wait in memory for a batch to fill or grow old; this call puts them on disk now.
    c->escribir_diario();
} // the object goes without a save

} // namespace

TEST(DiarioCache, LoNoGuardadoVuelveAlCargarYSePliegaAlGuardar) {
    Datos d;
    sin_guardar(d);
    EXPECT_FALSE(fs::exists(d.cache));
    EXPECT_TRUE(fs::exists(d.diario));

    auto c = d.abrir();
    EXPECT_EQ(c->obtener_archivo("/datos/a.txt"), COMPLETA);
    EXPECT_EQ(c->obtener_archivo("/datos/ñandú \"b\".txt"), SIN_ID);
    EXPECT_FALSE(c->obtener_archivo("/datos/borrado.txt"));
    EXPECT_EQ(c->obtener_id_carpeta("/datos"), "carpeta-1");
    EXPECT_FALSE(c->obtener_id_carpeta("/datos/vieja"));
    // Three files were added and one removed, so a.txt and the ñandú file remain.
    EXPECT_EQ(c->cantidad_archivos(), 2u);

    // Folded in by the save, in the cache files' own format, and the journal is gone.
    EXPECT_TRUE(c->guardar_si_hay_cambios());
    EXPECT_FALSE(fs::exists(d.diario));
    // The exact text fixes the format: a missing id or md5 is written as null, while a missing
    // ctime leaves its key out. Quotes in a path are escaped and ñ stays as it is.
    EXPECT_EQ(DirectorioTemporal::leer(d.cache),
              "{\"/datos/a.txt\": {\"mtime\": 1700000000.1234567, \"size\": 1234, \"id\": "
              "\"id-1\", \"md5\": \"0123abcd\", \"ctime\": 1700000001.5}, \"/datos/ñandú "
              "\\\"b\\\".txt\": {\"mtime\": 1.5, \"size\": 0, \"id\": null, \"md5\": null}}");
    EXPECT_EQ(DirectorioTemporal::leer(d.carpetas), "{\"/datos\": \"carpeta-1\"}");
    c.reset();
    auto otra = d.abrir();
    EXPECT_EQ(otra->obtener_archivo("/datos/a.txt"), COMPLETA);
    EXPECT_EQ(otra->cantidad_archivos(), 2u);
}

TEST(DiarioCache, LineaCortadaOIlegibleSeIgnora) {
    Datos d;
    sin_guardar(d);
    // A line nobody can read in the middle, then a kill in the middle of a line.
    d.agregar_al_diario("+ {\"/datos/roto.txt\": {\"mtime\": \n");
    d.agregar_al_diario("? algo de otra versión\n");
    // A good line after two unreadable ones: c.txt is found below only if the reader skips a bad
    // line and goes on, instead of stopping there.
    d.agregar_al_diario("+ {\"/datos/c.txt\": {\"mtime\": 3.0, \"size\": 3, \"id\": \"x\", "
                        "\"md5\": null}}\n");
    // No line end here, so whatever is appended next would join this fragment and be lost with it
    // unless a new line is started first.
    d.agregar_al_diario("+ {\"/datos/cortado.txt\": {\"mtime\": 1.");

    {
        auto c = d.abrir();
        EXPECT_EQ(c->obtener_archivo("/datos/a.txt"), COMPLETA);
        EXPECT_TRUE(c->obtener_archivo("/datos/c.txt"));
        EXPECT_FALSE(c->obtener_archivo("/datos/roto.txt"));
        EXPECT_FALSE(c->obtener_archivo("/datos/cortado.txt"));
        // Later changes go on a line of their own after the torn one, and are kept too.
        c->actualizar_archivo("/datos/despues.txt", NUEVA);
    }
    // The change to despues.txt was neither saved nor flushed by a call, so finding it here shows
    // that destroying the object writes the waiting lines.
    auto c = d.abrir();
    EXPECT_EQ(c->obtener_archivo("/datos/despues.txt"), NUEVA);
    EXPECT_EQ(c->obtener_archivo("/datos/a.txt"), COMPLETA);
    EXPECT_FALSE(c->obtener_archivo("/datos/cortado.txt"));
}

TEST(DiarioCache, UnDiarioDeUnaGeneracionAnteriorNoPisaLoGuardado) {
    Datos d;
    sin_guardar(d); // journal over no cache file at all
    // Read before the first save below, which removes the journal from the disk.
    const std::string viejo_sin_base = DirectorioTemporal::leer(d.diario);

    fs::path copia;
    {
        auto c = d.abrir();
        ASSERT_TRUE(c->guardar_todo()); // generation 1
        c->actualizar_archivo("/datos/a.txt", NUEVA);
        c->escribir_diario();
        // The journal over generation 1, as a kill between the next save and the journal's
        // removal would leave it.
        const std::string sobre_1 = DirectorioTemporal::leer(d.diario);
        c->actualizar_archivo("/datos/a.txt", SIN_ID); // the newest value
        ASSERT_TRUE(c->guardar_todo());                // generation 2
        EXPECT_FALSE(fs::exists(d.diario));
        // Kept under another name, so that no cache takes it for its journal until the loop puts
        // it in place.
        copia = d.dir.escribir("sobre_1", sobre_1);
    }
    // The saved cache holds SIN_ID for a.txt. Replaying the journal over generation 1 would bring
    // back NUEVA, and the one written over no cache file would bring back COMPLETA, so either
    // mistake shows in the value read.
    for (const auto& viejo : {DirectorioTemporal::leer(copia), viejo_sin_base}) {
        d.dir.escribir("sync_cache.json.diario", viejo);
        auto c = d.abrir();
        EXPECT_EQ(c->obtener_archivo("/datos/a.txt"), SIN_ID);
        EXPECT_FALSE(fs::exists(d.diario)) << "a stale journal is dropped";
    }
}

TEST(DiarioCache, LotesEscritosPorCantidadYPorEspera) {
    Datos d;
    auto c = d.abrir();
    c->actualizar_archivo("/datos/0.txt", NUEVA);
    EXPECT_EQ(d.lineas_diario(), 0u) << "a batch waits for company";
    // Starts at 1 because 0.txt is already waiting: the last pass makes exactly LINEAS_POR_LOTE
    // changes, which sets off the write.
    for (std::size_t i = 1; i < DiarioCache::LINEAS_POR_LOTE; ++i) {
        c->actualizar_archivo("/datos/" + std::to_string(i) + ".txt", NUEVA);
    }
    EXPECT_EQ(d.lineas_diario(), 1 + DiarioCache::LINEAS_POR_LOTE) << "header and a full batch";

    c->actualizar_archivo("/datos/solo.txt", NUEVA);
    // The batch holds one line and is still young, so this call must leave it waiting. The count
    // stays at header plus one full batch.
    c->atender_diario();
    EXPECT_EQ(d.lineas_diario(), 1 + DiarioCache::LINEAS_POR_LOTE);
    // The extra 50 ms put the batch clearly past its maximum age. The next call then adds one line
    // and no second header, hence 2 + LINEAS_POR_LOTE.
    std::this_thread::sleep_for(DiarioCache::ESPERA_MAXIMA_LOTE + std::chrono::milliseconds(50));
    c->atender_diario();
    EXPECT_EQ(d.lineas_diario(), 2 + DiarioCache::LINEAS_POR_LOTE) << "an old batch is written";
}

// Before the clearing, guardado.txt is in the saved cache and a.txt only in the journal. A count
// of 0 after reopening therefore needs both places emptied, whichever of the two calls did it.
TEST(DiarioCache, PurgarYLimpiarNoResucitanEntradas) {
    for (const bool purgar : {true, false}) {
        Datos d;
        {
            auto c = d.abrir();
            c->actualizar_archivo("/datos/guardado.txt", NUEVA);
            ASSERT_TRUE(c->guardar_todo());
            c->actualizar_archivo("/datos/a.txt", COMPLETA);
            c->escribir_diario();
            if (purgar) {
                EXPECT_FALSE(c->purgar_cache_archivos());
            } else {
                c->limpiar_memoria();
            }
        }
        auto c = d.abrir();
        EXPECT_EQ(c->cantidad_archivos(), 0u) << purgar;
    }
}

TEST(DiarioCache, OlvidarUnaCarpetaQuedaEnElDiario) {
    Datos d;
    {
        auto c = d.abrir();
        c->actualizar_archivo("/datos/sub/a.txt", NUEVA);
        c->actualizar_archivo("/otros/b.txt", NUEVA);
        c->actualizar_carpeta("/datos/sub", "s");
        ASSERT_TRUE(c->guardar_todo());
        // The 2 is one file and one folder id, both below /datos; /otros/b.txt is untouched. Both
        // were already saved, so without a journal record of their removal the next load would
        // bring them back.
        EXPECT_EQ(c->olvidar_carpeta("/datos"), 2u);
    }
    auto c = d.abrir();
    EXPECT_FALSE(c->obtener_archivo("/datos/sub/a.txt"));
    EXPECT_FALSE(c->obtener_id_carpeta("/datos/sub"));
    EXPECT_TRUE(c->obtener_archivo("/otros/b.txt"));
}

TEST(DiarioCache, SinPermisoDeEscrituraNadaFalla) {
    Datos d;
    // A folder at that path makes opening the journal for writing fail for any user, even one whom
    // permission bits would not stop.
    fs::create_directories(d.diario); // a folder where the journal would go
    auto c = d.abrir();
    // Two full batches, so a failed write is followed by another attempt. No entry may be lost
    // from memory, and the save must still write them all.
    for (std::size_t i = 0; i < 2 * DiarioCache::LINEAS_POR_LOTE; ++i) {
        c->actualizar_archivo("/datos/" + std::to_string(i) + ".txt", NUEVA);
    }
    EXPECT_EQ(c->cantidad_archivos(), 2 * DiarioCache::LINEAS_POR_LOTE);
    EXPECT_TRUE(c->guardar_todo());
    auto otra = d.abrir();
    EXPECT_EQ(otra->cantidad_archivos(), 2 * DiarioCache::LINEAS_POR_LOTE);
}
