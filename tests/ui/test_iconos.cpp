// The icon catalogue: files, tinting, drawn fallbacks, caches, the window icon, and the artwork
// shipped in assets/icons.
#include "ui/iconos/iconos.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <set>

using tarvelin::ui::Iconos;

namespace {

// The source folder comes from the build, so the artwork is found whatever directory the test is
// run from.
const QString ASSETS_REPO = QStringLiteral(TARVELIN_DIR_FUENTES "/assets/icons");

// The application is created on the first call and reused by later ones, so every test can call
// this freely. The arguments are static because QApplication keeps references to them.
void asegurar_aplicacion() {
    static int argc = 1;
    static char nombre[] = "test_iconos";
    static char* argv[] = {nombre, nullptr};
    static QApplication aplicacion(argc, argv);
}

QImage imagen(const QIcon& icono, int tamano) {
    // ARGB32 stores colours not multiplied by alpha, so the channels can be read directly, and
    // images compared with each other share one format.
    return icono.pixmap(tamano, tamano).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The colours of the fully covered pixels (edges blend and are left out).
std::set<QRgb> colores_opacos(const QImage& img) {
    std::set<QRgb> colores;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            // Repeated colours collapse in the set, so a shape in a single colour gives exactly
            // one element whatever its size.
            if (qAlpha(p) == 255) {
                colores.insert(p);
            }
        }
    }
    return colores;
}

double fraccion_transparente(const QImage& img) {
    int transparentes = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            transparentes += qAlpha(img.pixel(x, y)) == 0 ? 1 : 0;
        }
    }
    // The conversion to double avoids an integer division, which would give 0 for any image not
    // fully transparent. The image must not be empty.
    return double(transparentes) / (img.width() * img.height());
}

// A point of the 24-unit design grid in an image of 48 pixels.
bool pintado(const QImage& img48, double x, double y) {
    // Two pixels per grid unit: point (3, 9.5) is read at pixel (6, 19). An edge pixel counts as
    // painted when it is more than about half covered.
    return qAlpha(img48.pixel(int(x * 2), int(y * 2))) > 128;
}

void escribir(const QString& ruta, const QByteArray& contenido) {
    QFile f(ruta);
    // ASSERT needs a function returning void and leaves only this one, not the calling test. The
    // file is closed on return, so its text can be read straight after.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(contenido);
}

class CatalogoIconos : public ::testing::Test {
protected:
    void SetUp() override {
        // The application comes first, because Qt needs one before pixmaps can be made.
        asegurar_aplicacion();
        // The catalogue's state is static and outlives each test. The exact counts checked below
        // need a start without cached icons or files.
        Iconos::vaciar_caches_para_pruebas();
        Iconos::establecer_directorio_para_pruebas(ASSETS_REPO);
    }
    void TearDown() override {
        // Both the folder and the caches are undone, so no icon made from this test's files
        // reaches the next one.
        Iconos::establecer_directorio_para_pruebas({});
        Iconos::vaciar_caches_para_pruebas();
    }
    QTemporaryDir temporal;
};

