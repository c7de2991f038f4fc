// Where each icon sits in the PNG images compiled into the program (src/ui/iconos/generados).
//
// The icons are drawn as SVG in assets/icons, but the program reads no SVG at run time: a host
// tool (tools/iconos_png, built where QtSvg exists) renders every SVG once per pixel size into a
// strip, the sizes laid left to right in ascending order and aligned to the top. This table is the
// one both sides read, so the tool writes each size exactly where the catalogue cuts it out.
//
// No Qt types here: the tool and the catalogue share only numbers and names.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace tarvelin::ui::tiras {

// Every size the window asks a glyph for, and its double for screens at twice the density.
inline constexpr std::array LADOS_GLIFO{12, 13, 14, 15, 16, 18, 20, 22, 24, 26,
                                        28, 30, 32, 36, 40, 44, 48, 52, 56, 64};
// The same plus the window, tray and desktop icon sizes (up to 128 at twice the density).
inline constexpr std::array LADOS_GRANDES{12, 13, 14, 15, 16, 18, 20, 22, 24, 26,  28, 30,
                                          32, 36, 40, 44, 48, 52, 56, 64, 96, 128, 256};

struct Tira {
    std::string_view nombre; // the SVG's name without ".svg", and the strip's without ".png"
    bool grande;             // LADOS_GRANDES instead of LADOS_GLIFO
};

inline constexpr std::array TIRAS{
    Tira{"nav_home", false},           Tira{"nav_schedule", false},
    Tira{"nav_sync", false},           Tira{"nav_console", false},
    Tira{"nav_settings", false},       Tira{"nav_cloud", true},
    Tira{"btn_folder_add", false},     Tira{"btn_pause", false},
    Tira{"btn_stop", false},           Tira{"btn_logout", false},
    Tira{"btn_refresh", false},        Tira{"icon_folder", false},
    Tira{"icon_file", false},          Tira{"icon_copy", false},
    Tira{"icon_check", false},         Tira{"icon_info", false},
    Tira{"icon_rocket", false},        Tira{"icon_onedrive", false},
    Tira{"icon_dropbox", false},       Tira{"icon_webdav", false},
    Tira{"icon_plus", false},          Tira{"icon_search", false},
    Tira{"icon_arrow_up", false},      Tira{"icon_arrow_right", false},
    Tira{"icon_external_link", false}, Tira{"icon_clean", false},
    Tira{"icon_palette", false},       Tira{"icon_log", false},
    Tira{"stat_speed", false},         Tira{"stat_eta", false},
    Tira{"stat_processed", false},     Tira{"icon_shield", false},
    Tira{"icon_google_drive", false},  Tira{"user_avatar", false},
    Tira{"app_icon_master", true},     Tira{"app_icon_claro", true},
    Tira{"app_emblem", true},
};

// Single images for style sheets, which name a file and find its "@2x" twin by themselves:
// `lado` pixels in "<salida>.png", twice that in "<salida>@2x.png".
struct Suelta {
    std::string_view nombre; // the SVG's name without ".svg"
    std::string_view salida;
    int lado;
};

inline constexpr std::array SUELTAS{
    Suelta{"combobox_chevron", "flecha_combo", 12},
    Suelta{"checkbox_check", "marca_casilla", 16},
};

constexpr std::span<const int> lados(const Tira& tira) {
    if (tira.grande) {
        return LADOS_GRANDES;
    }
    return LADOS_GLIFO;
}

// The strip of `nombre`, or nullptr when no strip is made from that SVG.
constexpr const Tira* buscar(std::string_view nombre) {
    for (const Tira& t : TIRAS) {
        if (t.nombre == nombre) {
            return &t;
        }
    }
    return nullptr;
}

// The column where size `lado` starts, or -1 when the strip has no such size.
constexpr int desplazamiento(std::span<const int> lados, int lado) {
    int x = 0;
    for (const int l : lados) {
        if (l == lado) {
            return x;
        }
        x += l;
    }
    return -1;
}

constexpr int ancho(std::span<const int> lados) {
    int x = 0;
    for (const int l : lados) {
        x += l;
    }
    return x;
}

constexpr int alto(std::span<const int> lados) {
    return lados.empty() ? 0 : lados.back();
}

} // namespace tarvelin::ui::tiras
