// The two halves of a run on their own, without a run thread: the planner turns a local tree and
// a remote state into a plan (a table of cases over both paths of the scan), and the executor
// carries out a plan made by hand.
#include "core/gestor_cache.h"
#include "core/motor/ejecutor_plan.h"
#include "core/motor/planificador.h"
#include "plataforma/sistema.h"
#include "services/proveedores/gestor_proveedores.h"

#include "fixtures/directorio_temporal.h"
#include "fixtures/nube_memoria.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

using namespace tarvelin;
using namespace tarvelin::prueba;

namespace {

// Keeps what a run reported.
class AvisosGrabados : public AvisosEjecucion {
public:
    void aviso_mensaje(const std::string& linea) override {
        std::lock_guard g(m);
        mensajes.push_back(linea);
    }
    void aviso_estado(const std::string& texto) override {
        std::lock_guard g(m);
        estados.push_back(texto);
    }
    void aviso_archivo(const std::string& linea) override {
        std::lock_guard g(m);
        archivos.push_back(linea);
    }
    // The flag that comes with the text is not kept, so these tests cannot tell one kind of notice
    // from another.
    void aviso_notificacion(const std::string& texto, bool) override {
        std::lock_guard g(m);
        notificaciones.push_back(texto);
    }

    // Guards the four lists while a run reports, since planner and executor can both be given
    // several threads. The tests read the lists without it, which is sound only once the call that
    // reports has returned.
    std::mutex m;
    std::vector<std::string> mensajes;
    std::vector<std::string> estados;
    std::vector<std::string> archivos;
    std::vector<std::string> notificaciones;
};

// Hashes through a temporary file with the same function used for local files, so a remote item
// given the same content gets a matching checksum. A failed hash becomes an empty string.
std::string md5_de(const std::string& contenido) {
    DirectorioTemporal d;
    return calcular_md5_local(d.escribir("x", contenido).string()).value_or("");
}

// One row: a local tree and a remote tree under the record's remote folder, then the plan.
// Local files are "path=content"; remote items "path=content" for files, "path/" for folders.
// Uploads are local paths, with " ~" when they replace a known remote file; deletions are
// names, with " (duplicado)" when they are not mirror deletions.
struct CasoPlan {
    const char* nombre;
    bool google;
    // In mirror mode a remote file with no local counterpart is planned for deletion. Duplicates
    // are removed with or without it.
    bool espejo;
    std::vector<std::string> locales;
    std::vector<std::string> remotos;
    std::vector<std::string> subidas;
    std::vector<std::string> eliminaciones;
    std::vector<std::string> creadas;
    // True when the guard holds the mirror deletions back; `eliminaciones` is then empty although
    // orphans exist. The default lets the other rows leave it out.
    bool retenidas = false;
};

// GoogleTest finds this overload by argument type and shows the row's name in a failure, in place
// of a dump of the object's bytes.
void PrintTo(const CasoPlan& c, std::ostream* os) {
    *os << c.nombre;
}

// `subidas` has to be written in sorted order, because the test sorts what it gets; the other two
// lists are compared in the plan's own order. The two paths differ on equal content: the Google
// rows compare it with the remote file and send nothing, while the provider rows start with no
// cache entry and send it again, as "a.txt ~". In the guard rows two of the three remote files are
// orphans and none is deleted; with one orphan the deletion goes ahead. The duplicate row checks
// the name alone, so it does not tell which copy goes.
const CasoPlan CASOS[] = {
    {"google_primera",
     true,
     false,
     {"a.txt=uno", "sub/b.txt=dos"},
     {},
     {"a.txt", "sub/b.txt"},
     {},
     {"sub"}},
    {"google_contenido_igual_no_sube", true, false, {"a.txt=uno"}, {"a.txt=uno"}, {}, {}, {}},
    {"google_contenido_distinto_reemplaza",
     true,
     false,
     {"a.txt=uno"},
     {"a.txt=otro"},
     {"a.txt ~"},
     {},
     {}},
    {"google_carpeta_existente_no_se_crea",
     true,
     false,
     {"sub/b.txt=dos"},
     {"sub/"},
     {"sub/b.txt"},
     {},
     {}},
    {"google_duplicado_en_todo_modo",
     true,
     false,
     {"a.txt=uno"},
     {"a.txt=uno", "a.txt=viejo"},
     {},
     {"a.txt (duplicado)"},
     {}},
    {"google_sin_espejo_no_borra",
     true,
     false,
     {"a.txt=1", "b.txt=2", "c.txt=3"},
     {"a.txt=1", "z.txt=9"},
     {"b.txt", "c.txt"},
     {},
     {}},
    {"google_espejo_borra_huerfano",
     true,
     true,
     {"a.txt=1", "b.txt=2", "c.txt=3"},
     {"a.txt=1", "z.txt=9"},
     {"b.txt", "c.txt"},
     {"z.txt"},
     {}},
    {"google_espejo_respeta_carpeta_ajena",
     true,
     true,
     {"a.txt=1"},
     {"a.txt=1", "ajena/"},
     {},
     {},
     {}},
    {"google_guardia_retiene",
     true,
     true,
     {"a.txt=1"},
     {"a.txt=1", "x.txt=2", "y.txt=3"},
     {},
     {},
     {},
     true},
    {"proveedor_primera",
     false,
     false,
     {"a.txt=uno", "sub/b.txt=dos"},
     {},
     {"a.txt", "sub/b.txt"},
     {},
     {"sub"}},
    {"proveedor_sin_cache_sube",
     false,
     false,
     {"a.txt=uno"},
     {"a.txt=uno", "sub/"},
     {"a.txt ~"},
     {},
     {}},
    {"proveedor_espejo_borra_huerfano",
     false,
     true,
     {"a.txt=1", "b.txt=2"},
     {"a.txt=1", "b.txt=2", "z.txt=9"},
     {"a.txt ~", "b.txt ~"},
     {"z.txt"},
     {}},
    {"proveedor_guardia_retiene",
     false,
     true,
     {"a.txt=1"},
     {"a.txt=1", "x.txt=2", "y.txt=3"},
     {"a.txt ~"},
     {},
     {},
     true},
};

// Shared by the table test and the TEST_F cases below. The latter run without a parameter, so they
// must not call GetParam.
class Planificador : public ::testing::TestWithParam<CasoPlan> {
protected:
    // Registers the in-memory cloud under the provider name that the non-Google records and tasks
    // carry. The Google side is not registered here: it reaches the planner through entorno() and
    // the client built from `drive`.
    Planificador() { registro.instalar_proveedor("webdav", nube); }

