// The executor's side of the destination guard, given plans made by hand: a deletion is sent
// only for an item strictly inside the folder record's remote root, never for the root itself, a
// folder the run pairs with a local one, the top of the account or an id that is no single
// item's; a Drive replacement likewise never names a paired folder.
#include "core/gestor_cache.h"
#include "core/motor/ejecutor_plan.h"
#include "services/proveedores/gestor_proveedores.h"

#include "fixtures/directorio_temporal.h"
#include "fixtures/nube_memoria.h"

#include <gtest/gtest.h>

using namespace tarvelin;
using namespace tarvelin::prueba;

namespace {

// Drops these notices; the tests judge a run by what reached the provider and by the counts in
// control.
class AvisosCallados : public AvisosEjecucion {
public:
    void aviso_mensaje(const std::string&) override {}
    void aviso_estado(const std::string&) override {}
    void aviso_archivo(const std::string&) override {}
    void aviso_notificacion(const std::string&, bool) override {}
};

// Path ids, as WebDAV and Dropbox have them: the deletions it receives are recorded.
class NubeDeRutas : public ProveedorMemoria {
public:
    bool ids_son_rutas() const override { return true; }
    bool eliminar_elemento(const std::string& id) override {
        // Takes the store's own lock, since the executor may call from a thread other than the
        // test's. Answering true without touching the stored items makes every call that gets here
        // count as a successful deletion.
        std::lock_guard g(almacen.m);
        eliminados.push_back(id);
        return true;
    }
    std::vector<std::string> eliminados;
};

// Tasks for "webdav" reach rutas through the registry, and those for the default provider reach
// drive. Member order matters: cache needs the folder in local, and control keeps hold of avisos,
// so each is declared after what it uses.
class EjecutorGuardia : public ::testing::Test {
protected:
    EjecutorGuardia() { registro.instalar_proveedor("webdav", rutas); }

    EntornoEjecucion entorno() { return {&cache, drive, &registro}; }

    void ejecutar(PlanEjecucion& plan) {
        control.establecer_totales(static_cast<int>(plan.tareas_pendientes.size()));
        EjecutorPlan ejecutor(1, entorno(), nullptr, control);
        // A refused task does not make the run itself fail: ejecutar still returns true and the
        // refusal shows up in the summary's fallidos.
        ASSERT_TRUE(ejecutor.ejecutar(plan));
    }

    DirectorioTemporal local;
    GestorCache cache{local.ruta() / "sync_cache.json", local.ruta() / "sync_folders.json"};
    std::shared_ptr<DriveMemoria> drive = std::make_shared<DriveMemoria>();
    std::shared_ptr<NubeDeRutas> rutas = std::make_shared<NubeDeRutas>();
    GestorProveedores registro;
    AvisosCallados avisos;
    ControlEjecucion control{avisos};
};

TEST_F(EjecutorGuardia, EnDriveSoloSeEnviaALaPapeleraLoQueQuedaDentro) {
    const std::string raiz = drive->almacen.agregar("Destino", "root", true);
    const std::string sub = drive->almacen.agregar("sub", raiz, true);
    const std::string archivo = drive->almacen.agregar("viejo.txt", raiz, false);
    PlanEjecucion plan;
    // sub lies inside the root but is paired with a local folder, so being inside is not enough to
    // let it be deleted.
    plan.carpetas = {{local.ruta().string(), raiz, false},
                     {(local.ruta() / "sub").string(), sub, false}};
    // Seven ids, six of them to be refused: the root, the paired folder, the account's top, two
    // that are no single item's id, and an empty one. The valid file comes last, so it is reached
    // only if the refusals before it do not stop the run.
    for (const std::string& id : {raiz, sub, std::string("root"), std::string(".."),
                                  std::string("a/b"), std::string(), archivo}) {
        plan.tareas_eliminar.push_back({id, "x", PROVEEDOR_POR_DEFECTO, true, raiz});
    }
    ejecutar(plan);
    EXPECT_EQ(drive->almacen.contar("papelera"), 1u) << "only the file inside";
    EXPECT_TRUE(drive->almacen.items.at(archivo).en_papelera);
    EXPECT_FALSE(drive->almacen.items.at(raiz).en_papelera);
    EXPECT_EQ(control.resumen().fallidos, 6);
}

TEST_F(EjecutorGuardia, EnDriveNoSeReemplazaUnaCarpetaEmparejada) {
    const std::string raiz = drive->almacen.agregar("Destino", "root", true);
    const auto ruta = local.escribir("a.txt", "nuevo");
    PlanEjecucion plan;
    plan.carpetas = {{local.ruta().string(), raiz, false}};
    // The root's id stands both for the destination folder and for the item to replace. Refusing
    // must not fall back to creating a new file, so both counters stay at 0 and the task counts as
    // failed.
    plan.tareas_pendientes.agregar(
        {ruta.string(), "a.txt", raiz, raiz, 5, 100.0, "v", false, PROVEEDOR_POR_DEFECTO});
    ejecutar(plan);
    EXPECT_EQ(drive->almacen.contar("actualizar"), 0u);
    EXPECT_EQ(drive->almacen.contar("crear"), 0u);
    EXPECT_EQ(control.resumen().fallidos, 1);
}

TEST_F(EjecutorGuardia, ConRutasSoloLoEstrictamenteDentroDeLaRaiz) {
    PlanEjecucion plan;
    plan.carpetas = {{local.ruta().string(), "Destino", false},
                     {(local.ruta() / "sub").string(), "Destino/sub", false}};
    // Comparing the start of the text would not do: "Destino2/a.txt" begins like the root, and
    // "Destino/../Otra/a.txt" begins inside it but leads out. "Destino/./a.txt" is refused for its
    // dot segment although it would resolve inside. "Destino/sub" is paired and refused, yet
    // "Destino/sub/b.txt" below it may go.
    for (const std::string& id : {"Destino", "Destino/", "Destino/..", "Destino/../Otra/a.txt",
                                  "Otra/a.txt", "Destino2/a.txt", "Destino/sub", "Destino/./a.txt",
                                  "Destino/a.txt", "Destino/sub/b.txt"}) {
        plan.tareas_eliminar.push_back({id, "x", "webdav", true, "Destino"});
    }
    ejecutar(plan);
    EXPECT_EQ(rutas->eliminados, (std::vector<std::string>{"Destino/a.txt", "Destino/sub/b.txt"}));
}

} // namespace
