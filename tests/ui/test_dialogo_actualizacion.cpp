// The update dialog's states and texts, and one whole download through it from a local HTTPS
// server with its own certificate.
#include "fixtures/directorio_temporal.h"
#include "prueba_ventana.h"
#include "ui/actualizacion/dialogo_actualizacion.h"
#include "ui/tabs/tab_ajustes.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace tarvelin::prueba {
namespace {

using ui::DialogoActualizacion;

// The address must be https or the dialog would not accept it. No test downloads from this one:
// the test that does download puts in the address of its own server.
const Json MANIFIESTO = {{"version", "1.2.0"},
                         {"download_url_installer", "https://127.0.0.1:1/instalador.exe"},
                         {"changelog", {"uno", "dos", "tres"}}};

// What the dialog's callbacks did, plus the answer the installer callback will give. The options
// refer to it, so it must outlive the dialog; the tests declare it first.
struct Registro {
    int salidas = 0;
    std::vector<std::filesystem::path> instalados;
    bool instalar_ok = false;
};

// The callbacks count and record instead of quitting, installing or opening a browser. They hold
// `r` by reference, so instalar_ok is read when the callback runs and a test can change the answer
// after the dialog is built.
DialogoActualizacion::Opciones opciones(Registro& r, bool instalable) {
    DialogoActualizacion::Opciones o;
    o.instalador_disponible = instalable;
    o.salir = [&r] { ++r.salidas; };
    o.instalar = [&r](const std::filesystem::path& p) {
        r.instalados.push_back(p);
        return r.instalar_ok;
    };
    o.abrir_pagina = [](const std::string&) { return true; };
    return o;
}

class PruebaDialogoActualizacion : public ::testing::Test {
protected:
    PruebaDialogoActualizacion() { aplicacion_gui(); }
};

TEST_F(PruebaDialogoActualizacion, CambiosYCabecera) {
    Registro r;
    // Three changes give three bullet labels; an empty list gives none and brings in the sentence
    // about stability instead.
    for (const auto& [datos, filas] : std::vector<std::pair<Json, int>>{
             {MANIFIESTO, 3}, {Json{{"version", "1.2.0"}, {"changelog", Json::array()}}, 0}}) {
        DialogoActualizacion d(datos, nullptr, opciones(r, true));
        EXPECT_EQ(d.windowTitle(),
                  QStringLiteral("Actualización disponible • Tarvelin Enterprise v1.2.0"));
        EXPECT_EQ(d.findChildren<QLabel*>(QStringLiteral("vineta_cambio")).size(), filas);
        bool estabilidad = false;
        for (QLabel* l : d.findChildren<QLabel*>()) {
            estabilidad =
                estabilidad || l->text().startsWith(QStringLiteral("Esta versión incluye"));
        }
        EXPECT_EQ(estabilidad, filas == 0);
        EXPECT_TRUE(d.panel_progreso->isHidden());
        EXPECT_TRUE(d.lbl_error->isHidden());
    }
}

TEST_F(PruebaDialogoActualizacion, TextosDeCadaResultado) {
    Registro r;
    DialogoActualizacion d(MANIFIESTO, nullptr, opciones(r, true));
    EXPECT_EQ(d.btn_actualizar->text(), QStringLiteral(" Actualizar a v1.2.0"));

    // The arguments are percentage, bytes received, bytes in total and speed. 44040192 / 1048576 =
    // 42.0 and 104857600 / 1048576 = 100.0; the speed is rounded to one decimal.
    d._on_progreso(42, 44040192, 104857600, 3.45);
    EXPECT_EQ(d.barra->value(), 42);
    EXPECT_EQ(d.lbl_metricas->text(), QStringLiteral("42.0 MB de 100.0 MB (42%)"));
    EXPECT_EQ(d.lbl_velocidad->text(), QStringLiteral("3.5 MB/s"));
    // With a total of 0 the text gives just the amount received, 1572864 / 1048576 = 1.5, without
    // a percentage, and a speed of 0 leaves its label empty.
    d._on_progreso(0, 1572864, 0, 0.0);
    EXPECT_EQ(d.lbl_metricas->text(), QStringLiteral("1.5 MB descargados"));
    EXPECT_EQ(d.lbl_velocidad->text(), QString());

    d._on_error(QStringLiteral("El servidor de descargas respondió con código HTTP 503"));
    EXPECT_TRUE(d.panel_progreso->isHidden());
    EXPECT_EQ(d.lbl_error->text(),
              QStringLiteral(
                  "Error de descarga: El servidor de descargas respondió con código HTTP 503"));
    EXPECT_EQ(d.btn_actualizar->text(), QStringLiteral(" Reintentar v1.2.0"));
    EXPECT_TRUE(d.btn_actualizar->isEnabled());
    EXPECT_TRUE(d.btn_cerrar->isEnabled());

    // The slot is called directly, so the button is disabled by hand to match a download under
    // way. Afterwards the button must still be disabled, while closing is possible again.
    d.btn_actualizar->setEnabled(false);
    d._on_completada(QStringLiteral("/tmp/privada/Tarvelin_Enterprise_Setup_v1.2.0.exe"));
    EXPECT_TRUE(d.actualizacion_completada());
    EXPECT_EQ(d.barra->value(), 100);
    EXPECT_EQ(d.lbl_velocidad->text(), QStringLiteral("Completado"));
    // The download counts as complete even though instalar returned false. The error names the
    // path, so the user can still find the file, and the program must not quit.
    EXPECT_EQ(d.lbl_error->text(),
              QStringLiteral("No fue posible ejecutar el instalador en: "
                             "/tmp/privada/Tarvelin_Enterprise_Setup_v1.2.0.exe."));
    EXPECT_FALSE(d.btn_actualizar->isEnabled());
    EXPECT_TRUE(d.btn_cerrar->isEnabled());
    EXPECT_EQ(r.salidas, 0);

    // The same dialog now gets an installer that starts. The exit is awaited through the event
    // loop, so it may come after the slot has returned.
    r.instalar_ok = true;
    d._on_completada(QStringLiteral("/tmp/privada/x.exe"));
    EXPECT_TRUE(esperar_gui([&] { return r.salidas == 1; }));
}

TEST_F(PruebaDialogoActualizacion, CerrarYEscapeSalenSoloDondeSePuedeInstalar) {
    for (const bool instalable : {true, false}) {
        for (const bool por_tecla : {false, true}) {
            SCOPED_TRACE(std::to_string(instalable) + std::to_string(por_tecla));
            Registro r;
            DialogoActualizacion d(MANIFIESTO, nullptr, opciones(r, instalable));
            d.show();
            if (por_tecla) {
                QTest::keyClick(&d, Qt::Key_Escape);
            } else {
                d.btn_cerrar->click();
            }
            // Where installing is possible, closing asks the program to quit and leaves the dialog
            // open; it stays visible here because salir just counts. Elsewhere the dialog closes
            // and salir is not called.
            EXPECT_EQ(r.salidas, instalable ? 1 : 0);
            EXPECT_EQ(d.isVisible(), instalable);
        }
    }
}

TEST_F(PruebaDialogoActualizacion, SinInstaladorHttpsNoSeDescargaNada) {
    Registro r;
    // A missing address and a plain http one end the same way: download_url stays empty and the
    // button offers the download page.
    for (const Json& datos : {Json{{"version", "1.2.0"}},
                              Json{{"version", "1.2.0"}, {"download_url", "http://x/a.exe"}}}) {
        DialogoActualizacion d(datos, nullptr, opciones(r, true));
        EXPECT_EQ(d.download_url, "");
        EXPECT_EQ(d.btn_actualizar->text(), QStringLiteral(" Abrir página de descarga"));
        // Called directly and not through the button, which shows that the refusal is in the
        // method itself.
        d.iniciar_descarga();
        EXPECT_FALSE(d.descargando());
        EXPECT_TRUE(d.panel_progreso->isHidden());
    }
}

TEST_F(PruebaDialogoActualizacion, DescargaCompletaDesdeServidorHttps) {
    DirectorioTemporal dir;
    const std::string orden =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
        (dir / "k.pem").string() + "' -out '" + (dir / "c.pem").string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(orden.c_str()), 0) << "openssl is needed for the test certificate";
    ::setenv("TMPDIR", dir.ruta().c_str(), 1);
    httplib::SSLServer servidor((dir / "c.pem").c_str(), (dir / "k.pem").c_str());
    const std::string cuerpo(600000, 'z');
    servidor.Get("/instalador.exe", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(cuerpo, "application/octet-stream");
    });
    // Binding first gives the port number before the thread starts. The loop below then waits
    // until the server is running, so neither the request nor stop() can come too early.
    const int puerto = servidor.bind_to_any_port("127.0.0.1");
    std::thread hilo([&] { servidor.listen_after_bind(); });
    while (!servidor.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    Registro r;
    auto o = opciones(r, false);
    // The client takes this file as its authority; without it the self-signed certificate would be
    // refused.
    o.archivo_ca = dir / "c.pem";
    Json datos = MANIFIESTO;
    datos["download_url_installer"] =
        "https://127.0.0.1:" + std::to_string(puerto) + "/instalador.exe";
    {
        DialogoActualizacion d(datos, nullptr, std::move(o));
        d.btn_actualizar->click();
        // These checks come before the event loop runs again, so they see the state that the click
        // itself sets up.
        EXPECT_FALSE(d.btn_actualizar->isEnabled());
        EXPECT_FALSE(d.btn_cerrar->isEnabled());
        EXPECT_EQ(d.btn_actualizar->text(), QStringLiteral(" Descargando..."));
        EXPECT_FALSE(d.panel_progreso->isHidden());
        EXPECT_TRUE(esperar_gui([&] { return d.actualizacion_completada(); }, 20000));
        // instalador_disponible is false here, yet the finished file still goes to instalar. That
        // returns false, so the path also has to appear in the error label.
        ASSERT_EQ(r.instalados.size(), 1u);
        EXPECT_EQ(r.instalados[0].filename(), "Tarvelin_Enterprise_Setup_v1.2.0.exe");
        EXPECT_EQ(std::filesystem::file_size(r.instalados[0]), cuerpo.size());
        EXPECT_NE(d.lbl_error->text().indexOf(QString::fromStdString(r.instalados[0].string())),
                  -1);
        EXPECT_TRUE(d.btn_cerrar->isEnabled());
    }
    // stop() makes listen_after_bind() return, which lets the thread be joined; destroying a
    // thread that is still joinable would end the program.
    servidor.stop();
    hilo.join();
    ::unsetenv("TMPDIR");
}