    AlmacenMemoria& almacen(bool google) { return google ? drive->almacen : nube->almacen; }

    // The record's remote folder, made in the chosen cloud with `remotos` inside.
    CarpetaSincronizada preparar(const CasoPlan& caso) {
        for (const auto& l : caso.locales) {
            // Splits at the first equals sign, so the content may contain more of them but a path
            // may not.
            const auto igual = l.find('=');
            local.escribir(l.substr(0, igual), l.substr(igual + 1));
        }
        AlmacenMemoria& a = almacen(caso.google);
        const std::string raiz = a.agregar("Destino", "root", true);
        for (const auto& r : caso.remotos) {
            // A trailing slash marks a folder. An empty string in the table would break this,
            // since back() needs at least one character.
            if (r.back() == '/') {
                // The parent is the root folder whatever the text says, so the table can describe
                // only items directly under it; a remote "sub/b.txt" would become one item with a
                // slash in its name.
                a.agregar(r.substr(0, r.size() - 1), raiz, true);
                continue;
            }
            const auto igual = r.find('=');
            const auto contenido = r.substr(igual + 1);
            // Checksum and size come from the content in the row, so a remote file matches a local
            // one exactly when the table gives both the same text.
            a.agregar(r.substr(0, igual), raiz, false, md5_de(contenido),
                      static_cast<std::int64_t>(contenido.size()));
        }
        CarpetaSincronizada c;
        c.ruta_local = local.ruta().string();
        c.nombre_drive = "Destino";
        // The record points at the remote folder by the id just created, so the scan starts from a
        // folder that exists and has no need to create its own root.
        c.id_drive = raiz;
        c.proveedor = caso.google ? "google_drive" : "webdav";
        return c;
    }

