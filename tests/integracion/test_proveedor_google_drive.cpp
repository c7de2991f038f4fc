// Google Drive behind the provider interface, against the emulator. What every cloud shares
// (threads, renewal, names, retries) is in test_conformidad_nubes.cpp.
#include "integracion/entorno_google.h"

#include "core/explorador/hilos_nube.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/google/proveedor_google_drive.h"

#include <QCoreApplication>

#include <optional>

using namespace tarvelin;
using Json = nlohmann::ordered_json;

namespace {

// The tests that need a session store a token themselves; without that the provider starts signed
// out. The emulator and the temporary folder come from the base fixture.
class ProveedorGoogle : public prueba::EntornoGoogle {
protected:
    void SetUp() override {
        servicio_ = crear_servicio();
        // Keeps the wait for the browser short, since the test without credentials calls
        // autenticar() and expects it to return false.
        servicio_->establecer_espera_navegador(std::chrono::milliseconds(300));
        proveedor_ = std::make_shared<ProveedorGoogleDrive>(servicio_);
    }

    std::shared_ptr<google::ServicioGoogleDrive> servicio_;
    std::shared_ptr<ProveedorGoogleDrive> proveedor_;
};

} // namespace

TEST_F(ProveedorGoogle, DosPerfilesSeguidosUnaSolaConsulta) {
    // The provider was already built in SetUp, so this relies on the stored token being picked up
    // on use, not only at construction.
    guardar_token(credenciales());
    emulador_.control("POST", "/_control/google/cuenta",
                      {{"displayName", "Ana"}, {"emailAddress", "ana@example.com"}});
    // Empties the request log, so the counts below start from zero.
    emulador_.borrar_peticiones();

    auto primero = proveedor_->obtener_perfil_usuario();
    auto segundo = proveedor_->obtener_perfil_usuario();
    EXPECT_EQ(primero, segundo);
    EXPECT_EQ(peticiones("GET", "/drive/v3/about").size(), 1u);
    EXPECT_EQ(primero["correo"], "ana@example.com");
    EXPECT_EQ(primero["autenticado"], true);
    // contains() is needed here: on a non-const JSON object, [] would insert a missing key as null
    // instead of reporting it.
    for (const char* clave : {"nombre", "correo", "uso_bytes", "limite_bytes", "autenticado"}) {
        EXPECT_TRUE(primero.contains(clave)) << clave;
    }

    // Passing true bypasses the cached profile. The log was not cleared in between, so the total
    // goes from 1 to 2.
    proveedor_->obtener_perfil_usuario(true);
    EXPECT_EQ(peticiones("GET", "/drive/v3/about").size(), 2u);
}

TEST_F(ProveedorGoogle, SinCredencialesTodoDevuelveSuFormaVacia) {
    EXPECT_FALSE(proveedor_->esta_autenticado());
    // The file really exists, so the refusal is about the missing session and not about the path.
    auto subida = proveedor_->subir_archivo(dir_.escribir("a.txt", "a"), "a.txt", "root");
    EXPECT_EQ(subida["exito"], false);
    EXPECT_EQ(subida["error"], "No autenticado");
    EXPECT_FALSE(subida.contains("id"));
    EXPECT_TRUE(proveedor_->listar_archivos_y_carpetas().empty());
    EXPECT_TRUE(proveedor_->listar_carpetas().empty());
    EXPECT_TRUE(proveedor_->crear_carpeta("X").empty());
    EXPECT_FALSE(proveedor_->eliminar_elemento("abc"));
    EXPECT_FALSE(proveedor_->autenticar());

    auto perfil = proveedor_->obtener_perfil_usuario();
    EXPECT_EQ(perfil["nombre"], "Usuario Google Drive");
    EXPECT_EQ(perfil["limite_bytes"], 0);
    EXPECT_EQ(perfil["autenticado"], false);
}

