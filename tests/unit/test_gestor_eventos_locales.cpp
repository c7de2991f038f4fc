/*
 * Checks how file events turn into path strings handed to a callback. Each test gives a handler
 * raw paths through `_procesar`, or whole events through the `on_` methods, and compares what the
 * callback received, in order. Paths are normalised first, then filtered, then delivered in the
 * system's own spelling, so expected values go through `nativa` where the spelling matters. A move
 * counts as two independent deliveries, source and then destination.
 */
#include "core/observador/gestor_eventos_locales.h"
#include "utils/rutas_utf8.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tarvelin;
using plataforma::EventoArchivo;
using plataforma::TipoEventoArchivo;

namespace {

// The callback holds `this` and writes to `rutas`, so a collector must stay where it was built: a
// copy's handler would still write to the first object.
struct Recolector {
    std::vector<std::string> rutas;
    GestorEventosLocales gestor{[this](const std::string& r) { rutas.push_back(r); }};
};

// A path as this system spells it ("/d/a" is "\\d\\a" on Windows), as events are delivered.
std::string nativa(const char* ruta) {
    // Only the separators change here, so "/d/a" stays as it is where "/" is already the preferred
    // one.
    return texto_utf8(ruta_utf8(ruta).make_preferred());
}

std::vector<std::string> nativas(std::initializer_list<const char*> rutas) {
    std::vector<std::string> salida;
    for (const char* r : rutas) {
        salida.push_back(nativa(r));
    }
    return salida;
}

} // namespace

TEST(GestorEventosLocales, ReglasDeFiltro) {
    struct Caso {
        const char* ruta;
        bool pasa;
    };
    const Caso casos[] = {
        {"/datos/informe.docx", true},
        {"/datos/informe.docx.tmp", false},
        {"/datos/informe.TMP", true}, // the test is case-sensitive
        {"/datos/informe.docx~", false},
        {"/datos/~$informe.docx", false},
        {"/datos/~$carpeta/hijo.txt", false},
        {"~$suelto.xlsx", false},      // base name without any folder
        {"/datos/a~$b.txt", true},     // "~$" not at the start of a component
        {"/datos/~informe.txt", true}, // "~" alone at the start is a normal name
        {"/datos/sync_cache.json", false},
        {"/datos/sync_folders.json", false},
        {"/datos/config_sync.json", false},
        {"/datos/.sync_icon.ico", false},
        {"/datos/desktop.ini", false},
        {"/datos/x desktop.ini y/hijo.txt", false}, // substring anywhere in the path
        {"/datos/mi_config_sync.json.bak", false},
        {"/datos/config_sync.jsonx/a.txt", false},
        {"/datos/desktop.in", true},
        {"/datos/carpeta", true},
    };
    for (const auto& c : casos) {
        // A new collector for each case, so the count is 1 or 0 for this path alone.
        Recolector r;
        r.gestor._procesar(c.ruta);
        EXPECT_EQ(r.rutas.size(), c.pasa ? 1u : 0u) << c.ruta;
    }
}

TEST(GestorEventosLocales, NormalizaAntesDeFiltrarYEntregar) {
    struct Caso {
        const char* entrada;
        const char* esperado; // empty: dropped
    };
    const Caso casos[] = {
        {"/datos/./sub/../informe.docx", "/datos/informe.docx"},
        {"/datos//sub/", "/datos/sub"},
        // Only after normalisation does the lock-file component show.
        {"/datos/sub/../~$informe.docx", ""},
        {"/datos/a.tmp/..", "/datos"},
    };
    // In the first case "." is dropped and "sub/.." cancels out, which leaves
    // "/datos/informe.docx". In the last, "a.tmp/.." collapses to "/datos", so the ".tmp" name is
    // gone before the filter looks.
    for (const auto& c : casos) {
        Recolector r;
        r.gestor._procesar(c.entrada);
        if (*c.esperado == '\0') {
            EXPECT_TRUE(r.rutas.empty()) << c.entrada;
        } else {
            // Stops the test on a wrong count, because the next line reads element 0.
            ASSERT_EQ(r.rutas.size(), 1u) << c.entrada;
            EXPECT_EQ(r.rutas[0], nativa(c.esperado));
        }
    }
}

TEST(GestorEventosLocales, MovimientoEntregaOrigenYLuegoDestino) {
    Recolector r;
    r.gestor.on_moved(EventoArchivo{TipoEventoArchivo::movido, "/d/viejo.txt", "/d/nuevo.txt"});
    EXPECT_EQ(r.rutas, nativas({"/d/viejo.txt", "/d/nuevo.txt"}));

    // Saving through a temporary name: only the real file is news.
    r.rutas.clear();
    // Each half is filtered on its own: the ".tmp" source is dropped and the destination still
    // arrives.
    r.gestor.on_moved(EventoArchivo{TipoEventoArchivo::movido, "/d/guardar.tmp", "/d/doc.docx"});
    EXPECT_EQ(r.rutas, nativas({"/d/doc.docx"}));

    r.rutas.clear();
    // With an empty destination there is no second delivery, not even an empty path.
    r.gestor.on_moved(EventoArchivo{TipoEventoArchivo::movido, "/d/solo.txt", {}});
    EXPECT_EQ(r.rutas, nativas({"/d/solo.txt"}));
}

TEST(GestorEventosLocales, CadaManejadorEntregaLaRutaDeOrigen) {
    Recolector r;
    r.gestor.on_created(EventoArchivo{TipoEventoArchivo::creado, "/d/a", {}, true});
    r.gestor.on_modified(EventoArchivo{TipoEventoArchivo::modificado, "/d/b", {}});
    r.gestor.on_deleted(EventoArchivo{TipoEventoArchivo::borrado, "/d/c", {}});
    EXPECT_EQ(r.rutas, nativas({"/d/a", "/d/b", "/d/c"}));
}

TEST(GestorEventosLocales, ExcepcionDelCallbackSeTraga) {
    int llamadas = 0;
    GestorEventosLocales gestor([&llamadas](const std::string&) {
        ++llamadas;
        throw std::runtime_error("fallo del receptor");
    });
    EXPECT_NO_THROW(gestor._procesar("/d/a.txt"));
    EXPECT_NO_THROW(gestor.on_moved(EventoArchivo{TipoEventoArchivo::movido, "/d/a", "/d/b"}));
    // One call comes from `_procesar` and two from the move, one for each half.
    EXPECT_EQ(llamadas, 3); // the failure of the first half does not lose the second
}