TEST_F(CatalogoIconos, SinCarpetaDeAssetsSeDibujaLaFormaEnSuColor) {
    // This folder does not exist, so no artwork can be read and the drawn shapes have to be used.
    Iconos::establecer_directorio_para_pruebas(temporal.path() + "/no_existe/assets/icons");
    struct Caso {
        const char* nombre;
        std::function<QIcon()> icono;
        QRgb color;
        std::vector<QPointF> trazos; // grid points the shape passes through
        std::vector<QPointF> vacios; // grid points it leaves empty
    };
    // The empty points matter as much as the painted ones: (12, 20) is open between the painted
    // bottom corners, so a filled block would fail.
    const std::vector<QPointF> casa_trazos{{12, 3}, {3, 9.5}, {21, 9.5}, {6, 20}, {12, 13}};
    const std::vector<QPointF> casa_vacios{{12, 20}, {12, 16}, {1.5, 20}};
    // Four points at distance 8 from the centre (12, 12), which must itself be empty: a ring, not
    // a disc.
    const std::vector<QPointF> circulo_trazos{{12, 4}, {4, 12}, {20, 12}, {12, 20}};
    const std::vector<QPointF> circulo_vacios{{12, 12}, {3, 3}, {21, 21}};
    const Caso casos[] = {
        {"home", [] { return Iconos::home(48); }, qRgb(0x94, 0xa3, 0xb8), casa_trazos, casa_vacios},
        {"home activo", [] { return Iconos::home(48, {}, true); }, qRgb(0x70, 0x85, 0xde),
         casa_trazos, casa_vacios},
        {"speed", [] { return Iconos::speed(48); }, qRgb(0x70, 0x85, 0xde), circulo_trazos,
         circulo_vacios},
        {"palette", [] { return Iconos::palette(48); }, qRgb(0x70, 0x85, 0xde), circulo_trazos,
         circulo_vacios},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const QImage img = imagen(caso.icono(), 48);
        ASSERT_EQ(img.size(), QSize(48, 48));
        // Tests the colour exactly: one tone among the opaque pixels. Blended edges are already
        // left out by colores_opacos.
        EXPECT_EQ(colores_opacos(img), std::set<QRgb>{caso.color});
        for (const QPointF& p : caso.trazos) {
            EXPECT_TRUE(pintado(img, p.x(), p.y())) << p.x() << "," << p.y();
        }
        for (const QPointF& p : caso.vacios) {
            EXPECT_FALSE(pintado(img, p.x(), p.y())) << p.x() << "," << p.y();
        }
    }
    // No SVG was parsed in the whole test, so the shapes above were drawn and did not come from a
    // file.
    EXPECT_EQ(Iconos::contadores().svg_analizados, 0);
}

TEST_F(CatalogoIconos, MismaPeticionSeAnalizaYDibujaUnaVez) {
    const QIcon primero = Iconos::folder(37);
    const QIcon segundo = Iconos::folder(37);
    EXPECT_EQ(Iconos::contadores().svg_analizados, 1);
    EXPECT_EQ(Iconos::contadores().iconos_dibujados, 1);
    // Equal cache keys mean that both icons share the same data, not just that they look alike.
    EXPECT_EQ(primero.cacheKey(), segundo.cacheKey());

    // Another size renders again from the same parsed file.
    Iconos::folder(38);
    EXPECT_EQ(Iconos::contadores().svg_analizados, 1);
    EXPECT_EQ(Iconos::contadores().iconos_dibujados, 2);
}

TEST_F(CatalogoIconos, TenirConservaSoloElAlfa) {
    // renderizar_svg returns an optional; taking its value directly relies on icon_search.svg
    // being in the repository.
    const QImage original = imagen(*Iconos::renderizar_svg("icon_search.svg", 40), 40);
    const QImage tenido = imagen(*Iconos::renderizar_svg("icon_search.svg", 40, "#10b981"), 40);
    int pintados = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const QRgb o = original.pixel(x, y);
            const QRgb t = tenido.pixel(x, y);
            // One step of difference is allowed for rounding when the colour is applied.
            ASSERT_LE(std::abs(qAlpha(o) - qAlpha(t)), 1) << x << "," << y;
            // Faint pixels are skipped: with little alpha, the stored colour has too few steps to
            // be recovered exactly. For the rest, the three channels together may differ by at
            // most 6.
            if (qAlpha(t) >= 128) {
                ++pintados;
                EXPECT_LE(std::abs(qRed(t) - 0x10) + std::abs(qGreen(t) - 0xb9) +
                              std::abs(qBlue(t) - 0x81),
                          6);
            }
        }
    }
    // Without this, a blank image would pass, since the loop above would have found no pixel to
    // check.
    EXPECT_GT(pintados, 50);
}

TEST_F(CatalogoIconos, UsuarioConColorConservaLosColoresDelArchivo) {
    // The colour asked for is ignored when the file is there: the image equals the one made
    // without it, has several colours and contains no pure red.
    const QImage con_color = imagen(Iconos::user(40, "#ff0000"), 40);
    EXPECT_EQ(con_color, imagen(Iconos::user(40), 40));
    const auto colores = colores_opacos(con_color);
    EXPECT_GE(colores.size(), 2u);
    EXPECT_EQ(colores.count(qRgb(0xff, 0, 0)), 0u);
}

