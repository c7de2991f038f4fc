/*
 * Supplies the interface's icons: each named method picks an SVG file, a tint and a fallback, and
 * gets a QIcon back. renderizar_svg parses the file once, draws it at the wanted size and caches
 * the result; if the file can't be used, crear_icono_vectorial usually strokes a shape from
 * trazado_forma instead. Caches, counters and the test folder live in one shared Estado with no
 * locking, and pixmaps belong to the GUI thread, so calls must come from there. Default tints are
 * fixed here and do not follow the active theme.
 */
#include "ui/iconos/iconos.h"

#include "ui/iconos/formas_vectoriales.h"
#include "ui/recursos.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QSvgRenderer>

#include <array>
#include <map>
#include <memory>

namespace tarvelin::ui {
namespace {

const QString ACENTO = QStringLiteral("#7085DE");
const QString VERDE = QStringLiteral("#10b981");
const QString NAV_INACTIVO = QStringLiteral("#94a3b8");

// Sizes of the window and tray icon, so the shell finds a sharp one at any scale.
constexpr std::array TAMANOS_BANDEJA{16, 20, 24, 32, 40, 48, 64, 128};

// `iconos` holds finished icons under a key made from all their drawing parameters, and
// `renderers` holds parsed files by bare file name. The latter is a std::map because QHash needs
// copyable values and unique_ptr is not copyable.
struct Estado {
    QString directorio_pruebas;
    QHash<QString, QIcon> iconos;
    std::map<QString, std::unique_ptr<QSvgRenderer>> renderers;
    Iconos::Contadores contadores;
};

// Lives until the process ends: icons and renderers must not be destroyed after the
// QGuiApplication is gone, which a static object's destructor would do.
Estado& estado() {
    static Estado* e = new Estado;
    return *e;
}

QString ruta_asset(const QString& archivo) {
    return Iconos::directorio_assets() + '/' + archivo;
}

// The parsed file, cached only when valid so that a file that appears later is still found.
QSvgRenderer* renderer_de(const QString& archivo) {
    auto& e = estado();
    if (const auto it = e.renderers.find(archivo); it != e.renderers.end()) {
        return it->second.get();
    }
    const QString ruta = ruta_asset(archivo);
    if (!QFileInfo(ruta).isFile()) {
        return nullptr;
    }
    // Counts attempts, not successes: a broken file is parsed and counted again on each request
    // that reaches this point.
    ++e.contadores.svg_analizados;
    auto renderer = std::make_unique<QSvgRenderer>(ruta);
    if (!renderer->isValid()) {
        return nullptr;
    }
    // The map keeps ownership. The returned pointer is valid until the caches are emptied, so
    // callers use it at once and do not store it.
    return e.renderers.emplace(archivo, std::move(renderer)).first->second.get();
}

QPixmap lienzo(int tamano) {
    QPixmap pixmap(tamano, tamano);
    // A new pixmap has undefined contents. Without this fill, stray pixels would surround the
    // drawing, and tinting relies on the empty areas having alpha 0.
    pixmap.fill(Qt::transparent);
    ++estado().contadores.iconos_dibujados;
    return pixmap;
}

// An empty `color` keeps the file's own colours. Otherwise the whole drawing becomes one flat
// colour, so a multicoloured file loses its inner differences and only its transparency shapes the
// result.
QPixmap dibujar_svg(QSvgRenderer& renderer, int tamano, const QString& color) {
    QPixmap pixmap = lienzo(tamano);
    QPainter pintor(&pixmap);
    pintor.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    renderer.render(&pintor, QRectF(0, 0, tamano, tamano));
    if (!color.isEmpty()) {
        // Keeps each pixel's alpha and replaces its colour.
        pintor.setCompositionMode(QPainter::CompositionMode_SourceIn);
        pintor.fillRect(pixmap.rect(), QColor(color));
    }
    return pixmap;
}

QString o_defecto(const QString& color, const QString& defecto) {
    return color.isEmpty() ? defecto : color;
}

// `activo` matters only when `color` is empty. For sync, no colour gives #10b981 when active and
// #94a3b8 when not; an explicit colour is used in both states.
QString color_navegacion(const QString& color, bool activo, const QString& activo_defecto) {
    return o_defecto(color, activo ? activo_defecto : NAV_INACTIVO);
}

// `respaldo` runs only when the file gives no icon, so nothing is drawn or counted for a fallback
// that isn't needed. A size of zero or less also lands here, and the drawn fallback then returns
// an empty icon.
template <typename Respaldo>
QIcon archivo_o(const char* archivo, int tamano, const QString& tinte, Respaldo respaldo) {
    if (auto icono = Iconos::renderizar_svg(QLatin1String(archivo), tamano, tinte)) {
        return *icono;
    }
    return respaldo();
}

// A tinted glyph file, or shape `forma` in the same colour.
QIcon glifo(const char* archivo, const char* forma, int tamano, const QString& color) {
    return archivo_o(archivo, tamano, color, [&] {
        return Iconos::crear_icono_vectorial(QLatin1String(forma), tamano, color);
    });
}

// A file in its own colours; the colour is only for the drawn shape.
QIcon a_color_propio(const char* archivo, const char* forma, int tamano, const QString& color) {
    // The empty tint keeps the file's colours, so a caller's `color` has no visible effect while
    // the file is available.
    return archivo_o(archivo, tamano, {}, [&] {
        return Iconos::crear_icono_vectorial(QLatin1String(forma), tamano, color);
    });
}

} // namespace

QString Iconos::directorio_assets() {
    const QString& prueba = estado().directorio_pruebas;
    return prueba.isEmpty() ? directorio_iconos() : prueba;
}

// Slashes are normalised because ruta_asset joins with '/'. An empty folder restores the normal
// one. The caches are left alone and their keys do not include the folder, so icons already loaded
// keep coming from the old one until vaciar_caches_para_pruebas is called.
void Iconos::establecer_directorio_para_pruebas(const QString& carpeta) {
    estado().directorio_pruebas = QDir::fromNativeSeparators(carpeta);
}

// Also resets the counters, but keeps the test folder. Icons already handed out stay usable,
// because a QIcon shares ownership of its data.
void Iconos::vaciar_caches_para_pruebas() {
    auto& e = estado();
    e.iconos.clear();
    e.renderers.clear();
    e.contadores = {};
}

Iconos::Contadores Iconos::contadores() {
    return estado().contadores;
}

std::optional<QIcon> Iconos::renderizar_svg(const QString& archivo, int tamano,
                                            const QString& color) {
    // Checked before any file access, so an impossible size neither parses a file nor leaves a
    // cache entry.
    if (tamano <= 0) {
        return std::nullopt;
    }
    auto& e = estado();
    // For example "svg_nav_home.svg_20_#7085DE", or "svg_app_emblem.svg_32_original" without a
    // tint. The colour is compared as text, so #7085DE and #7085de are cached separately.
    const QString clave = QStringLiteral("svg_%1_%2_%3")
                              .arg(archivo)
                              .arg(tamano)
                              .arg(color.isEmpty() ? QStringLiteral("original") : color);
    if (const auto it = e.iconos.constFind(clave); it != e.iconos.constEnd()) {
        return *it;
    }
    QSvgRenderer* renderer = renderer_de(archivo);
    if (renderer == nullptr) {
        // Failure is not cached: the next call looks for the file again.
        return std::nullopt;
    }
    QIcon icono(dibujar_svg(*renderer, tamano, color));
    e.iconos.insert(clave, icono);
    return icono;
}

QIcon Iconos::crear_icono_vectorial(const QString& tipo, int tamano, const QString& color,
                                    double grosor) {
    if (tamano <= 0) {
        return {};
    }
    auto& e = estado();
    // Every parameter that changes the picture has to be in the key, or two different icons would
    // share an entry. The "vec_" prefix keeps drawn shapes apart from files.
    const QString clave = QStringLiteral("vec_%1_%2_%3_%4")
                              .arg(tipo)
                              .arg(tamano)
                              .arg(color)
                              .arg(QString::number(grosor));
    if (const auto it = e.iconos.constFind(clave); it != e.iconos.constEnd()) {
        return *it;
    }
    QPixmap pixmap = lienzo(tamano);
    {
        // The inner block ends the painter, so the drawing is finished before the icon takes the
        // pixmap.
        QPainter pintor(&pixmap);
        pintor.setRenderHint(QPainter::Antialiasing);
        // Every shape is designed on a 24 by 24 grid.
        pintor.scale(tamano / 24.0, tamano / 24.0);
        pintor.setPen(QPen(QColor(color), grosor, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        pintor.setBrush(Qt::NoBrush);
        pintor.drawPath(trazado_forma(tipo));
    }
    QIcon icono(pixmap);
    e.iconos.insert(clave, icono);
    return icono;
}

QIcon Iconos::home(int tamano, const QString& color, bool activo) {
    return glifo("nav_home.svg", "home", tamano, color_navegacion(color, activo, ACENTO));
}
QIcon Iconos::schedule(int tamano, const QString& color, bool activo) {
    return glifo("nav_schedule.svg", "schedule", tamano, color_navegacion(color, activo, ACENTO));
}
// Active defaults to green here, where the other navigation icons use the accent.
QIcon Iconos::sync(int tamano, const QString& color, bool activo) {
    return glifo("nav_sync.svg", "sync", tamano, color_navegacion(color, activo, VERDE));
}
QIcon Iconos::description(int tamano, const QString& color, bool activo) {
    return glifo("nav_console.svg", "console", tamano, color_navegacion(color, activo, ACENTO));
}
QIcon Iconos::settings(int tamano, const QString& color, bool activo) {
    return glifo("nav_settings.svg", "settings", tamano, color_navegacion(color, activo, ACENTO));
}
QIcon Iconos::cloud(int tamano, const QString& color, bool activo) {
    return glifo("nav_cloud.svg", "cloud", tamano, color_navegacion(color, activo, ACENTO));
}

QIcon Iconos::folder_add(int tamano, const QString& color) {
    return glifo("btn_folder_add.svg", "folder", tamano, o_defecto(color, ACENTO));
}
// Same file and shape as folder_add; only the default tint differs, and the tint in the cache key
// keeps the two apart.
QIcon Iconos::new_folder(int tamano, const QString& color) {
    return glifo("btn_folder_add.svg", "folder", tamano, o_defecto(color, "#f59e0b"));
}
QIcon Iconos::folder(int tamano, const QString& color) {
    return glifo("icon_folder.svg", "folder", tamano, o_defecto(color, "#fde68a"));
}
QIcon Iconos::file(int tamano, const QString& color) {
    return glifo("icon_file.svg", "file", tamano, o_defecto(color, "#94a3b8"));
}
QIcon Iconos::copy(int tamano, const QString& color) {
    // Falls back to the single sheet of "file", as no separate copy shape is designed.
    return glifo("icon_copy.svg", "file", tamano, o_defecto(color, "#60a5fa"));
}
QIcon Iconos::pause(int tamano, const QString& color) {
    return glifo("btn_pause.svg", "pause", tamano, o_defecto(color, "#fed7aa"));
}
QIcon Iconos::stop(int tamano, const QString& color) {
    return glifo("btn_stop.svg", "stop", tamano, o_defecto(color, "#fca5a5"));
}
QIcon Iconos::logout(int tamano, const QString& color) {
    return glifo("btn_logout.svg", "logout", tamano, o_defecto(color, "#fca5a5"));
}
QIcon Iconos::refresh(int tamano, const QString& color) {
    return glifo("btn_refresh.svg", "sync", tamano, o_defecto(color, "#cbd5e1"));
}
QIcon Iconos::trash(int tamano, const QString& color) {
    // No file: always drawn.
    return crear_icono_vectorial(QStringLiteral("trash"), tamano, o_defecto(color, "#fca5a5"));
}
QIcon Iconos::speed(int tamano, const QString& color) {
    // There is no "speed" entry among the drawn shapes, so the fallback is the plain circle.
    return glifo("stat_speed.svg", "speed", tamano, o_defecto(color, ACENTO));
}
QIcon Iconos::eta(int tamano, const QString& color) {
    const QString tinte = o_defecto(color, ACENTO);
    // The fallback is a chain: schedule tries nav_schedule.svg before drawing a clock. Passing
    // `tinte` explicitly keeps the colour the same whichever step succeeds and makes its active
    // state irrelevant.
    return archivo_o("stat_eta.svg", tamano, tinte, [&] { return schedule(tamano, tinte); });
}
QIcon Iconos::processed(int tamano, const QString& color) {
    const QString tinte = o_defecto(color, VERDE);
    // Tries icon_check.svg next, and only then the drawn tick.
    return archivo_o("stat_processed.svg", tamano, tinte, [&] { return check(tamano, tinte); });
}
QIcon Iconos::check(int tamano, const QString& color) {
    return glifo("icon_check.svg", "check", tamano, o_defecto(color, VERDE));
}
QIcon Iconos::info(int tamano, const QString& color) {
    return glifo("icon_info.svg", "info", tamano, o_defecto(color, ACENTO));
}
QIcon Iconos::user(int tamano, const QString& color) {
    return a_color_propio("user_avatar.svg", "user", tamano, o_defecto(color, "#94a3b8"));
}
QIcon Iconos::shield(int tamano, const QString& color) {
    // Without the file this becomes the gear of "settings", in the given colour.
    return a_color_propio("icon_shield.svg", "settings", tamano, o_defecto(color, "#f87171"));
}
QIcon Iconos::rocket(int tamano, const QString& color) {
    return glifo("icon_rocket.svg", "rocket", tamano, o_defecto(color, ACENTO));
}
QIcon Iconos::google(int tamano, const QString& color) {
    return a_color_propio("icon_google_drive.svg", "cloud", tamano, o_defecto(color, ACENTO));
}
QIcon Iconos::onedrive(int tamano, const QString& color) {
    return glifo("icon_onedrive.svg", "onedrive", tamano, o_defecto(color, "#0078d4"));
}
QIcon Iconos::dropbox(int tamano, const QString& color) {
    return glifo("icon_dropbox.svg", "dropbox", tamano, o_defecto(color, "#0061ff"));
}
QIcon Iconos::webdav(int tamano, const QString& color) {
    return glifo("icon_webdav.svg", "webdav", tamano, o_defecto(color, "#0082c9"));
}
QIcon Iconos::plus(int tamano, const QString& color) {
    return glifo("icon_plus.svg", "plus", tamano, o_defecto(color, VERDE));
}
QIcon Iconos::search(int tamano, const QString& color) {
    return glifo("icon_search.svg", "search", tamano, o_defecto(color, ACENTO));
}
QIcon Iconos::arrow_up(int tamano, const QString& color) {
    return glifo("icon_arrow_up.svg", "arrow_up", tamano, o_defecto(color, "#cbd5e1"));
}
QIcon Iconos::arrow_right(int tamano, const QString& color) {
    return glifo("icon_arrow_right.svg", "arrow_right", tamano, o_defecto(color, "#64748b"));
}
QIcon Iconos::external_link(int tamano, const QString& color) {
    return glifo("icon_external_link.svg", "external_link", tamano, o_defecto(color, ACENTO));
}
QIcon Iconos::clean(int tamano, const QString& color) {
    const QString tinte = o_defecto(color, "#475569");
    // trash has no file of its own, so this chain ends at once in the drawn bin.
    return archivo_o("icon_clean.svg", tamano, tinte, [&] { return trash(tamano, tinte); });
}
QIcon Iconos::palette(int tamano, const QString& color) {
    // No "edit" shape is designed: the fallback is the plain circle.
    return glifo("icon_palette.svg", "edit", tamano, o_defecto(color, ACENTO));
}
QIcon Iconos::log(int tamano, const QString& color) {
    return glifo("icon_log.svg", "file", tamano, o_defecto(color, "#475569"));
}

QIcon Iconos::emblem(int tamano) {
    // The emblem tries the master and emblem SVGs and then falls back to the logo, whose own
    // chain starts with the same two files.
    return logo(tamano);
}

QIcon Iconos::logo(int tamano) {
    // The first SVG that parses wins and is shown in its own colours, since no tint is passed.
    for (const char* archivo : {"app_icon_master.svg", "app_emblem.svg"}) {
        if (auto icono = renderizar_svg(QLatin1String(archivo), tamano)) {
            return *icono;
        }
    }
    // Reached only when neither SVG works. This step is not cached: the PNG is loaded and scaled
    // on each call.
    const QPixmap mapa(ruta_asset(QStringLiteral("app_logo.png")));
    if (!mapa.isNull() && tamano > 0) {
        // Keeps the proportions, so `tamano` is the longer side: a 200 by 100 image at 32 becomes
        // 32 by 16.
        return QIcon(mapa.scaled(tamano, tamano, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    // The explicit accent decides the colour; the active flag has no further effect.
    return cloud(tamano, ACENTO, true);
}

QString Iconos::ruta_icono_ico() {
    QString en_assets = ruta_asset(QStringLiteral("app_icon.ico"));
    if (QFileInfo::exists(en_assets)) {
        return en_assets;
    }
    // Looks two levels above the assets folder: for /x/a/b the candidate is /x/app_icon.ico.
    // cleanPath resolves the ".." parts as text, without consulting the disk.
    QString en_base = QDir::cleanPath(directorio_assets() + QStringLiteral("/../../app_icon.ico"));
    if (QFileInfo::exists(en_base)) {
        return en_base;
    }
    // With neither file present the assets path is still returned, so a caller has to check that
    // it exists, as tray_icon does.
    return en_assets;
}

QIcon Iconos::tray_icon() {
    for (const char* archivo : {"app_icon_master.svg", "app_icon_claro.svg", "app_emblem.svg"}) {
        // Uses the parsed renderer directly because one icon must hold several sizes, while
        // renderizar_svg makes single-size ones. The finished icon is not cached, so each call
        // draws every size again and raises iconos_dibujados by 8.
        QSvgRenderer* renderer = renderer_de(QLatin1String(archivo));
        if (renderer == nullptr) {
            continue;
        }
        QIcon icono;
        for (const int tamano : TAMANOS_BANDEJA) {
            icono.addPixmap(dibujar_svg(*renderer, tamano, {}));
        }
        if (!icono.isNull()) {
            return icono;
        }
        // A file that parsed but gave no pixmap ends the search; the ICO is tried next, not the
        // remaining SVGs.
        break;
    }
    const QString ico = ruta_icono_ico();
    if (QFileInfo::exists(ico)) {
        // An unreadable ICO would give an icon with nothing in it; the emblem is better.
        QIcon icono(ico);
        if (!icono.availableSizes().isEmpty()) {
            return icono;
        }
    }
    // Last resort, with a single size; emblem ends in a drawn cloud, so the tray still gets a
    // picture when no asset can be loaded.
    return emblem(32);
}

// Ids must match exactly, including case: "onedrive" gets its own icon, while "OneDrive", an empty
// id or an unknown one gets the generic cloud.
QIcon Iconos::icono_proveedor(const std::string& id_proveedor, int tamano) {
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
