#include "core/aplicacion/cuentas_conectadas.h"
#include "services/http/interrupcion_hilo.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/proveedor_no_disponible.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

using namespace tarvelin;

namespace {

// A provider whose sign-in and profile the test sets; its profile query can be held back.
class ProveedorPerfil : public ProveedorNoDisponible {
public:
    using ProveedorNoDisponible::ProveedorNoDisponible;
    bool esta_autenticado() override { return autenticado; }
    Json obtener_perfil_usuario(bool = false) override {
        ++en_curso;
        // Held back as a server that does not answer; a cut request ends it, as the HTTP
        // client's does.
        while (retener.load() && !http::hilo_detenido()) {
            QThread::msleep(5);
        }
        ++consultas;
        --en_curso;
        std::lock_guard g(m);
        return perfil;
    }
    void poner_perfil(Json p) {
        std::lock_guard g(m);
        perfil = std::move(p);
    }

    std::atomic<bool> autenticado{false};
    std::atomic<bool> retener{false};
    std::atomic<int> consultas{0};
    std::atomic<int> en_curso{0};
    std::mutex m;
    Json perfil = Json::object();
};

int argc_ = 1;
char nombre_[] = "test";
char* argv_[] = {nombre_, nullptr};

struct Entorno {
    Entorno() {
        // One for the process: a detached fetch may still post to it after a test ends.
        static QCoreApplication app(argc_, argv_);
        for (auto id : IDS_PROVEEDORES) {
            auto p = std::make_shared<ProveedorPerfil>(id);
            proveedores[std::string(id)] = p;
            gestor.instalar_proveedor(id, p);
        }
    }
    ProveedorPerfil& operator[](const std::string& id) { return *proveedores[id]; }
    // Runs queued calls until `hecho` or a generous limit (a hung fetch fails, it does not hang).
    template <typename F> void procesar_hasta(F hecho) {
        QElapsedTimer t;
        t.start();
        while (!hecho() && t.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    GestorProveedores gestor;
    std::map<std::string, std::shared_ptr<ProveedorPerfil>> proveedores;
};

} // namespace

TEST(CuentasConectadas, PublicaLasCuentasConectadasConSusPerfiles) {
    Entorno e;
    e["dropbox"].autenticado = true;
    e["dropbox"].poner_perfil(
        {{"correo", "ana@example.com"}, {"uso_bytes", 5}, {"limite_bytes", 100}});
    e["google_drive"].autenticado = true;
    e["google_drive"].poner_perfil({{"nombre", "Ana"}, {"limite_bytes", nullptr}});
    std::vector<EstadoCuentas> publicados;
    CuentasConectadas cuentas(
        e.gestor, [] { return false; }, [&](const EstadoCuentas& s) { publicados.push_back(s); });
    cuentas.actualizar();
    // At once, without profiles yet: no network request on this thread.
    ASSERT_EQ(publicados.size(), 1u);
    ASSERT_EQ(publicados[0].cuentas.size(), 2u);
    EXPECT_EQ(publicados[0].cuentas[1]["correo"], "");
    e.procesar_hasta([&] { return publicados.size() == 2; });
    ASSERT_EQ(publicados.size(), 2u);
    const auto& google = publicados[1].cuentas[0];
    const auto& dropbox = publicados[1].cuentas[1];
    EXPECT_EQ(google["id"], "google_drive");
    EXPECT_EQ(google["correo"], "Ana");
    EXPECT_TRUE(google["limite_bytes"].is_null()); // a Google account without a limit
    EXPECT_EQ(dropbox["correo"], "ana@example.com");
    EXPECT_EQ(dropbox["uso_bytes"], 5);
    EXPECT_EQ(dropbox["limite_bytes"], 100);
    EXPECT_TRUE(cuentas.conectado());

    // Signed out: gone from the state, and its profile is forgotten for the next sign-in.
    e["dropbox"].autenticado = false;
    e["google_drive"].autenticado = false;
    cuentas.establecer_refresco(false);
    cuentas.actualizar();
    EXPECT_FALSE(publicados.back().conectado);
    EXPECT_TRUE(publicados.back().cuentas.empty());
    e["dropbox"].autenticado = true;
    cuentas.actualizar();
    EXPECT_EQ(publicados.back().cuentas.at(0)["correo"], "");
}

TEST(CuentasConectadas, LaDireccionDeGoogleSaleDelPerfilGuardado) {
    Entorno e;
    e["google_drive"].autenticado = true;
    std::vector<EstadoCuentas> publicados;
    bool google = true;
    CuentasConectadas cuentas(
        e.gestor, [&] { return google; }, [&](const EstadoCuentas& s) { publicados.push_back(s); });
    cuentas.establecer_refresco(false);
    cuentas.establecer_perfil_google({{"correo", "guardado@example.com"}});
    cuentas.actualizar();
    EXPECT_EQ(publicados.back().cuentas.at(0)["correo"], "guardado@example.com");
    EXPECT_EQ(publicados.back().perfil["correo"], "guardado@example.com");

    // The Google service's sign-in counts even before the registry lists an account.
    e["google_drive"].autenticado = false;
    cuentas.actualizar();
    EXPECT_TRUE(publicados.back().conectado);
    google = false;
    cuentas.actualizar();
    EXPECT_FALSE(publicados.back().conectado);
}

TEST(CuentasConectadas, UnaRespuestaParaUnObjetoDestruidoNoLlega) {
    Entorno e;
    e["onedrive"].autenticado = true;
    e["onedrive"].poner_perfil({{"correo", "viejo@example.com"}});
    int publicados = 0;
    auto cuentas = std::make_unique<CuentasConectadas>(
        e.gestor, [] { return false; }, [&](const EstadoCuentas&) { ++publicados; });
    bool primero = false;
    cuentas->refrescar_en_segundo_plano(false, [&] { primero = true; });
    e.procesar_hasta([&] { return primero; });
    EXPECT_EQ(publicados, 1);

    // Destroyed while a fetch still waits for a server that does not answer: the request is
    // cut, its thread has ended when the destruction returns, and the answer never arrives.
    e["onedrive"].retener = true;
    bool llamado = false;
    cuentas->refrescar_en_segundo_plano(false, [&] { llamado = true; });
    e.procesar_hasta([&] { return e["onedrive"].en_curso.load() == 1; });
    ASSERT_EQ(e["onedrive"].en_curso.load(), 1);
    cuentas.reset();
    EXPECT_EQ(e["onedrive"].en_curso.load(), 0);
    e["onedrive"].retener = false;
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_FALSE(llamado);
    EXPECT_EQ(publicados, 1);
}