TEST_F(CatalogoIconos, ArchivoAusenteOInvalidoSeBuscaDeNuevo) {
    Iconos::establecer_directorio_para_pruebas(temporal.path());
    // The same path is asked for while absent, then with broken content, then with a valid file,
    // and the caches are not emptied in between. A failure must therefore not be remembered.
    const QString ruta = temporal.filePath("nuevo.svg");
    EXPECT_FALSE(Iconos::renderizar_svg("nuevo.svg", 24).has_value());
    escribir(ruta, "<svg esto no es");
    EXPECT_FALSE(Iconos::renderizar_svg("nuevo.svg", 24).has_value());
    escribir(ruta, R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)"
                   R"(<rect x="4" y="4" width="16" height="16" fill="#000"/></svg>)");
    const auto icono = Iconos::renderizar_svg("nuevo.svg", 24, "#7085DE");
    ASSERT_TRUE(icono.has_value());
    // Pixel (12, 12) lies inside the square from 4 to 20. The file paints it black, so the colour
    // seen here comes from the tint.
    EXPECT_EQ(imagen(*icono, 24).pixel(12, 12), qRgb(0x70, 0x85, 0xde));
}

TEST_F(CatalogoIconos, RutaDelIcoYBandejaSinEmblemasSvg) {
    // base/assets/icons exists but holds no SVG emblem.
    const QString base = temporal.path();
    const QString assets = base + "/assets/icons";
    ASSERT_TRUE(QDir().mkpath(assets));
    Iconos::establecer_directorio_para_pruebas(assets);

    // With no icon anywhere, the path in the asset folder is still returned, so a returned path
    // does not mean that the file exists.
    EXPECT_EQ(Iconos::ruta_icono_ico(), assets + "/app_icon.ico") << "neither exists";

    QImage rojo(32, 32, QImage::Format_ARGB32);
    rojo.fill(qRgb(0xff, 0, 0));
    // Written two levels above assets/icons, the second place searched.
    ASSERT_TRUE(QImageWriter(base + "/app_icon.ico", "ico").write(rojo));
    EXPECT_EQ(Iconos::ruta_icono_ico(), base + "/app_icon.ico");

    const QIcon bandeja = Iconos::tray_icon();
    // With no SVG emblem the tray icon is read from the .ico file, so it offers only the size
    // stored there.
    EXPECT_EQ(bandeja.availableSizes(), QList<QSize>{QSize(32, 32)});
    EXPECT_EQ(imagen(bandeja, 32).pixel(16, 16), qRgb(0xff, 0, 0));

    QImage azul(16, 16, QImage::Format_ARGB32);
    azul.fill(qRgb(0, 0, 0xff));
    // Both files exist from here on. The blue one is in the asset folder, which comes first in the
    // search.
    ASSERT_TRUE(QImageWriter(assets + "/app_icon.ico", "ico").write(azul));
    EXPECT_EQ(Iconos::ruta_icono_ico(), assets + "/app_icon.ico") << "the asset folder wins";
}

TEST_F(CatalogoIconos, BandejaLlevaOchoTamanos) {
    auto tamanos = Iconos::tray_icon().availableSizes();
    // Sorted so that the check does not depend on the order in which Qt lists the sizes. Width
    // alone is enough because the icons are square.
    std::sort(tamanos.begin(), tamanos.end(),
              [](const QSize& a, const QSize& b) { return a.width() < b.width(); });
    const QList<QSize> esperados{{16, 16}, {20, 20}, {24, 24}, {32, 32},
                                 {40, 40}, {48, 48}, {64, 64}, {128, 128}};
    EXPECT_EQ(tamanos, esperados);
}

TEST_F(CatalogoIconos, LogoSinSvgUsaElPngYSinNadaLaNube) {
    Iconos::establecer_directorio_para_pruebas(temporal.path());
    // The folder is empty, so neither the SVG nor the PNG is found and the logo is a shape in the
    // accent colour alone.
    const QImage sin_nada = imagen(Iconos::logo(48), 48);
    EXPECT_EQ(colores_opacos(sin_nada), std::set<QRgb>{qRgb(0x70, 0x85, 0xde)});

    ASSERT_TRUE(QFile::copy(ASSETS_REPO + "/app_logo.png", temporal.filePath("app_logo.png")));
    // Size 50 has not been asked for yet, so an icon cached for 48 cannot be taken for this one.
    const QIcon logo = Iconos::logo(50);
    EXPECT_EQ(logo.availableSizes(), QList<QSize>{QSize(50, 50)});
    EXPECT_GE(colores_opacos(imagen(logo, 50)).size(), 10u) << "the bitmap, not a drawn shape";
}