TEST_F(ProveedorGoogle, CrearCarpetaDevuelveUnIdUsableComoPadre) {
    guardar_token(credenciales());
    auto creada = proveedor_->crear_carpeta("Fotos 2024");
    // The id is chosen by the server, so it is compared with itself. The comparison still pins the
    // name, the type and the absence of further fields.
    EXPECT_EQ(creada, (Json{{"id", creada["id"]},
                            {"name", "Fotos 2024"},
                            {"mimeType", "application/vnd.google-apps.folder"}}));
    const auto id = creada["id"].get<std::string>();
    ASSERT_FALSE(id.empty());

    auto hija = proveedor_->crear_carpeta("Verano", id);
    // The parent now holds one folder and one file: listar_carpetas must give 1 entry and
    // listar_archivos_y_carpetas 2.
    proveedor_->subir_archivo(dir_.escribir("nota.txt", "hola"), "nota.txt", id);
    auto carpetas = proveedor_->listar_carpetas(id);
    ASSERT_EQ(carpetas.size(), 1u);
    EXPECT_EQ(carpetas[0]["id"], hija["id"]);
    EXPECT_EQ(proveedor_->listar_archivos_y_carpetas(id).size(), 2u);

    // Five failures are queued so that a repeated request would fail as well. The caller gets an
    // empty JSON value, not an exception.
    emulador_.inyectar_fallo("POST", "/drive/v3/files", 500, 5);
    EXPECT_TRUE(proveedor_->crear_carpeta("Falla", id).empty());
}

TEST_F(ProveedorGoogle, SubirDescargarYEliminar) {
    guardar_token(credenciales());
    auto ruta = dir_.escribir("hola.txt", "hola mundo");
    // The last argument is the file size: "hola mundo" is 10 bytes.
    auto r = proveedor_->subir_archivo(ruta, "hola.txt", "root", std::nullopt, 10);
    EXPECT_EQ(r["exito"], true);
    EXPECT_EQ(r["name"], "hola.txt");
    EXPECT_EQ(r["md5Checksum"], md5_local(ruta));
    const auto id = r["id"].get<std::string>();
    // Nothing here creates "bajada", so the download has to make the destination's parent folder.
    const auto copia = dir_ / "bajada" / "hola.txt";
    EXPECT_TRUE(proveedor_->descargar_archivo(id, copia));
    EXPECT_EQ(prueba::DirectorioTemporal::leer(copia), "hola mundo");

    EXPECT_TRUE(proveedor_->eliminar_elemento(id));
    EXPECT_TRUE(archivo_remoto(id).is_null()) << "deleted for good, not trashed";
}

TEST_F(ProveedorGoogle, CerrarSesionOlvidaClientesYPerfil) {
    guardar_token(credenciales());
    emulador_.control("POST", "/_control/google/cuenta", {{"emailAddress", "ana@example.com"}});
    // Fills the profile cache before the sign-out. The later call does not force a refresh, so a
    // surviving cache would still show this address.
    EXPECT_EQ(proveedor_->obtener_perfil_usuario()["correo"], "ana@example.com");
    proveedor_->listar_archivos_y_carpetas(); // this thread now has a cached client

    EXPECT_TRUE(proveedor_->cerrar_sesion());
    EXPECT_FALSE(proveedor_->esta_autenticado());
    EXPECT_FALSE(std::filesystem::exists(ruta_token()));
    auto perfil = proveedor_->obtener_perfil_usuario();
    EXPECT_EQ(perfil["correo"], "");
    EXPECT_EQ(perfil["autenticado"], false);
    // The client cached before the sign-out is gone too.
    EXPECT_TRUE(proveedor_->crear_carpeta("Despues").empty());
}