// The window with its desktop services on, in a temporary home: the file-manager action is
// registered at start and the run-at-login box writes and removes the autostart entry.
class PruebaEscritorioVentana : public PruebaVentana {
protected:
    // The three variables are set before the window is built, so what the desktop services write
    // lands under `dir_`. That member comes from the base class and is ready by the time these are
    // initialised.
    PruebaEscritorioVentana()
        : hogar_("HOME", (dir_ / "hogar").string()),
          xdg_datos_("XDG_DATA_HOME", (dir_ / "hogar/datos").string()),
          xdg_config_("XDG_CONFIG_HOME", (dir_ / "hogar/config").string()) {}
    // The window as the real program builds it: its desktop services on.
    void crear_con_escritorio() {
        ui::OpcionesVentana o;
        o.ruta_datos = datos();
        o.gestor = &gestor;
        o.bandeja_disponible = false;
        o.instalador_disponible = false;
        o.servicios_escritorio = true;
        ventana = std::make_unique<ui::VentanaPrincipal>(std::nullopt, false, o);
        ventana->nucleo().establecer_eco_consola(false);
    }
    VariableEntorno hogar_, xdg_datos_, xdg_config_;
};

TEST_F(PruebaEscritorioVentana, RegistroAlIniciarYCasillaDeInicio) {
    crear_con_escritorio();
    EXPECT_TRUE(
        std::filesystem::exists(dir_ / "hogar/datos/applications/tarvelin-enterprise.desktop"));
    const auto inicio = dir_ / "hogar/config/autostart/TarvelinEnterprise.desktop";
    // Starting registers the application but must not turn on run at login; that is left to the
    // box.
    EXPECT_FALSE(std::filesystem::exists(inicio));
    ventana->ajustes()->check_inicio->setChecked(true);
    EXPECT_TRUE(std::filesystem::exists(inicio));
    ventana->ajustes()->check_inicio->setChecked(false);
    EXPECT_FALSE(std::filesystem::exists(inicio));
    // Without a manifest address this build never checks, so no dialog appears by itself.
    EXPECT_FALSE(ventana->datos_actualizacion_pendiente().has_value());
}

