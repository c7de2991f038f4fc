/*
 * Turns an icon name, pixel size and colour into a QIcon, taking the artwork from a PNG strip when
 * one fits and drawing a vector shape otherwise. The named methods pick a strip, a fallback shape
 * and a default colour, and most go through archivo_o to desde_tira, which cuts, tints and caches.
 * Both routes build a pair of pixmaps in con_doble_densidad and keep the result in the shared
 * Estado. The application icons have longer fallback chains that also look on disk. Pointers to
 * decoded strips are good only until control returns to the event loop.
 */
#include "ui/iconos/iconos.h"

#include "services/proveedores/registros_nube.h"
#include "ui/estilo/tema.h"
#include "ui/iconos/formas_vectoriales.h"
#include "ui/iconos/icono_doble_densidad.h"
#include "ui/iconos/tiras_iconos.h"
#include "ui/recursos.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <array>
#include <functional>
#include <map>

namespace tarvelin::ui {
namespace {

// Reads the token at each call instead of keeping its value, so a changed token gives a new colour
// text and with it a new cache key.
QString acento() {
    return color_token("azul_accion");
}
QString verde() {
    return color_token("verde_exito");
}
QString nav_inactivo() {
    return color_token("gris_medio");
}

// Sizes of the window and tray icon, so the shell finds a sharp one at any scale.
constexpr std::array TAMANOS_BANDEJA{16, 20, 24, 32, 40, 48, 64, 128};

// Iconos has no instances, so its static methods share this one object through estado().
struct Estado {
    QString directorio_pruebas;
    QHash<QString, QIcon> iconos;
    // tira_de returns the address of a stored image. A std::map keeps that address when other
    // strips are inserted; a QHash could move its entries as it grows.
    std::map<QString, QImage> tiras;
    // True while the clearing timer is queued, so a run of strip loads starts one timer instead of
    // one each.
    bool liberacion_pendiente = false;
    QStringList sin_tira;
    Iconos::Contadores contadores;
};

// Lives until the process ends: icons must not be destroyed after the QGuiApplication is gone,
// which a static object's destructor would do.
Estado& estado() {
    static Estado* e = new Estado;
    return *e;
}

// For files that live on disk. Strips build their own path in tira_de, because by default they
// come from the compiled-in resources.
QString ruta_asset(const QString& archivo) {
    return Iconos::directorio_assets() + '/' + archivo;
}

// The strip of `nombre` when its image has the layout of the table, cached only then so that a
// strip that appears later is still found.
const QImage* tira_de(const QString& nombre, const tiras::Tira& tira) {
    // The returned pointer belongs to the cache: use it before going back to the event loop and do
    // not store it.
    auto& e = estado();
    if (const auto it = e.tiras.find(nombre); it != e.tiras.end()) {
        return &it->second;
    }
    const QString& prueba = e.directorio_pruebas;
    const QString ruta =
        (prueba.isEmpty() ? QStringLiteral(":/iconos") : prueba) + '/' + nombre + ".png";
    // Tested before the counter goes up, so a missing strip is not counted as read, while one that
    // fails the size test below is.
    if (!QFileInfo(ruta).isFile()) {
        return nullptr;
    }
    ++e.contadores.tiras_leidas;
    QImage imagen(ruta);
    const auto lados = tiras::lados(tira);
    // The cell sizes of a glyph strip add up to 610, so it must be 610 by 64; a large one must be
    // 1090 by 256. An image that could not be decoded has size 0 by 0 and is turned away by the
    // same test.
    if (imagen.size() != QSize(tiras::ancho(lados), tiras::alto(lados))) {
        return nullptr;
    }
    // Gives later painting and scaling one format with an alpha channel, whatever the PNG used;
    // QPainter cannot paint on an indexed image.
    imagen.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (!e.liberacion_pendiente) {
        // Decoded strips take some megabytes and are wanted only while a window is being built
        // or restyled: they go when the event loop next runs, and the finished icons stay.
        e.liberacion_pendiente = true;
        // A zero timeout fires once control is back in the event loop, so icons made in one go
        // share the decoded strips.
        QTimer::singleShot(0, [] {
            estado().tiras.clear();
            estado().liberacion_pendiente = false;
        });
    }
    return &e.tiras.emplace(nombre, std::move(imagen)).first->second;
}

// Size `lado` cut from the strip; a size the strip lacks is scaled down from the next larger one
// (or up from the largest) and noted, since the window should only ask for sizes it has.
QImage recortar(const QImage& imagen, const tiras::Tira& tira, int lado) {
    const auto lados = tiras::lados(tira);
    // In a glyph strip, size 20 starts at 12+13+14+15+16+18 = 88, so the square at (88, 0) is
    // copied. Cells are aligned to the top, hence y is 0.
    if (const int x = tiras::desplazamiento(lados, lado); x >= 0) {
        return imagen.copy(x, 0, lado, lado);
    }
    estado().sin_tira.append(QStringLiteral("%1@%2").arg(QLatin1String(tira.nombre)).arg(lado));
    // The sizes ascend, so the first larger one is the nearest. In a glyph strip, 17 is shrunk
    // from the 18 cell at column 70, while 80 is beyond the last size and is enlarged from the 64
    // cell at column 546.
    const auto mayor = std::find_if(lados.begin(), lados.end(), [&](int l) { return l > lado; });
    const int origen = mayor == lados.end() ? lados.back() : *mayor;
    return imagen.copy(tiras::desplazamiento(lados, origen), 0, origen, origen)
        .scaled(lado, lado, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage tenir(QImage imagen, const QString& color) {
    if (!color.isEmpty()) {
        // Keeps each pixel's alpha and replaces its colour.
        QPainter pintor(&imagen);
        // SourceIn multiplies the new colour by the alpha already there: under opaque red, a pixel
        // of alpha 128 becomes red at alpha 128 and a clear pixel stays clear.
        pintor.setCompositionMode(QPainter::CompositionMode_SourceIn);
        pintor.fillRect(imagen.rect(), QColor(color));
    }
    return imagen;
}

// One icon holding the size asked for and its double, for screens at twice the density.
QIcon con_doble_densidad(const std::function<QPixmap(int)>& dibujar, int tamano) {
    // Counts one per icon, not per pixmap. Cache hits return before reaching this point.
    ++estado().contadores.iconos_dibujados;
    // For size 20 the callback runs with 20 and then 40, so the dense version is made at its own
    // size and not by enlarging the first.
    const QPixmap sencillo = dibujar(tamano);
    return icono_doble_densidad(sencillo, dibujar(2 * tamano));
}

QPixmap lienzo(int tamano) {
    QPixmap pixmap(tamano, tamano);
    // A new QPixmap has undefined contents, so it must be cleared before a shape is stroked on it.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QString o_defecto(const QString& color, const QString& defecto) {
    return color.isEmpty() ? defecto : color;
}

QString color_navegacion(const QString& color, bool activo, const QString& activo_defecto) {
    // An explicit colour wins; `activo` matters only when `color` is empty.
    return o_defecto(color, activo ? activo_defecto : nav_inactivo());
}

template <typename Respaldo>
QIcon archivo_o(const char* archivo, int tamano, const QString& tinte, Respaldo respaldo) {
    // The fallback is a callable so that no shape is drawn or cached when the strip works.
    if (auto icono = Iconos::desde_tira(QLatin1String(archivo), tamano, tinte)) {
        return *icono;
    }
    return respaldo();
}

// A tinted glyph, or shape `forma` in the same colour.
QIcon glifo(const char* archivo, const char* forma, int tamano, const QString& color) {
    return archivo_o(archivo, tamano, color, [&] {
        return Iconos::crear_icono_vectorial(QLatin1String(forma), tamano, color);
    });
}

// An icon in its own colours; the colour is only for the drawn shape.
QIcon a_color_propio(const char* archivo, const char* forma, int tamano, const QString& color) {
    // The empty tint keeps the strip's own colours, so calls with different colours share one
    // "original" cache entry.
    return archivo_o(archivo, tamano, {}, [&] {
        return Iconos::crear_icono_vectorial(QLatin1String(forma), tamano, color);
    });
}

} // namespace

QString Iconos::directorio_assets() {
    const QString& prueba = estado().directorio_pruebas;
    return prueba.isEmpty() ? directorio_iconos() : prueba;
}

void Iconos::establecer_directorio_para_pruebas(const QString& carpeta) {
    // Paths are later joined with '/', so Windows separators are converted here once.
    estado().directorio_pruebas = QDir::fromNativeSeparators(carpeta);
}

void Iconos::vaciar_caches_para_pruebas() {
    auto& e = estado();
    e.iconos.clear();
    // The pending flag is left alone: a timer already queued still runs and resets it. The test
    // folder is kept too.
    e.tiras.clear();
    e.sin_tira.clear();
    e.contadores = {};
}

Iconos::Contadores Iconos::contadores() {
    return estado().contadores;
}

QStringList Iconos::tamanos_sin_tira() {
    return estado().sin_tira;
}

std::optional<QIcon> Iconos::desde_tira(const QString& nombre, int tamano, const QString& color) {
    const tiras::Tira* tira = tiras::buscar(nombre.toStdString());
    if (tamano <= 0 || tira == nullptr) {
        return std::nullopt;
    }
    auto& e = estado();
    // For example "png_icon_folder_20_original". The colour goes in as written, so "#fff" and
    // "#FFF" make two entries.
    const QString clave = QStringLiteral("png_%1_%2_%3")
                              .arg(nombre)
                              .arg(tamano)
                              .arg(color.isEmpty() ? QStringLiteral("original") : color);
    if (const auto it = e.iconos.constFind(clave); it != e.iconos.constEnd()) {
        return *it;
    }
    const QImage* imagen = tira_de(nombre, *tira);
    // Failure is not cached. The fallback shape is stored under a "vec_" key, so it cannot hide a
    // strip that appears later.
    if (imagen == nullptr) {
        return std::nullopt;
    }
    // The callback captures by reference and is finished with before this call returns, while the
    // strip is still in the cache.
    QIcon icono = con_doble_densidad(
        [&](int lado) { return QPixmap::fromImage(tenir(recortar(*imagen, *tira, lado), color)); },
        tamano);
    e.iconos.insert(clave, icono);
    return icono;
}

QIcon Iconos::crear_icono_vectorial(const QString& tipo, int tamano, const QString& color,
                                    double grosor) {
    if (tamano <= 0) {
        return {};
    }
    auto& e = estado();
    // QString::number keeps six significant digits, so stroke widths that differ beyond that share
    // an entry.
    const QString clave = QStringLiteral("vec_%1_%2_%3_%4")
                              .arg(tipo)
                              .arg(tamano)
                              .arg(color)
                              .arg(QString::number(grosor));
    if (const auto it = e.iconos.constFind(clave); it != e.iconos.constEnd()) {
        return *it;
    }
    // The outline is built once and stroked at both sizes.
    const QPainterPath trazado = trazado_forma(tipo);
    QIcon icono = con_doble_densidad(
        [&](int lado) {
            QPixmap pixmap = lienzo(lado);
            QPainter pintor(&pixmap);
            pintor.setRenderHint(QPainter::Antialiasing);
            // Every shape is designed on a 24 by 24 grid.
            pintor.scale(lado / 24.0, lado / 24.0);
            // The width is in grid units and grows with the scale: 1.75 becomes 3.5 pixels at size
            // 48 and about 1.46 at size 20.
            pintor.setPen(QPen(QColor(color), grosor, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            pintor.setBrush(Qt::NoBrush);
            pintor.drawPath(trazado);
            return pixmap;
        },
        tamano);
    e.iconos.insert(clave, icono);
    return icono;
}

QIcon Iconos::home(int tamano, const QString& color, bool activo) {
    return glifo("nav_home", "home", tamano, color_navegacion(color, activo, acento()));
}
QIcon Iconos::schedule(int tamano, const QString& color, bool activo) {
    return glifo("nav_schedule", "schedule", tamano, color_navegacion(color, activo, acento()));
}
QIcon Iconos::sync(int tamano, const QString& color, bool activo) {
    // Unlike the other navigation icons, the active default here is the green token.
    return glifo("nav_sync", "sync", tamano, color_navegacion(color, activo, verde()));
}
QIcon Iconos::description(int tamano, const QString& color, bool activo) {
    return glifo("nav_console", "console", tamano, color_navegacion(color, activo, acento()));
}
QIcon Iconos::settings(int tamano, const QString& color, bool activo) {
    return glifo("nav_settings", "settings", tamano, color_navegacion(color, activo, acento()));
}
QIcon Iconos::cloud(int tamano, const QString& color, bool activo) {
    return glifo("nav_cloud", "cloud", tamano, color_navegacion(color, activo, acento()));
}

QIcon Iconos::folder_add(int tamano, const QString& color) {
    return glifo("btn_folder_add", "folder", tamano, o_defecto(color, acento()));
}
QIcon Iconos::new_folder(int tamano, const QString& color) {
    // Shares its artwork with folder_add; only the default colour differs.
    return glifo("btn_folder_add", "folder", tamano, o_defecto(color, color_token("ambar")));
}
QIcon Iconos::folder(int tamano, const QString& color) {
    return glifo("icon_folder", "folder", tamano,
                 o_defecto(color, color_token("amarillo_carpeta")));
}
QIcon Iconos::file(int tamano, const QString& color) {
    return glifo("icon_file", "file", tamano, o_defecto(color, color_token("gris_medio")));
}
QIcon Iconos::copy(int tamano, const QString& color) {
    return glifo("icon_copy", "file", tamano, o_defecto(color, color_token("azul_icono")));
}
QIcon Iconos::pause(int tamano, const QString& color) {
    return glifo("btn_pause", "pause", tamano, o_defecto(color, color_token("naranja_pausa")));
}
QIcon Iconos::stop(int tamano, const QString& color) {
    return glifo("btn_stop", "stop", tamano, o_defecto(color, color_token("rojo_suave")));
}
QIcon Iconos::logout(int tamano, const QString& color) {
    return glifo("btn_logout", "logout", tamano, o_defecto(color, color_token("rojo_suave")));
}
QIcon Iconos::refresh(int tamano, const QString& color) {
    return glifo("btn_refresh", "sync", tamano, o_defecto(color, color_token("gris_claro")));
}
QIcon Iconos::trash(int tamano, const QString& color) {
    // No file: always drawn.
    return crear_icono_vectorial(QStringLiteral("trash"), tamano,
                                 o_defecto(color, color_token("rojo_suave")));
}
QIcon Iconos::speed(int tamano, const QString& color) {
    return glifo("stat_speed", "speed", tamano, o_defecto(color, acento()));
}
QIcon Iconos::eta(int tamano, const QString& color) {
    const QString tinte = o_defecto(color, acento());
    // The fallback is itself a named icon, so the "nav_schedule" strip is tried before the shape
    // is drawn. Passing `tinte` keeps this icon's colour instead of the navigation default.
    return archivo_o("stat_eta", tamano, tinte, [&] { return schedule(tamano, tinte); });
}
QIcon Iconos::processed(int tamano, const QString& color) {
    const QString tinte = o_defecto(color, verde());
    // Same two-step fallback: the "icon_check" strip, then the check shape.
    return archivo_o("stat_processed", tamano, tinte, [&] { return check(tamano, tinte); });
}
QIcon Iconos::check(int tamano, const QString& color) {
    return glifo("icon_check", "check", tamano, o_defecto(color, verde()));
}
QIcon Iconos::info(int tamano, const QString& color) {
    return glifo("icon_info", "info", tamano, o_defecto(color, acento()));
}
QIcon Iconos::user(int tamano, const QString& color) {
    return a_color_propio("user_avatar", "user", tamano,
                          o_defecto(color, color_token("gris_medio")));
}
QIcon Iconos::shield(int tamano, const QString& color) {
    // The drawn fallback is the "settings" shape.
    return a_color_propio("icon_shield", "settings", tamano,
                          o_defecto(color, color_token("rojo_icono")));
}
QIcon Iconos::rocket(int tamano, const QString& color) {
    return glifo("icon_rocket", "rocket", tamano, o_defecto(color, acento()));
}
QIcon Iconos::google(int tamano, const QString& color) {
    return a_color_propio("icon_google_drive", "cloud", tamano, o_defecto(color, acento()));
}
// A cloud's brand colour is part of its provider's own description.
static QString color_marca(std::string_view id) {
    // An id without a description falls back to the accent colour.
    const auto p = presentacion_de(id);
    return p ? QString::fromUtf8(p->color_marca.data(),
                                 static_cast<qsizetype>(p->color_marca.size()))
             : acento();
}
QIcon Iconos::onedrive(int tamano, const QString& color) {
    return glifo("icon_onedrive", "onedrive", tamano, o_defecto(color, color_marca(ID_ONEDRIVE)));
}
QIcon Iconos::dropbox(int tamano, const QString& color) {
    return glifo("icon_dropbox", "dropbox", tamano, o_defecto(color, color_marca(ID_DROPBOX)));
}
QIcon Iconos::webdav(int tamano, const QString& color) {
    return glifo("icon_webdav", "webdav", tamano, o_defecto(color, color_marca(ID_WEBDAV)));
}
QIcon Iconos::plus(int tamano, const QString& color) {
    return glifo("icon_plus", "plus", tamano, o_defecto(color, verde()));
}
QIcon Iconos::search(int tamano, const QString& color) {
    return glifo("icon_search", "search", tamano, o_defecto(color, acento()));
}
QIcon Iconos::arrow_up(int tamano, const QString& color) {
    return glifo("icon_arrow_up", "arrow_up", tamano, o_defecto(color, color_token("gris_claro")));
}
QIcon Iconos::arrow_right(int tamano, const QString& color) {
    return glifo("icon_arrow_right", "arrow_right", tamano,
                 o_defecto(color, color_token("gris_texto")));
}
QIcon Iconos::external_link(int tamano, const QString& color) {
    return glifo("icon_external_link", "external_link", tamano, o_defecto(color, acento()));
}
QIcon Iconos::clean(int tamano, const QString& color) {
    const QString tinte = o_defecto(color, color_token("gris_oscuro"));
    return archivo_o("icon_clean", tamano, tinte, [&] { return trash(tamano, tinte); });
}
QIcon Iconos::palette(int tamano, const QString& color) {
    // No "edit" shape is designed: the fallback is the plain circle.
    return glifo("icon_palette", "edit", tamano, o_defecto(color, acento()));
}
QIcon Iconos::log(int tamano, const QString& color) {
    return glifo("icon_log", "file", tamano, o_defecto(color, color_token("gris_oscuro")));
}

QIcon Iconos::emblem(int tamano) {
    // The emblem tries the master and emblem SVGs and then falls back to the logo, whose own
    // chain starts with the same two files.
    return logo(tamano);
}

QIcon Iconos::logo(int tamano) {
    // A size of zero or less fails for both names and also skips the image below.
    for (const char* archivo : {"app_icon_master", "app_emblem"}) {
        if (auto icono = desde_tira(QLatin1String(archivo), tamano)) {
            return *icono;
        }
    }
    const QPixmap mapa(ruta_asset(QStringLiteral("app_logo.png")));
    if (!mapa.isNull() && tamano > 0) {
        // The aspect ratio is kept, so a 200 by 100 image asked for at 64 becomes 64 by 32. This
        // branch is not cached: the file is read at each call that gets here.
        return QIcon(mapa.scaled(tamano, tamano, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    return cloud(tamano, acento(), true);
}

QString Iconos::ruta_icono_ico() {
    QString en_assets = ruta_asset(QStringLiteral("app_icon.ico"));
    if (QFileInfo::exists(en_assets)) {
        return en_assets;
    }
    // cleanPath folds the two "..": "/x/assets/icons/../../app_icon.ico" becomes
    // "/x/app_icon.ico".
    QString en_base = QDir::cleanPath(directorio_assets() + QStringLiteral("/../../app_icon.ico"));
    if (QFileInfo::exists(en_base)) {
        return en_base;
    }
    // Neither file exists here, so a caller has to test the path before using it, as tray_icon
    // does.
    return en_assets;
}

QIcon Iconos::tray_icon() {
    for (const char* archivo : {"app_icon_master", "app_icon_claro", "app_emblem"}) {
        const tiras::Tira* tira = tiras::buscar(archivo);
        // Dereferenced without a test, so every name in this list must stay in the TIRAS table.
        const QImage* imagen = tira_de(QLatin1String(archivo), *tira);
        if (imagen == nullptr) {
            continue;
        }
        QIcon icono;
        for (const int tamano : TAMANOS_BANDEJA) {
            // The three strips are large ones and hold all of TAMANOS_BANDEJA, so nothing is
            // scaled or noted as lacking. A size added there must also be in LADOS_GRANDES to stay
            // sharp.
            icono.addPixmap(QPixmap::fromImage(recortar(*imagen, *tira, tamano)));
        }
        return icono;
    }
    const QString ico = ruta_icono_ico();
    if (QFileInfo::exists(ico)) {
        // An unreadable ICO would give an icon with nothing in it; the emblem is better.
        QIcon icono(ico);
        if (!icono.availableSizes().isEmpty()) {
            return icono;
        }
    }
    return emblem(32);
}

QIcon Iconos::icono_proveedor(const std::string& id_proveedor, int tamano) {
    // Ids are compared exactly, case included. No colour is passed on, so each icon uses its
    // default.
    if (id_proveedor == "google_drive") {
        return google(tamano);
    }
    if (id_proveedor == "onedrive") {
        return onedrive(tamano);
    }
    if (id_proveedor == "dropbox") {
        return dropbox(tamano);
    }
    if (id_proveedor == "webdav") {
        return webdav(tamano);
    }
    return cloud(tamano);
}

} // namespace tarvelin::ui
