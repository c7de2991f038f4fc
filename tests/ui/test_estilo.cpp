// Themes, style sheets, painted base widgets, and the asynchronous probe of the system's dark
// mode (against a stand-in `gsettings` placed first on PATH).
#include "plataforma/tema_sistema.h"
#include "prueba_ventana.h"
#include "ui/estilo/estilos.h"
#include "ui/estilo/sonda_tema_arranque.h"
#include "ui/estilo/tema.h"
#include "ui/estilo/widgets_base.h"
#include "ui/recursos.h"
#include "ui/tabs/tab_explorador_drive.h"
#include "ui/tabs/tab_logs.h"
#include "utils/sonda_tema.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace tarvelin::ui {
namespace {

// One QApplication for the whole executable (widgets need it; listing the tests does not).
class EntornoQt : public ::testing::Environment {
public:
    void SetUp() override {
        // QApplication keeps references to argc and argv for its whole life, so these are static
        // and outlive this call. The name is a char array because argv wants writable text.
        static int argc = 1;
        static char nombre[] = "test_estilo";
        static char* argv[] = {nombre, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    // The application goes away here, after the last test, and not during the destruction of
    // globals at process exit.
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

// This runs during static initialization, before the tests start. GoogleTest takes ownership of
// the object and calls SetUp only when tests really run. Nothing reads the pointer, hence
// maybe_unused.
[[maybe_unused]] const auto* const g_entorno = ::testing::AddGlobalTestEnvironment(new EntornoQt);

class Estilo : public ::testing::Test {
protected:
    // The active theme is state shared by the whole process. Each test of this fixture may leave
    // it dark, so it is put back to light for the next one.
    void TearDown() override { establecer_tema("claro"); }
};

TEST_F(Estilo, EstablecerTemaEligeOscuroSoloPorSuNombreSinMayusculas) {
    struct Caso {
        QString tema_id;
        QString esperado;
    };
    // Case is ignored but nothing is trimmed: "OSCURO" is dark, while " oscuro" with its leading
    // space is light. Any other name in the table, "sistema" and "dark" included, also gives
    // light.
    const std::vector<Caso> casos = {
        {"oscuro", "oscuro"}, {"OSCURO", "oscuro"}, {"Oscuro", "oscuro"}, {"sistema", "claro"},
        {"claro", "claro"},   {"", "claro"},        {"dark", "claro"},    {" oscuro", "claro"},
    };
    for (const auto& caso : casos) {
        establecer_tema(caso.tema_id);
        const bool oscuro = caso.esperado == "oscuro";
        EXPECT_EQ(obtener_tema_actual(), caso.esperado) << caso.tema_id.toStdString();
        EXPECT_EQ(es_tema_oscuro(), oscuro) << caso.tema_id.toStdString();
        EXPECT_EQ(obtener_paleta_activa(), oscuro ? PALETA_OSCURO : PALETA_CLARO);
        // The named colours and the token reader follow the switch.
        EXPECT_EQ(COLOR_SUPERFICIE_TARJETA, oscuro ? "#18181b" : "#ffffff");
        EXPECT_EQ(COLOR_TEXTO_PRIMARIO, oscuro ? "#ffffff" : "#0f172a");
        EXPECT_EQ(COLOR_BORDE_SUTIL, oscuro ? "rgba(255, 255, 255, 0.08)" : "#e2e8f0");
        EXPECT_EQ(COLOR_AZUL_ACCION_HOVER, oscuro ? "#8496E6" : "#5B6FC9");
        EXPECT_EQ(color_token("fondo_app"), oscuro ? "#000000" : "#f8fafc");
    }
}

TEST_F(Estilo, LasDosPaletasDefinenLosMismosRolesConColoresValidos) {
    EXPECT_EQ(PALETA_CLARO.keys(), PALETA_OSCURO.keys());
    EXPECT_EQ(color_token("no_existe"), QString());
    // A value QSS cannot read leaves the widget uncoloured without a word.
    const QRegularExpression rgba(
        QStringLiteral(R"(^rgba\(\d{1,3}, \d{1,3}, \d{1,3}, (0|1)(\.\d+)?\)$)"));
    for (const Paleta* paleta : {&PALETA_CLARO, &PALETA_OSCURO}) {
        for (auto it = paleta->begin(); it != paleta->end(); ++it) {
            EXPECT_TRUE(QColor::isValidColorName(it.value()) || rgba.match(it.value()).hasMatch())
                << it.key().toStdString() << ": " << it.value().toStdString();
        }
    }
}

TEST_F(Estilo, SombraSegunTemaYOpacidad) {
    struct Caso {
        const char* tema;
        int opacidad;
        QColor color;
    };
    // The dark theme uses black at three times the requested opacity, limited to 180: 15 gives 45,
    // and 70 would give 210 but stays at 180. The light theme uses the opacity as it comes, over a
    // dark blue.
    const std::vector<Caso> casos = {
        {"oscuro", 70, QColor(0, 0, 0, 180)}, // capped, not 210
        {"oscuro", 15, QColor(0, 0, 0, 45)},
        {"claro", 70, QColor(15, 23, 42, 70)},
        {"claro", 15, QColor(15, 23, 42, 15)},
    };
    for (const auto& caso : casos) {
        establecer_tema(caso.tema);
        QWidget widget;
        apply_shadow(&widget, 12, 3, caso.opacidad);
        // The widget owns its effect, so there is nothing to delete here. The cast gives null both
        // without an effect and with one of another class, and the assertion stops before it is
        // used.
        const auto* sombra = qobject_cast<QGraphicsDropShadowEffect*>(widget.graphicsEffect());
        ASSERT_NE(sombra, nullptr);
        EXPECT_EQ(sombra->color(), caso.color) << caso.tema << " " << caso.opacidad;
        EXPECT_EQ(sombra->blurRadius(), 12);
        // The third argument of apply_shadow is the vertical offset alone; the horizontal one
        // stays at 0.
        EXPECT_EQ(sombra->offset(), QPointF(0, 3));
    }
}

// Every style sheet is accepted by Qt's parser in both themes, names the font stack and leaves
// no template marker behind.
TEST_F(Estilo, HojasDeEstiloValidasEnAmbosTemas) {
    // Static because the handler must convert to a plain function pointer, so its lambda cannot
    // capture a local variable.
    static QStringList avisos;
    // The previous handler is kept and put back at the end. The checks in between are EXPECT, not
    // ASSERT: an early return would leave this handler installed for the following tests.
    const auto anterior =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& texto) {
            // Only the parser's complaints: the chevron file belongs to the icon set.
            if (texto.contains("parse", Qt::CaseInsensitive)) {
                avisos << texto;
            }
        });
    struct Caso {
        const char* nombre;
        // std::function holds both the plain sheet functions and the lambdas that fix an argument,
        // such as the active and inactive chip.
        std::function<QString()> estilo;
        // Each call returns a new widget that the caller owns; the loop puts it in a unique_ptr.
        // The class matches the one the sheet is written for.
        std::function<QWidget*()> crear;
    };
    const std::vector<Caso> casos = {
        {"llamativo", boton_llamativo_style, [] { return new QPushButton("x"); }},
        {"destacado", boton_destacado_style, [] { return new QPushButton("x"); }},
        {"primario", boton_primario_style, [] { return new QPushButton("x"); }},
        {"secundario", boton_secundario_style, [] { return new QPushButton("x"); }},
        {"peligro", boton_peligro_style, [] { return new QPushButton("x"); }},
        {"chip_activo", [] { return chip_exclusion_style(true); },
         [] { return new QPushButton("x"); }},
        {"chip_inactivo", [] { return chip_exclusion_style(false); },
         [] { return new QPushButton("x"); }},
        {"input", input_style, [] { return new QLineEdit; }},
        {"combo", combobox_style, [] { return new QComboBox; }},
        {"progreso", barra_progreso_style, [] { return new QProgressBar; }},
        {"radio", radio_button_style, [] { return new QRadioButton("x"); }},
        {"checkbox", checkbox_style, [] { return new QCheckBox("x"); }},
        {"titulo", estilo_titulo_pestana, [] { return new QLabel("x"); }},
        {"titulo_tarjeta", estilo_titulo_tarjeta, [] { return new QLabel("x"); }},
        {"subtitulo", estilo_subtitulo_pestana, [] { return new QLabel("x"); }},
        {"secundario_texto", estilo_texto_secundario, [] { return new QLabel("x"); }},
        {"tarjeta_carpeta", tarjeta_carpeta_style, [] { return new QFrame; }},
        {"glass", [] { return get_glass_style("Card_X"); }, [] { return new QFrame; }},
        {"carpeta_drive", boton_carpeta_drive_style, [] { return new QPushButton("x"); }},
        {"scroll", [] { return scrollbar_style(9); }, [] { return new QScrollBar; }},
    };
    for (const char* tema : {"claro", "oscuro"}) {
        // The theme is set before any sheet is built, because a sheet takes its colours at the
        // moment of the call.
        establecer_tema(tema);
        for (const auto& caso : casos) {
            const QString hoja = caso.estilo();
            // The glass sheet may pass by its selector instead of by the font stack, which shows
            // that the object name given to it reached the text.
            EXPECT_TRUE(hoja.contains(PILA_FUENTES) || hoja.contains("#Card_X")) << caso.nombre;
            // An '@' in the finished text would be a template marker that was not replaced.
            EXPECT_FALSE(hoja.contains('@')) << caso.nombre << ": " << hoja.toStdString();
            // Emptied for each sheet, so that a complaint is reported under the name of the sheet
            // that caused it.
            avisos.clear();
            std::unique_ptr<QWidget> widget(caso.crear());
            widget->setStyleSheet(hoja);
            // The widget is not shown, so polishing has to be asked for; otherwise it would wait
            // for the first show or paint.
            widget->ensurePolished();
            widget->grab(); // parses the sheet and paints with it
            EXPECT_TRUE(avisos.isEmpty())
                << tema << " " << caso.nombre << ": " << avisos.join('\n').toStdString();
        }
    }
    qInstallMessageHandler(anterior);
}

TEST_F(Estilo, HojasSiguenAlTemaActivoAlLlamarlas) {
    establecer_tema("claro");
    const QString claro = boton_secundario_style();
    establecer_tema("oscuro");
    const QString oscuro = boton_secundario_style();
    EXPECT_TRUE(claro.contains("background-color: #ffffff"));
    EXPECT_TRUE(oscuro.contains("background-color: #18181b"));
    EXPECT_TRUE(boton_peligro_style().contains("#7f1d1d"));
    EXPECT_TRUE(scrollbar_style().contains("width: 7px"));
    EXPECT_TRUE(combobox_style().contains(":/iconos/flecha_combo.png"));
}

// Paints the widget off screen, so it needs no visible window. The coordinates are image pixels,
// which equal widget coordinates only at a device pixel ratio of 1.
QColor pixel(QWidget& widget, int x, int y) {
    return widget.grab().toImage().pixelColor(x, y);
}

TEST_F(Estilo, TarjetaConFranjaSeReestilaSoloCuandoSeLePide) {
    establecer_tema("claro");
    // The name given becomes the object name and the selector of the card's own sheet. Without one
    // the card is called "TarjetaConFranja".
    TarjetaConFranjaSuperior reestilada(QStringLiteral("Card_Cuenta"));
    TarjetaConFranjaSuperior sin_reestilar;
    EXPECT_EQ(sin_reestilar.objectName(), "TarjetaConFranja");
    EXPECT_TRUE(reestilada.styleSheet().contains("QFrame#Card_Cuenta"));
    // A fixed size makes the sampled points meaningful: (100, 30) is the middle of the card and
    // (100, 1) lies inside the strip along its top edge.
    for (auto* tarjeta : {&reestilada, &sin_reestilar}) {
        tarjeta->resize(200, 60);
    }

    // Both cards were built under the light theme. Only one is restyled after the switch, so the
    // two can be compared under the same active theme.
    establecer_tema("oscuro");
    reestilada.actualizar_estilo();

    const QColor acento("#7085DE");
    EXPECT_EQ(pixel(reestilada, 100, 30), QColor("#18181b"));
    EXPECT_EQ(pixel(reestilada, 100, 1), acento);
    // Its owner did not call actualizar_estilo: the light card stays, the strip is painted now.
    EXPECT_EQ(pixel(sin_reestilar, 100, 30), QColor("#ffffff"));
    EXPECT_EQ(pixel(sin_reestilar, 100, 1), acento);
}

// A control that cannot be used looks it, and a ticked box shows its tick: rendered, a
// disabled combo, field or box differs from the enabled one, and a ticked indicator holds white
// pixels on the accent.
TEST_F(Estilo, DesactivadosSeVenDesactivadosYLaCasillaMarcadaLlevaSuMarca) {
    struct Caso {
        const char* nombre;
        std::function<QString()> estilo;
        std::function<QWidget*()> crear;
    };
    const std::vector<Caso> casos = {
        {"combo", combobox_style,
         [] {
             auto* c = new QComboBox;
             c->addItem("Opción");
             return c;
         }},
        {"input", input_style, [] { return new QLineEdit("texto"); }},
        {"checkbox", checkbox_style, [] { return new QCheckBox("Casilla"); }},
        {"chip", [] { return chip_exclusion_style(false); }, [] { return new QPushButton("x"); }},
        {"radio", radio_button_style, [] { return new QRadioButton("x"); }},
    };
    for (const char* tema : {"claro", "oscuro"}) {
        establecer_tema(tema);
        for (const auto& caso : casos) {
            std::unique_ptr<QWidget> widget(caso.crear());
            widget->setStyleSheet(caso.estilo());
            widget->resize(160, 36);
            const QImage activo = widget->grab().toImage();
            widget->setEnabled(false);
            EXPECT_NE(widget->grab().toImage(), activo) << tema << " " << caso.nombre;
        }
        // White pixels in the indicator's side of a ticked box styled with `hoja`.
        const auto blancos_marcada = [](const QString& hoja) {
            QCheckBox casilla("Casilla");
            casilla.setStyleSheet(hoja);
            casilla.resize(160, 30);
            casilla.setChecked(true);
            const QImage imagen = casilla.grab().toImage();
            int blancos = 0;
            for (int y = 0; y < imagen.height(); ++y) {
                for (int x = 0; x < 30; ++x) {
                    const QColor c = imagen.pixelColor(x, y);
                    blancos += c.red() > 235 && c.green() > 235 && c.blue() > 235;
                }
            }
            return blancos;
        };
        // Against the same sheet without the tick's image: the tick adds white on the accent.
        const int blancos = blancos_marcada(checkbox_style());
        const int blancos_sin = blancos_marcada(
            checkbox_style().replace(QStringLiteral("image: url"), QStringLiteral("x-image: url")));
        EXPECT_GT(blancos, blancos_sin + 10) << tema;
    }
}

TEST_F(Estilo, FondoDegradadoSegunTema) {
    struct Caso {
        const char* tema;
        QColor arriba;
        QColor abajo;
    };
    for (const auto& caso : {Caso{"oscuro", QColor("#000000"), QColor("#121214")},
                             Caso{"claro", QColor("#f8fafc"), QColor("#ffffff")}}) {
        establecer_tema(caso.tema);
        BackgroundWidget fondo;
        // With 401 rows the last one is row 400, so rows 0 and 400 are the two ends of the
        // gradient and must show its exact end colours.
        fondo.resize(40, 401);
        const QImage imagen = fondo.grab().toImage();
        EXPECT_EQ(imagen.pixelColor(20, 0), caso.arriba) << caso.tema;
        EXPECT_EQ(imagen.pixelColor(20, 400), caso.abajo) << caso.tema;
    }
}

TEST(TemaEfectivo, PreferenciaFrenteAlSistema) {
    struct Caso {
        QString preferencia;
        bool sistema_oscuro;
        QString esperado;
    };
    const std::vector<Caso> casos = {
        {"oscuro", false, "oscuro"}, {"claro", true, "claro"}, {"sistema", true, "oscuro"},
        {"sistema", false, "claro"}, {"", true, "oscuro"},     {"azul", false, "claro"},
        {"Oscuro", false, "claro"}, // exact comparison: resolves like "sistema"
        {"CLARO", true, "oscuro"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(obtener_tema_efectivo(caso.preferencia, caso.sistema_oscuro), caso.esperado)
            << caso.preferencia.toStdString() << " " << caso.sistema_oscuro;
    }
}

// Where the system's registry holds the theme (Windows) it answers first and gsettings is never
// asked, so what a fake gsettings says cannot show.
#define SALTAR_SI_EL_REGISTRO_RESPONDE()                                                           \
    if (plataforma::leer_modo_oscuro_registro()) {                                                 \
        GTEST_SKIP() << "the registry answers before gsettings";                                   \
    }

// A folder that stands first and alone on PATH, holding a stand-in `gsettings` that answers the
// two keys as told and records each key it is asked for.
class GsettingsFalso {
public:
    GsettingsFalso() : path_anterior_(qgetenv("PATH")) {
        // PATH is replaced, not extended. A real gsettings on the machine therefore cannot be
        // found, which the "no_instalado" case depends on.
        qputenv("PATH", carpeta_.path().toLocal8Bit());
    }
    // Being in the destructor, this also runs when a failed ASSERT leaves the test early. The
    // temporary folder is removed after it.
    ~GsettingsFalso() { qputenv("PATH", path_anterior_); }

    // Each action is shell text run for its key, e.g. "echo \"'prefer-dark'\"".
    void instalar(const QString& esquema_color, const QString& tema_gtk) {
        QFile guion(carpeta_.filePath("gsettings"));
        ASSERT_TRUE(guion.open(QIODevice::WriteOnly));
        // The script sets its own PATH because it inherits one holding only this folder, where
        // sleep would not be found. It logs the key, its third argument, before acting, so a
        // question that hangs or fails is recorded too.
        guion.write(QStringLiteral("#!/bin/sh\n"
                                   "PATH=/usr/bin:/bin\n"
                                   "echo \"$3\" >> '%1'\n"
                                   "case \"$3\" in\n"
                                   "  color-scheme) %2 ;;\n"
                                   "  gtk-theme) %3 ;;\n"
                                   "esac\n")
                        .arg(registro(), esquema_color, tema_gtk)
                        .toUtf8());
        guion.close();
        // Without the execute permission the probe could not start the script. It is closed first,
        // so its whole text is on disk by then.
        guion.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QStringList preguntas() const {
        QFile archivo(registro());
        // No log means that no question was asked, so the answer is an empty list and not an
        // error.
        if (!archivo.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(archivo.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QString registro() const { return carpeta_.filePath("preguntas.log"); }

    QTemporaryDir carpeta_;
    QByteArray path_anterior_;
};

TEST(SondaTemaSistema, RespuestasDelEscritorio) {
    SALTAR_SI_EL_REGISTRO_RESPONDE();
    struct Caso {
        const char* nombre;
        bool instalado;
        QString esquema_color;
        QString tema_gtk;
        bool oscuro;
        QStringList preguntas;
    };
    const QStringList solo_esquema{"color-scheme"};
    const QStringList ambas{"color-scheme", "gtk-theme"};
    const std::vector<Caso> casos = {
        {"prefiere_oscuro", true, "echo \"'prefer-dark'\"", "echo \"'Adwaita'\"", true,
         solo_esquema},
        {"tema_gtk_oscuro", true, "echo \"'default'\"", "echo \"'Adwaita-dark'\"", true, ambas},
        {"todo_claro", true, "echo \"'default'\"", "echo \"'Adwaita'\"", false, ambas},
        // Desktops without the colour-scheme key fail the first question.
        {"sin_clave_esquema", true, "echo 'No such key' >&2; exit 1", "echo \"'Yaru-Dark'\"", true,
         ambas},
        {"tema_gtk_falla", true, "echo \"'default'\"", "echo \"'Adwaita-dark'\"; exit 1", false,
         ambas},
        {"se_cuelga", true, "exec sleep 5", "echo \"'Adwaita-dark'\"", false, solo_esquema},
        {"no_instalado", false, "", "", false, {}},
    };
    for (const auto& caso : casos) {
        GsettingsFalso gsettings;
        if (caso.instalado) {
            gsettings.instalar(caso.esquema_color, caso.tema_gtk);
        }
        SondaTemaSistema sonda;
        QSignalSpy respuestas(&sonda, &SondaTemaSistema::resultado);
        sonda.consultar();
        EXPECT_EQ(respuestas.count(), 0) << caso.nombre << ": answered inside consultar()";
        // A hanging command sleeps 5 s; the answer within 4 s shows the time-out ended it.
        ASSERT_TRUE(respuestas.wait(4000)) << caso.nombre;
        ASSERT_EQ(respuestas.count(), 1) << caso.nombre;
        EXPECT_EQ(respuestas.at(0).at(0).toBool(), caso.oscuro) << caso.nombre;
        EXPECT_EQ(gsettings.preguntas(), caso.preguntas) << caso.nombre;
        EXPECT_FALSE(sonda.consultando()) << caso.nombre;
        // The start-up question, answered before returning, agrees.
        EXPECT_EQ(detectar_modo_oscuro_sistema(), caso.oscuro) << caso.nombre << " (start-up)";
    }
}

TEST(SondaTemaSistema, PreguntaDuranteOtraSeIgnora) {
    SALTAR_SI_EL_REGISTRO_RESPONDE();
    GsettingsFalso gsettings;
    gsettings.instalar("echo \"'prefer-dark'\"", "echo \"'Adwaita'\"");
    SondaTemaSistema sonda;
    QSignalSpy respuestas(&sonda, &SondaTemaSistema::resultado);
    sonda.consultar();
    sonda.consultar();
    ASSERT_TRUE(respuestas.wait(4000));
    EXPECT_EQ(gsettings.preguntas(), QStringList{"color-scheme"});
    // Once answered, the next question runs again.
    sonda.consultar();
    ASSERT_TRUE(respuestas.wait(4000));
    EXPECT_EQ(respuestas.count(), 2);
    EXPECT_EQ(gsettings.preguntas(), (QStringList{"color-scheme", "color-scheme"}));
}

// On a dark desktop with the preference "sistema" the window is built dark: no widget is drawn
// light first, and the desktop's later answers find nothing to change.
class TemaAlArrancar : public prueba::PruebaVentana {};

TEST_F(TemaAlArrancar, SistemaOscuroSeConstruyeOscuroYNoAnunciaUnCambio) {
    SALTAR_SI_EL_REGISTRO_RESPONDE();
    GsettingsFalso gsettings;
    gsettings.instalar("echo \"'prefer-dark'\"", "echo \"'Adwaita'\"");
    establecer_tema(QStringLiteral("claro"));
    auto& v = crear();
    EXPECT_EQ(v.preferencia_tema(), "sistema");
    EXPECT_EQ(obtener_tema_actual(), QStringLiteral("oscuro"));
    // A widget styled once at construction carries the dark colours.
    EXPECT_TRUE(v.explorador()->tabla->styleSheet().contains(QStringLiteral("#18181b")));
    const auto cambio_anunciado = [&] {
        v.tab_logs->volcar_pendientes();
        return v.tab_logs->texto().contains(
            QStringLiteral("Cambio de tema del sistema operativo detectado"));
    };
    EXPECT_FALSE(cambio_anunciado());
    // Asked once before building and once by the window's first poll, which then finds the
    // theme unchanged.
    ASSERT_TRUE(prueba::esperar_gui([&] { return gsettings.preguntas().size() >= 2; }));
    EXPECT_FALSE(prueba::esperar_gui(cambio_anunciado, 1500));
    EXPECT_EQ(obtener_tema_actual(), QStringLiteral("oscuro"));
}

// A desktop that has not answered by the time the window is built: the window is built light and
// takes the probe's first answer as the start-up theme, not as a change of the desktop's choice.
TEST_F(TemaAlArrancar, EscritorioQueAunNoRespondeSeAplicaSinAnunciarCambio) {
    SALTAR_SI_EL_REGISTRO_RESPONDE();
    GsettingsFalso gsettings;
    gsettings.instalar("echo \"'prefer-dark'\"", "echo \"'Adwaita'\"");
    establecer_tema(QStringLiteral("claro"));
    sistema_oscuro_al_arrancar = [] { return std::optional<bool>(); };
    auto& v = crear();
    ASSERT_TRUE(prueba::esperar_gui(
        [&] { return obtener_tema_actual() == QStringLiteral("oscuro"); }, 4000));
    EXPECT_TRUE(v.explorador()->tabla->styleSheet().contains(QStringLiteral("#18181b")));
    v.tab_logs->volcar_pendientes();
    EXPECT_FALSE(v.tab_logs->texto().contains(
        QStringLiteral("Cambio de tema del sistema operativo detectado")));
    // A later change of the desktop's choice is announced again.
    gsettings.instalar("echo \"'default'\"", "echo \"'Adwaita'\"");
    v._verificar_cambio_tema_so();
    ASSERT_TRUE(prueba::esperar_gui(
        [&] { return obtener_tema_actual() == QStringLiteral("claro"); }, 4000));
    v.tab_logs->volcar_pendientes();
    EXPECT_TRUE(v.tab_logs->texto().contains(
        QStringLiteral("Cambio de tema del sistema operativo detectado -> Modo Claro")));
}

// The start-up question runs on its own thread: the caller gets the desktop's answer when it is
// there and none while the desktop is still answering, and a hanging command still ends.
TEST(SondaTemaArranque, RespondeSinRetenerAlQuePregunta) {
    SALTAR_SI_EL_REGISTRO_RESPONDE();
    {
        GsettingsFalso gsettings;
        gsettings.instalar("echo \"'prefer-dark'\"", "echo \"'Adwaita'\"");
        SondaTemaArranque sonda;
        EXPECT_EQ(sonda.respuesta(std::chrono::seconds(4)), std::optional<bool>(true));
    }
    {
        GsettingsFalso gsettings;
        gsettings.instalar("exec sleep 5", "echo \"'Adwaita-dark'\"");
        SondaTemaArranque sonda;
        EXPECT_EQ(sonda.respuesta(std::chrono::milliseconds(0)), std::nullopt);
        // The command's own limit ends the question as "not dark".
        EXPECT_EQ(sonda.respuesta(std::chrono::seconds(4)), std::optional<bool>(false));
    }
}

} // namespace
} // namespace tarvelin::ui