    // Replaces the fixture's records with this single one and plans over it. Without `especificos`
    // the whole tree is scanned; with a list the run is a targeted one over those paths.
    PlanEjecucion planificar(const CarpetaSincronizada& carpeta, bool espejo,
                             std::optional<std::vector<std::string>> especificos = {}) {
        carpetas = {carpeta};
        OpcionesPlan opciones;
        opciones.modo_espejo = espejo;
        PlanificadorEjecucion p(carpetas, filtro, opciones, entorno(), control);
        auto cliente = drive->construir_cliente();
        return p.planificar(cliente.get(), especificos);
    }

    // Hands out the fixture's own cache and registry, so what a planner or executor writes there
    // is what the test reads back afterwards.
    EntornoEjecucion entorno() { return {&cache, drive, &registro}; }

    // Gives forward slashes on every platform, which is how the table writes its paths.
    std::string relativa(const std::string& ruta) const {
        return std::filesystem::path(ruta).lexically_relative(local.ruta()).generic_string();
    }

    DirectorioTemporal local;
    // Kept apart from `local`, so the cache's own files never show up in the tree being scanned.
    DirectorioTemporal datos;
    // Needs `datos` declared before it, since members are built in that order. They are destroyed
    // in reverse, so the cache goes while its directory still exists.
    GestorCache cache{datos / "sync_cache.json", datos / "sync_folders.json"};
    GestorProveedores registro;
    std::shared_ptr<ProveedorMemoria> nube = std::make_shared<ProveedorMemoria>();
    std::shared_ptr<DriveMemoria> drive = std::make_shared<DriveMemoria>();
    std::vector<CarpetaSincronizada> carpetas;
    // No file in these tests ends in .tmp, so the filter is in place but excludes nothing.
    FiltroExclusiones filtro{separar_exclusiones("*.tmp")};
    AvisosGrabados avisos;
    // Built on `avisos`, which must therefore stay declared above it.
    ControlEjecucion control{avisos};
};

} // namespace

TEST_P(Planificador, DecideSubidasEliminacionesYCarpetas) {
    const CasoPlan& caso = GetParam();
    const auto carpeta = preparar(caso);
    // Taken before planning so that the later comparison covers the planner's own calls alone.
    const auto llamadas_subida = almacen(caso.google).contar("subir_archivo");
    PlanEjecucion plan = planificar(carpeta, caso.espejo);

    std::vector<std::string> subidas;
    for (std::size_t i = 0; i < plan.tareas_pendientes.size(); ++i) {
        const TareaSubida t = plan.tareas_pendientes.tarea(i);
        // A remote id on the task means the upload replaces that file; without one it creates a
        // new file.
        subidas.push_back(relativa(t.ruta_local) + (t.id_remoto ? " ~" : ""));
        EXPECT_EQ(t.proveedor, carpeta.proveedor);
    }
    std::vector<std::string> eliminaciones;
    for (const auto& e : plan.tareas_eliminar) {
        eliminaciones.push_back(e.nombre + (e.espejo ? "" : " (duplicado)"));
        EXPECT_EQ(e.proveedor, carpeta.proveedor);
    }
    std::vector<std::string> creadas;
    for (const auto& c : plan.carpetas) {
        if (c.creada) {
            creadas.push_back(relativa(c.ruta_local));
        }
        EXPECT_EQ(cache.obtener_id_carpeta(c.ruta_local), c.id_remoto)
            << "the folder map holds what the plan says";
    }
    // The order of uploads is no part of this check, so it is removed before comparing.
    std::sort(subidas.begin(), subidas.end());
    EXPECT_EQ(subidas, caso.subidas);
    EXPECT_EQ(eliminaciones, caso.eliminaciones);
    EXPECT_EQ(creadas, caso.creadas);
    EXPECT_EQ(!plan.motivo_retencion.empty(), caso.retenidas) << plan.motivo_retencion;
    // Holding back the deletions counts as one failure however many files it covers: the guard
    // rows have two orphans and still give 1.
    EXPECT_EQ(plan.contados.fallidos, caso.retenidas ? 1 : 0) << "the guard's warning";
    EXPECT_FALSE(plan.quirurgica);
    EXPECT_EQ(almacen(caso.google).contar("subir_archivo"), llamadas_subida)
        << "planning transfers nothing";
    EXPECT_EQ(drive->almacen.contar("crear"), 0u);
    // The counts cannot be negative, so a sum of zero means that neither cloud was asked to remove
    // anything.
    EXPECT_EQ(drive->almacen.contar("papelera") + nube->almacen.contar("eliminar_elemento"), 0u);
}

