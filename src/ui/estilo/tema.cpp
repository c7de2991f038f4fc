/*
 * Keeps both palettes as maps from token to colour text, with one flag choosing between them.
 * Callers either look a token up in the active map or read the named colour strings, which are
 * copies that establecer_tema refreshes after it sets the flag. Everything is built during static
 * initialisation in order of definition: fixed colours, palettes, named strings, then the first
 * copy from the light palette. That order has to survive any rearrangement, because each step
 * reads what the earlier ones built.
 */
#include "ui/estilo/tema.h"

namespace tarvelin::ui {

const QString PILA_FUENTES = QStringLiteral(
    "'Segoe UI Variable Text', 'Segoe UI', -apple-system, BlinkMacSystemFont, 'Inter', sans-serif");

namespace {

// Roles with the same colour in both themes: brand colours, status tones, the cards that stay
// light and the text on accent buttons. Both palettes take them in.
const Paleta COLORES_FIJOS = {
    {"amarillo_carpeta", "#fde68a"},
    {"ambar", "#f59e0b"},
    {"ambar_aviso", "#d97706"},
    {"ambar_aviso_fondo", "#fffbeb"},
    {"azul_aviso", "#3b82f6"},
    {"azul_borde_suave", "#bfdbfe"},
    {"azul_fijo_hover", "#5b6fc9"},
    {"azul_fijo_pulsado", "#4b5db7"},
    {"azul_fondo_suave", "#eff6ff"},
    {"azul_icono", "#60a5fa"},
    {"cielo", "#38bdf8"},
    {"gris_borde", "#e2e8f0"},
    {"gris_claro", "#cbd5e1"},
    {"gris_medio", "#94a3b8"},
    {"gris_oscuro", "#475569"},
    {"gris_texto", "#64748b"},
    {"menu_bandeja_fondo", "#18181b"},
    {"menu_bandeja_texto", "#f8fafc"},
    {"naranja_pausa", "#fed7aa"},
    {"pizarra", "#0f172a"},
    {"rojo_borde_suave", "#fecaca"},
    {"rojo_error", "#ef4444"},
    {"rojo_fondo_suave", "#fef2f2"},
    {"rojo_icono", "#f87171"},
    {"rojo_peligro", "#dc2626"},
    {"rojo_suave", "#fca5a5"},
    {"sobre_acento", "#ffffff"},
    {"superficie_clara", "#ffffff"},
    {"verde_aviso", "#22c55e"},
    {"verde_aviso_borde", "#a7f3d0"},
    {"verde_aviso_fondo", "#ecfdf5"},
    {"verde_borde_suave", "#bbf7d0"},
    {"verde_exito", "#10b981"},
    {"verde_fondo_suave", "#f0fdf4"},
    {"verde_intenso", "#059669"},
    {"verde_vivo", "#34d399"},
};

// Works on its own copy of the map and returns it. insert() overwrites, so a token present in both
// lists ends up with the fixed colour, and a theme cannot override it from its own list.
Paleta con_colores_fijos(Paleta propia) {
    for (auto it = COLORES_FIJOS.begin(); it != COLORES_FIJOS.end(); ++it) {
        propia.insert(it.key(), it.value());
    }
    return propia;
}

} // namespace

// A token added here needs a counterpart in the dark list, because a lookup that misses gives an
// empty string rather than falling back to the other theme.
const Paleta PALETA_CLARO = con_colores_fijos({
    {"fondo_app", "#f8fafc"},
    {"superficie_base", "#ffffff"},
    {"superficie_tarjeta", "#ffffff"},
    {"superficie_elevada", "#f1f5f9"},
    {"borde_sutil", "#e2e8f0"},
    {"borde_medio", "#cbd5e1"},
    {"azul_accion", "#7085DE"},
    {"azul_accion_hover", "#5B6FC9"},
    {"azul_accion_pressed", "#4B5DB7"},
    {"azul_llamativo_inicio", "#7085DE"},
    {"azul_llamativo_fin", "#5B6FC9"},
    {"azul_destacado_fondo", "rgba(112, 133, 222, 0.12)"},
    {"azul_destacado_hover", "rgba(112, 133, 222, 0.20)"},
    {"azul_destacado_texto", "#4B5DB7"},
    {"azul_destacado_borde", "#7085DE"},
    {"texto_primario", "#0f172a"},
    {"texto_secundario", "#475569"},
    {"texto_apoyo", "#64748b"},
    {"barra_scroll_handle", "rgba(0, 0, 0, 0.16)"},
    {"barra_scroll_hover", "rgba(0, 0, 0, 0.28)"},
    // Roles of single widgets and dialogs.
    {"acento_texto", "#4b5db7"},
    {"amarillo_aviso_texto", "#a16207"},
    {"azul_aviso_borde", "#bfdbfe"},
    {"azul_aviso_fondo", "#eff6ff"},
    {"azul_enlace", "#1d4ed8"},
    {"borde_control", "#cbd5e1"},
    {"borde_insignia", "#e2e8f0"},
    {"boton_fila_fondo", "#ffffff"},
    {"boton_fila_inactivo", "#94a3b8"},
    {"boton_fila_texto", "#4b5db7"},
    {"fila_seleccionada", "#eff6ff"},
    {"fondo_campo_suave", "#f8fafc"},
    {"fondo_insignia", "#f1f5f9"},
    {"icono_salir", "#ef4444"},
    {"neutro_chip_borde", "#e2e8f0"},
    {"neutro_chip_fondo", "#f8fafc"},
    {"neutro_chip_hover", "#f1f5f9"},
    {"superficie_cabecera", "#f8fafc"},
    {"superficie_dialogo", "#ffffff"},
    {"superficie_recuadro", "#f8fafc"},
    {"surco", "#e2e8f0"},
    {"texto_consola", "#1e293b"},
    {"texto_dato", "#475569"},
    {"texto_fuerte", "#0f172a"},
    {"verde_chip_borde", "#bbf7d0"},
    {"verde_chip_fondo", "#f0fdf4"},
    {"verde_chip_hover", "#dcfce7"},
    {"verde_texto", "#059669"},
});

// The same token can change notation between themes: borde_sutil is "#e2e8f0" in light but
// "rgba(255, 255, 255, 0.08)" here. Style sheets accept both, while QColor's own parsing of colour
// names does not read the rgba() form, so painting code cannot assume that a token which works in
// light also works in dark.
const Paleta PALETA_OSCURO = con_colores_fijos({
    {"fondo_app", "#000000"},
    {"superficie_base", "#121214"},
    {"superficie_tarjeta", "#18181b"},
    {"superficie_elevada", "#202024"},
    {"borde_sutil", "rgba(255, 255, 255, 0.08)"},
    {"borde_medio", "rgba(255, 255, 255, 0.14)"},
    {"azul_accion", "#7085DE"},
    {"azul_accion_hover", "#8496E6"},
    {"azul_accion_pressed", "#5B6FC9"},
    {"azul_llamativo_inicio", "#7085DE"},
    {"azul_llamativo_fin", "#5B6FC9"},
    {"azul_destacado_fondo", "rgba(112, 133, 222, 0.18)"},
    {"azul_destacado_hover", "rgba(112, 133, 222, 0.28)"},
    {"azul_destacado_texto", "#A2B0EB"},
    {"azul_destacado_borde", "#7085DE"},
    {"texto_primario", "#ffffff"},
    {"texto_secundario", "#cbd5e1"},
    {"texto_apoyo", "#94a3b8"},
    {"barra_scroll_handle", "rgba(255, 255, 255, 0.15)"},
    {"barra_scroll_hover", "rgba(255, 255, 255, 0.30)"},
    // Roles of single widgets and dialogs.
    {"acento_texto", "#7085de"},
    {"amarillo_aviso_texto", "#fde047"},
    {"azul_aviso_borde", "rgba(112, 133, 222, 0.25)"},
    {"azul_aviso_fondo", "rgba(112, 133, 222, 0.12)"},
    {"azul_enlace", "#93c5fd"},
    {"borde_control", "#3f3f46"},
    {"borde_insignia", "#3f3f46"},
    {"boton_fila_fondo", "#27272a"},
    {"boton_fila_inactivo", "#52525b"},
    {"boton_fila_texto", "#8496e6"},
    {"fila_seleccionada", "#1e293b"},
    {"fondo_campo_suave", "#27272a"},
    {"fondo_insignia", "#27272a"},
    {"icono_salir", "#fca5a5"},
    {"neutro_chip_borde", "rgba(255, 255, 255, 0.10)"},
    {"neutro_chip_fondo", "rgba(255, 255, 255, 0.05)"},
    {"neutro_chip_hover", "rgba(255, 255, 255, 0.08)"},
    {"superficie_cabecera", "#18181b"},
    {"superficie_dialogo", "#18181b"},
    {"superficie_recuadro", "#202024"},
    {"surco", "#27272a"},
    {"texto_consola", "#f8fafc"},
    {"texto_dato", "#94a3b8"},
    {"texto_fuerte", "#f8fafc"},
    {"verde_chip_borde", "rgba(16, 185, 129, 0.35)"},
    {"verde_chip_fondo", "rgba(16, 185, 129, 0.15)"},
    {"verde_chip_hover", "rgba(16, 185, 129, 0.25)"},
    {"verde_texto", "#34d399"},
});

// These start empty and are filled by the first copy further down. A switch assigns new text to
// the same objects, so direct readers see the new colour, while strings already built from the old
// values keep them.
QString COLOR_FONDO_APP;
QString COLOR_SUPERFICIE_BASE;
QString COLOR_SUPERFICIE_TARJETA;
QString COLOR_SUPERFICIE_ELEVADA;
QString COLOR_BORDE_SUTIL;
QString COLOR_BORDE_MEDIO;
QString COLOR_AZUL_ACCION;
// Filled from the same token as COLOR_AZUL_ACCION, so the two hold equal values after every copy.
QString COLOR_ACENTO_PRIMARIO;
QString COLOR_AZUL_ACCION_HOVER;
QString COLOR_AZUL_ACCION_PRESSED;
QString COLOR_TEXTO_PRIMARIO;
QString COLOR_TEXTO_SECUNDARIO;
QString COLOR_TEXTO_APOYO;

// These are literals outside the copy table, so a theme switch never touches them. They repeat
// palette values, for example "#7085DE" as in azul_accion and "#059669" as in verde_intenso, and a
// change to one has to be carried over to the other by hand.
const QString COLOR_PASTEL_CIELO = QStringLiteral("#7085DE");
const QString COLOR_CIELO_FRANJA = QStringLiteral("#7085DE");
const QString COLOR_PASTEL_MENTA = QStringLiteral("#059669");
const QString COLOR_MENTA_CLARO = QStringLiteral("#059669");
const QString COLOR_PASTEL_VERDE = QStringLiteral("#059669");
const QString COLOR_PASTEL_MELOCOTON = QStringLiteral("#d97706");
const QString COLOR_PASTEL_ROSA = QStringLiteral("#dc2626");
const QString COLOR_PASTEL_LAVANDA = QStringLiteral("#64748b");

namespace {

// Starts false to agree with the initial copy from the light palette. It is a plain bool without a
// lock, so switches and reads belong on one thread.
bool g_oscuro = false;

// Pairs a named colour's address with the token that fills it, so one loop can refresh them all.
struct ColorConNombre {
    QString* destino;
    const char* token;
};

// A named colour that follows the theme needs a row here; without one it stays empty.
const ColorConNombre COLORES_CON_NOMBRE[] = {
    {&COLOR_FONDO_APP, "fondo_app"},
    {&COLOR_SUPERFICIE_BASE, "superficie_base"},
    {&COLOR_SUPERFICIE_TARJETA, "superficie_tarjeta"},
    {&COLOR_SUPERFICIE_ELEVADA, "superficie_elevada"},
    {&COLOR_BORDE_SUTIL, "borde_sutil"},
    {&COLOR_BORDE_MEDIO, "borde_medio"},
    {&COLOR_AZUL_ACCION, "azul_accion"},
    {&COLOR_ACENTO_PRIMARIO, "azul_accion"},
    {&COLOR_AZUL_ACCION_HOVER, "azul_accion_hover"},
    {&COLOR_AZUL_ACCION_PRESSED, "azul_accion_pressed"},
    {&COLOR_TEXTO_PRIMARIO, "texto_primario"},
    {&COLOR_TEXTO_SECUNDARIO, "texto_secundario"},
    {&COLOR_TEXTO_APOYO, "texto_apoyo"},
};

// value() yields an empty string for a token the palette lacks, so a misspelt token in the table
// blanks that colour without any error.
void copiar_colores_con_nombre(const Paleta& paleta) {
    for (const auto& color : COLORES_CON_NOMBRE) {
        *color.destino = paleta.value(QString::fromLatin1(color.token));
    }
}

// The named colours start from the light palette; this file defines them after the palettes, so
// they are set up in that order.
[[maybe_unused]] const bool g_colores_iniciales = (copiar_colores_con_nombre(PALETA_CLARO), true);

} // namespace

// The flag is set before the copy because obtener_paleta_activa() reads it; in the reverse order
// the named colours would lag one switch behind. "OSCURO" compares equal and selects dark, while
// "claro" or an empty id selects light. No widget is notified.
void establecer_tema(const QString& tema_id) {
    g_oscuro = tema_id.compare(QLatin1String("oscuro"), Qt::CaseInsensitive) == 0;
    copiar_colores_con_nombre(obtener_paleta_activa());
}

// Derived from the flag, not from the text last passed in: after establecer_tema("OSCURO") this
// returns "oscuro".
QString obtener_tema_actual() {
    return g_oscuro ? QStringLiteral("oscuro") : QStringLiteral("claro");
}

bool es_tema_oscuro() {
    return g_oscuro;
}

// Refers to one of the two constant maps without copying it. A reference kept across a switch
// still names the earlier theme's palette, so ask again after each change.
const Paleta& obtener_paleta_activa() {
    return g_oscuro ? PALETA_OSCURO : PALETA_CLARO;
}

// Resolves the token at the moment of the call: "surco" gives "#e2e8f0" in light and "#27272a" in
// dark. Tokens are case-sensitive, unlike theme ids.
QString color_token(const char* token) {
    return obtener_paleta_activa().value(QString::fromLatin1(token));
}

} // namespace tarvelin::ui
