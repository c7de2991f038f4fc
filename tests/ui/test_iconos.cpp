// The icon catalogue: the compiled-in strips, tinting, both densities, drawn fallbacks, caches,
// the window icon, the artwork of assets/icons, and (where QtSvg exists) that the strips are what
// QtSvg draws from the SVG files.
#include "ui/iconos/iconos.h"
#include "ui/iconos/tiras_iconos.h"
#include "ui/prueba_ventana.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTabWidget>
#include <QTemporaryDir>

#ifdef TARVELIN_CON_QTSVG
#include <QSvgRenderer>
#endif

#include <algorithm>
#include <functional>
#include <set>

using tarvelin::ui::Iconos;
namespace tiras = tarvelin::ui::tiras;

namespace {

// The source folder comes from the build, so the artwork is found whatever directory the test is
// run from.
const QString ASSETS_REPO = QStringLiteral(TARVELIN_DIR_FUENTES "/assets/icons");

QString texto(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QImage imagen(const QIcon& icono, int tamano, qreal densidad = 1.0,
              QIcon::Mode modo = QIcon::Normal) {
    return icono.pixmap(QSize(tamano, tamano), densidad, modo)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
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

// The largest difference of any channel of any pixel, compared premultiplied (where a pixel's
// colour no longer matters once it is transparent); -1 when the sizes differ.
int diferencia_maxima(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return -1;
    }
    const QImage pa = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage pb = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int maxima = 0;
    for (int y = 0; y < pa.height(); ++y) {
        for (int x = 0; x < pa.width(); ++x) {
            const QRgb p = pa.pixel(x, y);
            const QRgb q = pb.pixel(x, y);
            maxima = std::max({maxima, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                               std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return maxima;
}

class CatalogoIconos : public ::testing::Test {
protected:
    void SetUp() override {
        tarvelin::prueba::aplicacion_gui();
        Iconos::vaciar_caches_para_pruebas();
    }
    void TearDown() override {
        Iconos::establecer_directorio_para_pruebas({});
        Iconos::vaciar_caches_para_pruebas();
    }
    QTemporaryDir temporal;
};

TEST_F(CatalogoIconos, SinTirasSeDibujaLaFormaEnSuColor) {
    Iconos::establecer_directorio_para_pruebas(temporal.path() + "/no_existe/assets/icons");
    struct Caso {
        const char* nombre;
        std::function<QIcon()> icono;
        QRgb color;
        std::vector<QPointF> trazos; // grid points the shape passes through
        std::vector<QPointF> vacios; // grid points it leaves empty
    };
    const std::vector<QPointF> casa_trazos{{12, 3}, {3, 9.5}, {21, 9.5}, {6, 20}, {12, 13}};
    const std::vector<QPointF> casa_vacios{{12, 20}, {12, 16}, {1.5, 20}};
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
        EXPECT_EQ(colores_opacos(img), std::set<QRgb>{caso.color});
        for (const QPointF& p : caso.trazos) {
            EXPECT_TRUE(pintado(img, p.x(), p.y())) << p.x() << "," << p.y();
        }
        for (const QPointF& p : caso.vacios) {
            EXPECT_FALSE(pintado(img, p.x(), p.y())) << p.x() << "," << p.y();
        }
        // The drawn shape has its double too.
        EXPECT_EQ(caso.icono().pixmap(QSize(48, 48), 2.0).size(), QSize(96, 96));
    }
    EXPECT_EQ(Iconos::contadores().tiras_leidas, 0);
}

TEST_F(CatalogoIconos, MismaPeticionSeLeeYDibujaUnaVez) {
    const QIcon primero = Iconos::folder(20);
    const QIcon segundo = Iconos::folder(20);
    EXPECT_EQ(Iconos::contadores().tiras_leidas, 1);
    EXPECT_EQ(Iconos::contadores().iconos_dibujados, 1);
    EXPECT_EQ(primero.cacheKey(), segundo.cacheKey());

    // Another size is cut from the same decoded strip, until the event loop runs and lets the
    // strip go.
    Iconos::folder(22);
    EXPECT_EQ(Iconos::contadores().tiras_leidas, 1);
    EXPECT_EQ(Iconos::contadores().iconos_dibujados, 2);
    QCoreApplication::processEvents();
    Iconos::folder(24);
    EXPECT_EQ(Iconos::contadores().tiras_leidas, 2);
    EXPECT_EQ(Iconos::folder(22).cacheKey(), Iconos::folder(22).cacheKey());
    EXPECT_EQ(Iconos::contadores().tiras_leidas, 2) << "finished icons stay";
    EXPECT_EQ(Iconos::tamanos_sin_tira().join(' ').toStdString(), "");
}

TEST_F(CatalogoIconos, TenirConservaSoloElAlfaEnAmbasDensidades) {
    for (const qreal densidad : {1.0, 2.0}) {
        SCOPED_TRACE(densidad);
        const QImage original = imagen(*Iconos::desde_tira("icon_search", 20), 20, densidad);
        const QImage tenido =
            imagen(*Iconos::desde_tira("icon_search", 20, "#10b981"), 20, densidad);
        ASSERT_EQ(tenido.size(), QSize(20, 20) * densidad);
        int pintados = 0;
        for (int y = 0; y < tenido.height(); ++y) {
            for (int x = 0; x < tenido.width(); ++x) {
                const QRgb o = original.pixel(x, y);
                const QRgb t = tenido.pixel(x, y);
                ASSERT_LE(std::abs(qAlpha(o) - qAlpha(t)), 1) << x << "," << y;
                if (qAlpha(t) >= 128) {
                    ++pintados;
                    EXPECT_LE(std::abs(qRed(t) - 0x10) + std::abs(qGreen(t) - 0xb9) +
                                  std::abs(qBlue(t) - 0x81),
                              6);
                }
            }
        }
        EXPECT_GT(pintados, 30 * densidad * densidad);
    }
}

// At twice the density the icon is the strip's double size, not the single one scaled up; where a
// widget asks for more than the icon's size, the icon keeps its own size at both densities, and
// the disabled look still comes from the style.
TEST_F(CatalogoIconos, CadaIconoLlevaSuDobleSinCrecer) {
    const QIcon icono = Iconos::trash(13, "#dc2626");
    EXPECT_EQ(icono.availableSizes(), QList<QSize>{QSize(13, 13)});
    EXPECT_EQ(icono.actualSize(QSize(16, 16)), QSize(13, 13));
    EXPECT_EQ(icono.pixmap(QSize(16, 16), 1.0).size(), QSize(13, 13));

    const QIcon doble = Iconos::folder(20, "#7085DE");
    const QImage a_2x = imagen(doble, 20, 2.0);
    EXPECT_EQ(diferencia_maxima(a_2x, imagen(Iconos::folder(40, "#7085DE"), 40)), 0);
    EXPECT_EQ(doble.pixmap(QSize(20, 20), 2.0).devicePixelRatio(), 2.0);

    // Asked at 16 for an icon of 13 on a double-density screen: 13 units drawn from 26 pixels,
    // centred in the 16 asked for.
    const QImage grande = imagen(icono, 16, 2.0);
    ASSERT_EQ(grande.size(), QSize(32, 32));
    const QImage propio = imagen(Iconos::trash(26, "#dc2626"), 26);
    EXPECT_EQ(diferencia_maxima(grande.copy(3, 3, 26, 26), propio), 0);
    EXPECT_EQ(fraccion_transparente(grande.copy(0, 0, 32, 3)), 1.0);

    EXPECT_NE(imagen(doble, 20, 1.0, QIcon::Disabled), imagen(doble, 20));
}

TEST_F(CatalogoIconos, UsuarioConColorConservaLosColoresDelArchivo) {
    const QImage con_color = imagen(Iconos::user(26, "#ff0000"), 26);
    EXPECT_EQ(con_color, imagen(Iconos::user(26), 26));
    const auto colores = colores_opacos(con_color);
    EXPECT_GE(colores.size(), 2u);
    EXPECT_EQ(colores.count(qRgb(0xff, 0, 0)), 0u);
}

TEST_F(CatalogoIconos, TiraAusenteODeOtraMedidaSeBuscaDeNuevo) {
    Iconos::establecer_directorio_para_pruebas(temporal.path());
    const QString ruta = temporal.filePath("icon_plus.png");
    EXPECT_FALSE(Iconos::desde_tira("icon_plus", 24).has_value());
    QImage otra_medida(24, 24, QImage::Format_ARGB32);
    otra_medida.fill(Qt::black);
    ASSERT_TRUE(otra_medida.save(ruta));
    EXPECT_FALSE(Iconos::desde_tira("icon_plus", 24).has_value());
    EXPECT_FALSE(Iconos::desde_tira("no_es_una_tira", 24).has_value());

    // A strip of the right layout, opaque where the 24 pixel size sits.
    const auto lados = tiras::lados(*tiras::buscar("icon_plus"));
    QImage tira(tiras::ancho(lados), tiras::alto(lados), QImage::Format_ARGB32);
    tira.fill(Qt::transparent);
    {
        QPainter pintor(&tira);
        pintor.fillRect(tiras::desplazamiento(lados, 24), 0, 24, 24, Qt::black);
    }
    ASSERT_TRUE(QFile::remove(ruta));
    ASSERT_TRUE(tira.save(ruta));
    const auto icono = Iconos::desde_tira("icon_plus", 24, "#7085DE");
    ASSERT_TRUE(icono.has_value());
    EXPECT_EQ(colores_opacos(imagen(*icono, 24)), std::set<QRgb>{qRgb(0x70, 0x85, 0xde)});
    EXPECT_EQ(fraccion_transparente(imagen(*icono, 24, 2.0)), 1.0) << "the 48 size is empty";
}

TEST_F(CatalogoIconos, TamanoQueLaTiraNoTieneSeEscalaYSeAnota) {
    const QImage img = imagen(Iconos::folder(17, "#7085DE"), 17);
    EXPECT_EQ(img.size(), QSize(17, 17));
    EXPECT_EQ(colores_opacos(img), std::set<QRgb>{qRgb(0x70, 0x85, 0xde)});
    EXPECT_EQ(Iconos::tamanos_sin_tira().join(' ').toStdString(), "icon_folder@17 icon_folder@34");
}

TEST_F(CatalogoIconos, RutaDelIcoYBandejaSinEmblemas) {
    // base/assets/icons exists but holds no emblem strip.
    const QString base = temporal.path();
    const QString assets = base + "/assets/icons";
    ASSERT_TRUE(QDir().mkpath(assets));
    Iconos::establecer_directorio_para_pruebas(assets);

    EXPECT_EQ(Iconos::ruta_icono_ico(), assets + "/app_icon.ico") << "neither exists";

    QImage rojo(32, 32, QImage::Format_ARGB32);
    rojo.fill(qRgb(0xff, 0, 0));
    ASSERT_TRUE(QImageWriter(base + "/app_icon.ico", "ico").write(rojo));
    EXPECT_EQ(Iconos::ruta_icono_ico(), base + "/app_icon.ico");

    const QIcon bandeja = Iconos::tray_icon();
    EXPECT_EQ(bandeja.availableSizes(), QList<QSize>{QSize(32, 32)});
    EXPECT_EQ(imagen(bandeja, 32).pixel(16, 16), qRgb(0xff, 0, 0));

    QImage azul(16, 16, QImage::Format_ARGB32);
    azul.fill(qRgb(0, 0, 0xff));
    ASSERT_TRUE(QImageWriter(assets + "/app_icon.ico", "ico").write(azul));
    EXPECT_EQ(Iconos::ruta_icono_ico(), assets + "/app_icon.ico") << "the asset folder wins";
}

TEST_F(CatalogoIconos, BandejaLlevaOchoTamanosDelEmblema) {
    const QIcon bandeja = Iconos::tray_icon();
    auto tamanos = bandeja.availableSizes();
    std::sort(tamanos.begin(), tamanos.end(),
              [](const QSize& a, const QSize& b) { return a.width() < b.width(); });
    const QList<QSize> esperados{{16, 16}, {20, 20}, {24, 24}, {32, 32},
                                 {40, 40}, {48, 48}, {64, 64}, {128, 128}};
    EXPECT_EQ(tamanos, esperados);
    EXPECT_EQ(diferencia_maxima(imagen(bandeja, 64), imagen(Iconos::emblem(64), 64)), 0);
    EXPECT_GE(colores_opacos(imagen(bandeja, 128)).size(), 10u) << "the emblem in its colours";
}

TEST_F(CatalogoIconos, LogoSinTirasUsaElPngYSinNadaLaNube) {
    Iconos::establecer_directorio_para_pruebas(temporal.path());
    const QImage sin_nada = imagen(Iconos::logo(48), 48);
    EXPECT_EQ(colores_opacos(sin_nada), std::set<QRgb>{qRgb(0x70, 0x85, 0xde)});

    ASSERT_TRUE(QFile::copy(ASSETS_REPO + "/app_logo.png", temporal.filePath("app_logo.png")));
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

// Every tab of the window in both themes, with accounts connected and not: every icon it asks
// for is in a strip at that size and at its double.
class IconosDeLaVentana : public tarvelin::prueba::PruebaVentana {};

TEST_F(IconosDeLaVentana, CadaIconoQuePideEstaEnSuTiraEnAmbasDensidades) {
    Iconos::vaciar_caches_para_pruebas();
    google->autenticado = true;
    webdav->autenticado = true;
    auto& v = crear();
    v.show();
    // A folder and a file on each cloud: the home tab draws each one's icon.
    std::vector<tarvelin::CarpetaSincronizada> carpetas;
    std::vector<tarvelin::ArchivoIndividual> archivos;
    for (const char* id : {"google_drive", "onedrive", "dropbox", "webdav"}) {
        carpetas.emplace_back().ruta_local = std::string("/datos/") + id;
        carpetas.back().proveedor = id;
        archivos.emplace_back().local = std::string("/datos/") + id + ".txt";
        archivos.back().nombre = std::string(id) + ".txt";
        archivos.back().proveedor = id;
    }
    v.actualizar_elementos_sincronizados(carpetas, archivos);
    for (const char* tema : {"claro", "oscuro"}) {
        v.cambiar_tema(tema, false);
        for (int i = 0; i < v.tabs->count(); ++i) {
            v.tabs->setCurrentIndex(i);
            QApplication::processEvents();
            v.grab();
        }
    }
    EXPECT_GT(Iconos::contadores().tiras_leidas, 20);
    EXPECT_EQ(Iconos::tamanos_sin_tira().join(' ').toStdString(), "");
    v.hide();
}

// The files the strips are made from are in the repository and fit what the catalogue does with
// them: 24-unit view boxes, and tinted glyphs on a transparent background (tinting keeps only
// the alpha). The ICO and the PNG logo are there too.
TEST(ArteDeIconos, CadaArchivoExisteYSeLee) {
    tarvelin::prueba::aplicacion_gui();
    const std::set<std::string_view> a_color{"icon_shield",     "icon_google_drive", "user_avatar",
                                             "app_icon_master", "app_icon_claro",    "app_emblem"};
    for (const tiras::Tira& tira : tiras::TIRAS) {
        SCOPED_TRACE(texto(tira.nombre).toStdString());
        EXPECT_TRUE(QFile::exists(ASSETS_REPO + '/' + texto(tira.nombre) + ".svg"));
        const auto lados = tiras::lados(tira);
        const QImage img(":/iconos/" + texto(tira.nombre) + ".png");
        ASSERT_EQ(img.size(), QSize(tiras::ancho(lados), tiras::alto(lados)));
        if (a_color.count(tira.nombre) == 0) {
            const QImage l48 = img.copy(tiras::desplazamiento(lados, 48), 0, 48, 48);
            EXPECT_GT(fraccion_transparente(l48), 0.3);
            EXPECT_EQ(qAlpha(l48.pixel(0, 0)), 0);
        }
    }
    for (const tiras::Suelta& suelta : tiras::SUELTAS) {
        SCOPED_TRACE(texto(suelta.salida).toStdString());
        const QString base = ":/iconos/" + texto(suelta.salida);
        EXPECT_EQ(QImage(base + ".png").size(), QSize(suelta.lado, suelta.lado));
        EXPECT_EQ(QImage(base + "@2x.png").size(), QSize(2 * suelta.lado, 2 * suelta.lado));
    }

    QImageReader png(ASSETS_REPO + "/app_logo.png");
    EXPECT_EQ(png.read().size(), QSize(256, 256));

    QImageReader ico(ASSETS_REPO + "/app_icon.ico");
    std::set<int> lados;
    for (int i = 0; i < ico.imageCount(); ++i) {
        ico.jumpToImage(i);
        lados.insert(ico.read().width());
    }
    EXPECT_EQ(lados, (std::set<int>{16, 20, 24, 32, 40, 48, 64, 128, 256}));
}

#ifdef TARVELIN_CON_QTSVG

// What the window drew when it rendered each SVG itself: a transparent square, antialiased,
// then (for a tinted icon) every pixel given the tint and keeping its alpha.
QImage como_qtsvg(const QString& svg, int lado, const QString& tinte) {
    QSvgRenderer renderer(svg);
    EXPECT_TRUE(renderer.isValid()) << svg.toStdString();
    QPixmap pixmap(lado, lado);
    pixmap.fill(Qt::transparent);
    QPainter pintor(&pixmap);
    pintor.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    renderer.render(&pintor, QRectF(0, 0, lado, lado));
    if (!tinte.isEmpty()) {
        pintor.setCompositionMode(QPainter::CompositionMode_SourceIn);
        pintor.fillRect(pixmap.rect(), QColor(tinte));
    }
    pintor.end();
    return pixmap.toImage();
}

// The committed strips are current: each icon at each size, through the catalogue, is what
// QtSvg draws from the SVG of assets/icons. After an SVG changes,
// `cmake --build build --target iconos_png` writes them again.
TEST(ArteDeIconos, LasTirasSonLoQueDibujaQtSvg) {
    tarvelin::prueba::aplicacion_gui();
    Iconos::vaciar_caches_para_pruebas();
    const std::set<std::string_view> a_color{"icon_shield",     "icon_google_drive", "user_avatar",
                                             "app_icon_master", "app_icon_claro",    "app_emblem"};
    for (const tiras::Tira& tira : tiras::TIRAS) {
        const QString nombre = texto(tira.nombre);
        const QString tinte = a_color.count(tira.nombre) ? QString() : QStringLiteral("#10b981");
        for (const int lado : tiras::lados(tira)) {
            SCOPED_TRACE((nombre + '@' + QString::number(lado)).toStdString());
            const auto icono = Iconos::desde_tira(nombre, lado, tinte);
            ASSERT_TRUE(icono.has_value());
            EXPECT_LE(
                diferencia_maxima(imagen(*icono, lado),
                                  como_qtsvg(ASSETS_REPO + '/' + nombre + ".svg", lado, tinte)),
                1);
        }
    }
    for (const tiras::Suelta& suelta : tiras::SUELTAS) {
        const QString svg = ASSETS_REPO + '/' + texto(suelta.nombre) + ".svg";
        const QString base = ":/iconos/" + texto(suelta.salida);
        SCOPED_TRACE(base.toStdString());
        EXPECT_LE(diferencia_maxima(QImage(base + ".png"), como_qtsvg(svg, suelta.lado, {})), 1);
        EXPECT_LE(diferencia_maxima(QImage(base + "@2x.png"), como_qtsvg(svg, 2 * suelta.lado, {})),
                  1);
    }
    Iconos::vaciar_caches_para_pruebas();
}

#endif

} // namespace