// The row names become part of the test names, so each must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Casos, Planificador, ::testing::ValuesIn(CASOS),
                         [](const auto& info) { return std::string(info.param.nombre); });

// A targeted run's plan: the changed file only, marked for a look-up in the cloud, and in mirror
// mode a vanished file the cache knows as a deletion of its provider.
TEST_F(Planificador, QuirurgicoSoloLoCambiado) {
    // Only the local files matter here. The expected lists stay empty because this test checks the
    // plan directly and never compares them.
    CasoPlan caso{"quirurgico", false, true, {"a.txt=1", "sub/b.txt=2"}, {}, {}, {}, {}};
    const auto carpeta = preparar(caso);
    const auto a = (local / "a.txt").string();
    const auto b = (local / "sub" / "b.txt").string();
    // The cache entry is the only place that links the vanished file to a remote id; the in-memory
    // cloud holds no such item. The id-a in the planned deletion can therefore have come only from
    // here.
    cache.actualizar_archivo(a, EntradaCache{1.0, 1, std::string("id-a"), std::nullopt});
    // Removed after the tree was prepared, so the path is still named in the targeted list but is
    // no longer on disk.
    std::filesystem::remove(a);

    PlanEjecucion plan = planificar(carpeta, true, std::vector<std::string>{a, b});
    EXPECT_TRUE(plan.quirurgica);
    ASSERT_EQ(plan.tareas_pendientes.size(), 1u);
    const TareaSubida t = plan.tareas_pendientes.tarea(0);
    EXPECT_EQ(t.ruta_local, b);
    EXPECT_TRUE(t.verificar_en_nube);
    EXPECT_EQ(t.ruta_visual, "[Tiempo Real] / b.txt");
    ASSERT_EQ(plan.tareas_eliminar.size(), 1u);
    // The fields are the remote id, the name, the provider and the mirror mark, the last being
    // what sets this apart from the removal of a duplicate.
    EXPECT_EQ(plan.tareas_eliminar[0], (EntradaEliminacion{"id-a", "a.txt", "webdav", true}));
    EXPECT_FALSE(cache.obtener_archivo(a)) << "forgotten when the deletion is planned";
    ASSERT_FALSE(plan.carpetas.empty());
    EXPECT_EQ(plan.carpetas.back().ruta_local, (local / "sub").string());
    EXPECT_TRUE(nube->almacen.por_ruta("Destino/sub")) << "the parent chain is made at once";
}