// A folder mark starts `gio`, which waits on the desktop's metadata service: the window goes on
// meanwhile. The stand-in gio here waits until the test releases it (or gives up after 10 s and
// says so), so a mark run on the window's thread would leave it waiting until then.
TEST_F(PruebaEscritorioVentana, LaMarcaDeCarpetaNoDetieneLaVentana) {
    const auto bin = dir_ / "bin";
    std::filesystem::create_directories(bin);
    const auto registro = dir_ / "gio.log";
    const auto liberar = dir_ / "liberar";
    {
        // The script logs its arguments before it waits, for up to 100 turns of 0.1 s, and ends
        // with `liberado` or `plazo`. The block closes the stream, since the file must be complete
        // and no longer open for writing when it is run.
        std::ofstream guion(bin / "gio");
        guion << "#!/bin/sh\n"
                 "echo \"$*\" >> '"
              << registro.string()
              << "'\n"
                 "i=0\n"
                 "while [ ! -e '"
              << liberar.string()
              << "' ] && [ $i -lt 100 ]; do\n"
                 "  sleep 0.1; i=$((i+1))\n"
                 "done\n"
                 "if [ -e '"
              << liberar.string()
              << "' ]; then echo liberado; else echo plazo; fi"
                 " >> '"
              << registro.string() << "'\n";
    }
    std::filesystem::permissions(bin / "gio", std::filesystem::perms::owner_all);
    // The folder goes in front so that `gio` resolves to the script; the old PATH stays behind it
    // because the script needs `sleep`.
    VariableEntorno ruta("PATH", bin.string() + ":" + std::getenv("PATH"));

    crear_con_escritorio();
    const auto carpeta = dir_ / "Proyectos";
    std::filesystem::create_directories(carpeta);
    ventana->nucleo().agregar_carpeta_config_completa(carpeta.string(), "Proyectos");

    // Back on the window's thread with gio still waiting.
    std::ofstream(liberar).put('x');
    const auto leido = [&] {
        std::ifstream f(registro);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    // The newline before the word makes it match at the start of a line, after the logged
    // arguments.
    ASSERT_TRUE(esperar_gui([&] { return leido().find("\nliberado") != std::string::npos; }))
        << leido();
    EXPECT_NE(leido().find("set -t string " + carpeta.string() + " metadata::custom-icon file://"),
              std::string::npos)
        << leido();
    EXPECT_EQ(leido().find("plazo"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(carpeta)) << "nothing is written into the user's folder";
}

} // namespace
} // namespace tarvelin::prueba