TEST_F(ProveedorGoogle, SinServicioAdoptaElTokenDelProductoAnterior) {
    const auto legado = dir_ / "local" / "Sorvane Enterprise" / "token.pickle";
    std::filesystem::create_directories(legado.parent_path());
    ASSERT_TRUE(guardar_archivo_protegido(legado, credenciales().a_json()));
    // Clears the current data folder, so the token found below must come from the adoption and not
    // from an earlier step.
    std::filesystem::remove_all(carpeta_datos());

    GestorProveedores gestor;
    auto proveedor = gestor.obtener_proveedor("google_drive");
    EXPECT_EQ(proveedor->nombre_visual(), "Google Drive");
    EXPECT_TRUE(std::filesystem::exists(ruta_token()));
    EXPECT_TRUE(proveedor->esta_autenticado());
    EXPECT_EQ(std::static_pointer_cast<ProveedorGoogleDrive>(proveedor)->servicio()->ruta_token(),
              ruta_token());

    // The start-up hands in the window's own service instead.
    EXPECT_TRUE(gestor.instalar_proveedor("google_drive", proveedor_));
    // Compares pointers: the manager must return the very object installed, replacing the one it
    // had created itself.
    EXPECT_EQ(gestor.obtener_proveedor(), proveedor_);
}

// The explorer's listing worker tells a folder that could not be read from an empty one, for
// an ordinary failure and for a sign-in the cloud no longer takes.
TEST_F(ProveedorGoogle, ElExploradorDistingueUnListadoFallidoDeUnaCarpetaVacia) {
    // QCoreApplication keeps a reference to argc and uses argv, so both must outlive it.
    int argc = 1;
    char nombre[] = "prueba";
    char* argv[] = {nombre};
    QCoreApplication app(argc, argv);
    guardar_token(credenciales());

    struct Resultado {
        // No value means listado_completo never arrived; an empty list means the listing finished
        // and found nothing.
        std::optional<ListaEntradas> entradas;
        QString error;
    };
    auto listar = [&] {
        Resultado r;
        HiloExploradorNube hilo(proveedor_, "Google Drive", "root", "");
        ListaEntradas paginas;
        // Connected without a context object, these lambdas run directly in the thread that emits.
        // They write to locals of this function, which is read only after wait() has returned.
        QObject::connect(&hilo, &HiloExploradorNube::pagina_cargada, [&](const ListaEntradas& e) {
            paginas.insert(paginas.end(), e.begin(), e.end());
        });
        // Copies the pages gathered so far, so each page has to be emitted before the completion
        // signal.
        QObject::connect(&hilo, &HiloExploradorNube::listado_completo,
                         [&] { r.entradas = paginas; });
        QObject::connect(&hilo, &HiloExploradorNube::error_ocurrido,
                         [&](const QString& e) { r.error = e; });
        hilo.start();
        hilo.wait();
        // Delivers events still queued for this thread while the worker object is alive.
        QCoreApplication::processEvents();
        return r;
    };

    auto vacia = listar();
    ASSERT_TRUE(vacia.entradas.has_value()) << vacia.error.toStdString();
    EXPECT_TRUE(vacia.entradas->empty());

    emulador_.inyectar_fallo("GET", "/drive/v3/files", 500, 20); // every attempt
    auto fallida = listar();
    EXPECT_FALSE(fallida.entradas.has_value());
    EXPECT_TRUE(fallida.error.startsWith("No se pudo leer la carpeta de Google Drive"))
        << fallida.error.toStdString();
    // Some of the 20 failures may be left over; without this they could answer the next case with
    // 500 instead of 401.
    emulador_.limpiar_fallos();

    emulador_.inyectar_fallo("GET", "/drive/v3/files", 401, 20);
    // A 401 alone might be cured by renewing the access token. With the tokens revoked, renewal
    // fails too and the session counts as rejected.
    emulador_.revocar_tokens_google();
    auto rechazada = listar();
    EXPECT_FALSE(rechazada.entradas.has_value());
    EXPECT_EQ(rechazada.error.toStdString(),
              "Google Drive rechazó la sesión: vuelve a conectar la cuenta.");
}