// Listings read ahead on several threads, down a tree wide at the top: every folder the scan
// enters is listed exactly once, a remote folder with no local one is not listed at all, and
// the plan is the one a single thread makes.
TEST_F(Planificador, ListadosAdelantadosUnaVezPorCarpeta) {
    for (const bool google : {true, false}) {
        SCOPED_TRACE(google ? "google" : "proveedor");
        DirectorioTemporal arbol;
        AlmacenMemoria& a = almacen(google);
        const std::string raiz = a.agregar("Arbol" + std::to_string(google), "root", true);
        // Starts at 1 for the root itself. The loops add 12 folders, then 12 * 3 = 36 and 36 * 2 =
        // 72, so 121 listings are expected. The 12 remote-only folders are left out; a scan that
        // entered them would reach 133.
        std::size_t listadas = 1;
        for (int i = 0; i < 12; ++i) {
            const std::string d = "d" + std::to_string(i);
            const std::string id_d = a.agregar(d, raiz, true);
            a.agregar("ajena", id_d, true); // only remote: never entered
            ++listadas;
            for (int j = 0; j < 3; ++j) {
                const std::string e = "e" + std::to_string(j);
                const std::string id_e = a.agregar(e, id_d, true);
                ++listadas;
                for (int k = 0; k < 2; ++k) {
                    const std::string f = "f" + std::to_string(k);
                    const std::string id_f = a.agregar(f, id_e, true);
                    ++listadas;
                    arbol.escribir(d + "/" + e + "/" + f + "/x.txt", "uno");
                    // Same content and size as the local file. By the table's rules the Google
                    // pass then has nothing to upload, while the provider pass, with no cache
                    // entry, uploads each file again.
                    a.agregar("x.txt", id_f, false, md5_de("uno"), 3);
                }
            }
        }
        CarpetaSincronizada c;
        c.ruta_local = arbol.ruta().string();
        c.nombre_drive = "Arbol";
        c.id_drive = raiz;
        c.proveedor = google ? "google_drive" : "webdav";
        carpetas = {c};
        const char* listado = google ? "listar" : "listar_archivos_y_carpetas";
        std::vector<std::vector<std::string>> subidas;
        // Five threads first, then one, over the same cache and the same remote tree, so the
        // second pass has to list every folder again even though the first already did.
        for (const int hilos : {5, 1}) {
            OpcionesPlan opciones;
            opciones.hilos_listado = hilos;
            // The store's counter keeps growing across passes, so each pass is measured by the
            // difference.
            const std::size_t antes = a.contar(listado);
            PlanificadorEjecucion p(carpetas, filtro, opciones, entorno(), control);
            auto cliente = drive->construir_cliente();
            PlanEjecucion plan = p.planificar(cliente.get(), std::nullopt);
            EXPECT_EQ(a.contar(listado) - antes, listadas) << hilos << " threads";
            subidas.emplace_back();
            for (std::size_t i = 0; i < plan.tareas_pendientes.size(); ++i) {
                subidas.back().push_back(plan.tareas_pendientes.tarea(i).ruta_local);
            }
        }
        // The lists are not sorted first: reading ahead on several threads must leave even the
        // order of the uploads unchanged.
        EXPECT_EQ(subidas[0], subidas[1]);
    }
}

// The executor given a plan made by hand: deletions first, then uploads; each outcome counted
// by its kind, the cache written for what was sent, and the plan given back empty.
TEST_F(Planificador, EjecutorCumpleUnPlanHecho) {
    const std::string raiz = nube->almacen.agregar("Destino", "root", true);
    const std::string viejo = nube->almacen.agregar("viejo.txt", raiz, false);
    const auto nuevo = local.escribir("nuevo.txt", "nuevo");
    // Never written to disk, so its upload is bound to fail and gives the test one failure beside
    // one success.
    const auto perdido = (local / "perdido.txt").string();
    // The file as the plan saw it: an upload is checked against it afterwards.
    const auto estado = plataforma::estado_archivo(nuevo);
    // Both the state and its change time are optional; the lines below dereference the state and
    // compare the change time, so the test stops here without them.
    ASSERT_TRUE(estado && estado->ctime);

    PlanEjecucion plan;
    plan.tareas_eliminar.push_back({viejo, "viejo.txt", "webdav", true});
    // The size 5 is the length of "nuevo", and both times come from the file itself. The change
    // time goes in as a separate argument, and the cache check further down looks for it.
    plan.tareas_pendientes.agregar({nuevo.string(), "nuevo.txt", raiz, std::nullopt, 5,
                                    estado->mtime, "[WebDAV] / nuevo.txt", false, "webdav"},
                                   estado->ctime);
    plan.tareas_pendientes.agregar(
        {perdido, "perdido.txt", raiz, std::nullopt, 3, 100.0, "p", false, "webdav"});
    control.establecer_totales(2);

    EjecutorPlan ejecutor(1, entorno(), nullptr, control);
    // Returns true although one upload fails: a failed file does not end the run as refused, which
    // is what false stands for in the refused-account test.
    ASSERT_TRUE(ejecutor.ejecutar(plan));

    EXPECT_TRUE(plan.vacio());
    EXPECT_FALSE(nube->almacen.buscar(raiz, "viejo.txt"));
    EXPECT_TRUE(nube->almacen.buscar(raiz, "nuevo.txt"));
    // One upload, one deletion and one failure. The finishing notice adds up all three and says 3,
    // while procesados() leaves out the failure and stays at 2.
    EXPECT_EQ(control.resumen(), (ResumenEjecucion{1, 1, 1, 0}));
    auto entrada = cache.obtener_archivo(nuevo.string());
    ASSERT_TRUE(entrada);
    EXPECT_EQ(entrada->ctime, estado->ctime) << "the change time the upload was decided with";
    // The exact order shows the deletion done before the upload, and the missing third line shows
    // that a failed upload is not reported as a file.
    EXPECT_EQ(avisos.archivos,
              (std::vector<std::string>{"[Limpieza] Eliminado en la nube: viejo.txt",
                                        "[WebDAV] / nuevo.txt"}));
    EXPECT_EQ(avisos.notificaciones,
              std::vector<std::string>{"Sincronización finalizada: 3 elementos procesados."});
    EXPECT_EQ(avisos.estados.back(), "Sincronización interrumpida por error.");
    EXPECT_EQ(control.procesados(), 2) << "a failed upload is not counted as processed";
}