TEST_F(CatalogoIconos, IconoDeCadaProveedor) {
    // "box" and the empty id have no icon of their own and get the generic cloud.
    const std::pair<std::string, std::function<QIcon()>> casos[] = {
        {"google_drive", [] { return Iconos::google(20); }},
        {"onedrive", [] { return Iconos::onedrive(20); }},
        {"dropbox", [] { return Iconos::dropbox(20); }},
        {"webdav", [] { return Iconos::webdav(20); }},
        {"box", [] { return Iconos::cloud(20); }},
        {"", [] { return Iconos::cloud(20); }},
    };
    for (const auto& [id, esperado] : casos) {
        // The keys match only because an equal request returns the cached icon. This also fixes
        // the default size of icono_proveedor at 20, the size used in the table.
        EXPECT_EQ(Iconos::icono_proveedor(id).cacheKey(), esperado().cacheKey()) << id;
    }
}

// Every file the window reads is in the repository and loads; the tinted ones are glyphs on a
// transparent background, since tinting keeps only their alpha.
TEST(ArteDeIconos, CadaArchivoExisteYSeCarga) {
    asegurar_aplicacion();
    const char* con_tinte[] = {
        "nav_home.svg",           "nav_schedule.svg",  "nav_sync.svg",       "nav_console.svg",
        "nav_settings.svg",       "nav_cloud.svg",     "btn_folder_add.svg", "btn_pause.svg",
        "btn_stop.svg",           "btn_logout.svg",    "btn_refresh.svg",    "icon_folder.svg",
        "icon_file.svg",          "icon_copy.svg",     "icon_check.svg",     "icon_info.svg",
        "icon_rocket.svg",        "icon_onedrive.svg", "icon_dropbox.svg",   "icon_webdav.svg",
        "icon_plus.svg",          "icon_search.svg",   "icon_arrow_up.svg",  "icon_arrow_right.svg",
        "icon_external_link.svg", "icon_clean.svg",    "icon_palette.svg",   "icon_log.svg",
        "stat_speed.svg",         "stat_eta.svg",      "stat_processed.svg", "combobox_chevron.svg",
    };
    // These keep their own colours, so they may fill their background; only their validity and the
    // 24-unit view box are checked.
    const char* a_color[] = {"icon_shield.svg",     "icon_google_drive.svg", "user_avatar.svg",
                             "app_icon_master.svg", "app_icon_claro.svg",    "app_emblem.svg"};
    for (const char* archivo : con_tinte) {
        SCOPED_TRACE(archivo);
        QSvgRenderer svg(ASSETS_REPO + '/' + archivo);
        ASSERT_TRUE(svg.isValid());
        EXPECT_EQ(svg.viewBoxF(), QRectF(0, 0, 24, 24));
        QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents, so it must be cleared before its transparency can
        // be measured.
        img.fill(Qt::transparent);
        {
            // The painter lives in its own block, so it has finished before the pixels are read.
            QPainter pintor(&img);
            svg.render(&pintor);
        }
        // An opaque background would turn into a solid square when tinted. More than 30 % of the
        // image must be empty, and so must the corner.
        EXPECT_GT(fraccion_transparente(img), 0.3);
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    }
    for (const char* archivo : a_color) {
        SCOPED_TRACE(archivo);
        QSvgRenderer svg(ASSETS_REPO + '/' + archivo);
        ASSERT_TRUE(svg.isValid());
        EXPECT_EQ(svg.viewBoxF(), QRectF(0, 0, 24, 24));
    }

    QImageReader png(ASSETS_REPO + "/app_logo.png");
    EXPECT_EQ(png.read().size(), QSize(256, 256));

    QImageReader ico(ASSETS_REPO + "/app_icon.ico");
    std::set<int> lados;
    // An .ico file holds several images, so the reader is moved to each one in turn. Collecting
    // the widths in a set ignores their order in the file and any repeated size.
    for (int i = 0; i < ico.imageCount(); ++i) {
        ico.jumpToImage(i);
        lados.insert(ico.read().width());
    }
    EXPECT_EQ(lados, (std::set<int>{16, 20, 24, 32, 40, 48, 64, 128, 256}));
}

} // namespace
