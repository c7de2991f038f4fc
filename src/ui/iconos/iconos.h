// The one icon catalogue of the window: every icon by name, at an exact pixel size, optionally
// tinted to one colour.
//
// The icons are drawn as SVG in assets/icons and compiled into the program as PNG strips (see
// tiras_iconos.h), so the window reads no SVG and needs no SVG library. Each icon holds the size
// asked for and its double, for screens at twice the density. Monochrome glyphs are tinted (only
// their alpha is kept); the user avatar, the shield, the Google Drive logo and the application
// emblems keep their own colours. When a strip is missing or has the wrong layout, the same icon
// is drawn in code from a 24-unit vector design, so a caller never gets an empty icon.
//
// Results are cached for the life of the process: finished icons under
// "png_<name>_<size>_<colour|original>" and "vec_<type>_<size>_<colour>_<stroke width>". Decoded
// strips are kept by name (only valid ones, so a missing strip is looked for again next time)
// until the event loop next runs. Colours are part of the keys, so a theme switch needs no
// clearing.
//
// GUI thread only (pixmaps and painters; the caches are unguarded). Needs a QGuiApplication.
#pragma once

#include "ui/estilo/tema.h"

#include <QIcon>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace tarvelin::ui {

class Iconos {
public:
    Iconos() = delete;

    // The icon made from assets/icons/<nombre>.svg, tamano x tamano pixels (and twice that);
    // with a colour, every painted pixel takes that colour and keeps its alpha. Nothing when no
    // strip is made of that name or its image is missing or does not fit the table.
    static std::optional<QIcon> desde_tira(const QString& nombre, int tamano = 24,
                                           const QString& color = {});
    // One of the vector shapes designed on a 24 by 24 grid ("home", "schedule", "sync",
    // "console", "settings", "folder", "cloud", "rocket", "pause", "stop", "trash", "user",
    // "logout", "file", "external_link", "search", "arrow_up", "arrow_right", "info", "check",
    // "plus", "onedrive", "dropbox", "webdav"), stroked without fill; any other name gives a
    // circle. Always an icon.
    static QIcon crear_icono_vectorial(const QString& tipo, int tamano = 24,
                                       const QString& color = color_token("gris_claro"),
                                       double grosor = 1.75);

    // Navigation icons: without a colour, `activo` picks the highlighted default colour.
    static QIcon home(int tamano = 20, const QString& color = {}, bool activo = false);
    static QIcon schedule(int tamano = 20, const QString& color = {}, bool activo = false);
    static QIcon sync(int tamano = 20, const QString& color = {}, bool activo = false);
    static QIcon description(int tamano = 20, const QString& color = {}, bool activo = false);
    static QIcon settings(int tamano = 20, const QString& color = {}, bool activo = false);
    static QIcon cloud(int tamano = 24, const QString& color = {}, bool activo = false);

    // Named icons: an empty colour means the icon's default colour. For the untinted ones (user,
    // shield, google) the colour only applies when the strip fails and the shape is drawn.
    static QIcon folder_add(int tamano = 20, const QString& color = {});
    static QIcon new_folder(int tamano = 20, const QString& color = {});
    static QIcon folder(int tamano = 20, const QString& color = {});
    static QIcon file(int tamano = 20, const QString& color = {});
    static QIcon copy(int tamano = 16, const QString& color = {});
    static QIcon pause(int tamano = 20, const QString& color = {});
    static QIcon stop(int tamano = 20, const QString& color = {});
    static QIcon logout(int tamano = 20, const QString& color = {});
    static QIcon refresh(int tamano = 20, const QString& color = {});
    static QIcon trash(int tamano = 16, const QString& color = {});
    static QIcon speed(int tamano = 20, const QString& color = {});
    static QIcon eta(int tamano = 20, const QString& color = {});
    static QIcon processed(int tamano = 20, const QString& color = {});
    static QIcon check(int tamano = 20, const QString& color = {});
    static QIcon info(int tamano = 16, const QString& color = {});
    static QIcon user(int tamano = 24, const QString& color = {});
    static QIcon shield(int tamano = 20, const QString& color = {});
    static QIcon rocket(int tamano = 20, const QString& color = {});
    static QIcon google(int tamano = 20, const QString& color = {});
    static QIcon onedrive(int tamano = 20, const QString& color = {});
    static QIcon dropbox(int tamano = 20, const QString& color = {});
    static QIcon webdav(int tamano = 20, const QString& color = {});
    static QIcon plus(int tamano = 20, const QString& color = {});
    static QIcon search(int tamano = 20, const QString& color = {});
    static QIcon arrow_up(int tamano = 20, const QString& color = {});
    static QIcon arrow_right(int tamano = 20, const QString& color = {});
    static QIcon external_link(int tamano = 20, const QString& color = {});
    static QIcon clean(int tamano = 16, const QString& color = {});
    static QIcon palette(int tamano = 16, const QString& color = {});
    static QIcon log(int tamano = 16, const QString& color = {});

    // The application emblem: the master icon, else the emblem, else `logo`.
    static QIcon emblem(int tamano = 64);
    // The master icon, else the emblem, else app_logo.png scaled to fit, else an active cloud.
    static QIcon logo(int tamano = 64);
    // app_icon.ico of the asset folder if it exists, else the one of the base folder (two levels
    // up) if that exists, else the asset-folder path anyway.
    static QString ruta_icono_ico();
    // Window and tray icon: the first emblem strip that loads cut at 16, 20, 24, 32, 40, 48, 64
    // and 128 pixels, else the ICO file, else `emblem(32)`. Not cached.
    static QIcon tray_icon();
    // The icon of a cloud by provider id ("google_drive", "onedrive", "dropbox", "webdav"); any
    // other id gives `cloud`.
    static QIcon icono_proveedor(const std::string& id_proveedor, int tamano = 20);

    // The asset folder on disk (the ICO and app_logo.png): the test override if set, else
    // directorio_iconos().
    static QString directorio_assets();

    // Tests only. Points the catalogue at another folder, read both for the strips (instead of
    // the compiled-in ":/iconos") and for the disk assets; an empty text goes back to those. It
    // clears nothing: icons and strips already cached stay cached under their keys, so a test
    // that switches folders either asks for sizes or colours not used before or calls
    // vaciar_caches_para_pruebas() first.
    static void establecer_directorio_para_pruebas(const QString& carpeta);
    // Tests only. Empties the caches, the sizes noted and the counters.
    static void vaciar_caches_para_pruebas();

    // How much work the caches saved: strip images decoded and icons made (strips and shapes).
    struct Contadores {
        int tiras_leidas = 0;
        int iconos_dibujados = 0;
    };
    static Contadores contadores();
    // Sizes asked for that a strip lacks, as "<name>@<pixels>", in order of asking (scaled from
    // another size, so less sharp).
    static QStringList tamanos_sin_tira();
};

} // namespace tarvelin::ui