TEST_F(Planificador, EjecutorDetenidoNoTransfiere) {
    const std::string raiz = nube->almacen.agregar("Destino", "root", true);
    const auto nuevo = local.escribir("nuevo.txt", "nuevo");
    PlanEjecucion plan;
    plan.tareas_pendientes.agregar(
        {nuevo.string(), "nuevo.txt", raiz, std::nullopt, 5, 100.0, "v", false, "webdav"});
    plan.quirurgica = true;
    // Stopped before the executor starts, so the pending task must be dropped before any transfer
    // and not merely cut short.
    control.detener_sincronizacion();

    EjecutorPlan ejecutor(2, entorno(), nullptr, control);
    // A stop is not a refusal, so the result is still true; what tells the two apart from a normal
    // end is the last state text and the missing notice.
    EXPECT_TRUE(ejecutor.ejecutar(plan));
    EXPECT_EQ(nube->almacen.contar("subir_archivo"), 0u);
    EXPECT_EQ(avisos.estados.back(), "Sincronización interrumpida");
    EXPECT_TRUE(avisos.notificaciones.empty());
}

// A refused account ends the executor's part without the finishing notice, for the run to end
// as refused.
TEST_F(Planificador, EjecutorRechazoDeCuenta) {
    // Fails the way a provider reports it: the kind of failure is noted on the side, while the
    // returned object is just empty. The executor has to read that note to tell a refused account
    // from an ordinary failed upload.
    class Rechaza : public ProveedorMemoria {
    public:
        Json subir_archivo(const std::filesystem::path&, const std::string&, const std::string&,
                           const std::optional<std::string>& = {}, std::int64_t = 0) override {
            anotar_fallo_proveedor(TipoFallo::autenticacion, "HTTP 401");
            return Json::object();
        }
    };
    auto rechaza = std::make_shared<Rechaza>();
    // Takes the place of the provider the constructor installed under the same name, so the task's
    // "webdav" now leads to the refusing one.
    registro.instalar_proveedor("webdav", rechaza);
    const auto nuevo = local.escribir("nuevo.txt", "nuevo");
    PlanEjecucion plan;
    plan.tareas_pendientes.agregar(
        {nuevo.string(), "nuevo.txt", "root", std::nullopt, 5, 100.0, "v", false, "webdav"});
    EjecutorPlan ejecutor(1, entorno(), nullptr, control);
    EXPECT_FALSE(ejecutor.ejecutar(plan));
    EXPECT_TRUE(control.rechazada());
    EXPECT_TRUE(avisos.notificaciones.empty());
    // The refused file is still counted as failed, even though the run ends early and without a
    // notice.
    EXPECT_EQ(control.resumen().fallidos, 1);
}
