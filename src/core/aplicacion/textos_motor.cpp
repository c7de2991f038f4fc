/*
 * Puts Spanish texts from the core into the active language by recognising them backwards: each
 * catalogue entry becomes a pattern, the first pattern that matches the whole text gives the key,
 * and the captured values fill that key's text in the active language. Whole messages go line by
 * line through one list of patterns, and remote locations have only their root name looked up in
 * another. Both lists are built on first use and then shared. When the active language is Spanish,
 * texts come back untouched.
 */
#include "core/aplicacion/textos_motor.h"

#include "utils/i18n.h"

#include <QRegularExpression>

#include <span>
#include <string_view>
#include <vector>

namespace tarvelin {

namespace {

// The keys whose Spanish text the core's lower layers word; earlier keys win.
constexpr std::string_view CLAVES[] = {
    // The run's status lines and notices.
    "estado_sincronizando_maxima",
    "estado_sincronizacion_interrumpida",
    "motor_analizando_cambios",
    "motor_interrumpida_error",
    "motor_quirurgica_finalizada",
    "motor_estructura_al_dia",
    "motor_analizando_arbol",
    "motor_comparando",
    "motor_detenida_cuenta",
    "motor_conectando_google",
    "motor_sincronizando",
    "motor_finalizada",
    // Sign-ins.
    "auth_onedrive_no_completada",
    "auth_dropbox_no_validada",
    "auth_webdav_rechazo",
    "auth_google_no_completada",
    "auth_espera_cancelada",
    "auth_sin_estado",
    "auth_google_denegada",
    "auth_error_autenticacion",
    "auth_error_autenticacion_dropbox",
    "auth_tiempo_agotado",
    "auth_tiempo_agotado_google",
    "auth_dropbox_sin_clave",
    "auth_dropbox_sin_token",
    "auth_dropbox_sesion_cerrada",
    "auth_error_conexion_onedrive",
    "auth_error_conectar_dropbox",
    "auth_fallo_webdav",
    "auth_error_inicio_sesion",
    "auth_error_vinculacion_dropbox",
    "auth_puerto_ocupado",
    "auth_dropbox_rechazo_canje",
    "auth_verificando_webdav",
    "auth_iniciando_nube",
    "auth_nube_no_completada",
    "auth_error_conexion_nube",
    // The clouds' names for an account without one.
    "usuario_google_drive",
    "usuario_onedrive",
    "cuentas_usuario_dropbox",
    "usuario_webdav",
    "ajustes_usuario_google",
    "usuario_proveedor",
    "cuenta_conectada_sin_correo",
    // Name checks.
    "nombre_vacio",
    "nombre_puntos",
    "nombre_caracter_invalido",
    "nombre_punto_final",
    "nombre_no_valido",
    "nombre_demasiado_largo",
    "nombre_reservado",
    "nombre_fragmento_reservado",
    // The explorer's and the pickers' listings and folder creation.
    "explorador_lectura_fallida_detalle",
    "explorador_lectura_fallida",
    "explorador_sesion_rechazada_nube",
    "explorador_error_desconocido",
    "explorador_no_autenticar",
    "explorador_no_fue_posible_crear",
    "explorador_proveedor_no_disponible",
    "explorador_inicia_sesion_en",
    "explorador_cuenta_no_autenticada",
    "explorador_accion_no_soportada",
    "explorador_no_se_pudo_crear_remota",
    "explorador_carpeta_creada_en",
    // The start-up notice of a settings file that could not be read.
    "ajustes_ilegible_apartado",
    "ajustes_ilegible",
    // A single file's upload, and settings that could not be saved.
    "subida_archivo_exito",
    "subida_archivo_fallo",
    "subida_fallo_generico",
    "subida_archivo_error",
    "ajustes_guardado_fallido",
    // The mirror guard.
    "espejo_se_eliminarian",
    "espejo_sin_conteo",
    "espejo_pregunta_retenidas",
    "espejo_titulo",
};

// The root names a remote location begins with.
constexpr std::string_view CLAVES_RAIZ[] = {
    "raiz_mi_unidad", "raiz_onedrive", "raiz_dropbox", "raiz_webdav",
    "raiz_archivos",  "raiz_inicio",   "raiz_sola",    "raiz_de_nube",
};

// The name at position i in `parametros` belongs to capture group i + 1 of `expresion`;
// `patron_de` keeps the two in step by adding one of each per placeholder.
struct Patron {
    std::string_view clave;
    QRegularExpression expresion;
    std::vector<std::string> parametros;
};

// The Spanish text as an anchored pattern: each "{nombre}" matches any text.
Patron patron_de(std::string_view clave) {
    static const QRegularExpression marcador(QStringLiteral(R"(\{([a-z_0-9]+)\})"));
    // A key absent from the Spanish catalogue gives an empty pattern, which can match only an
    // empty text.
    const QString es = texto_catalogo("es", clave).value_or(QString());
    Patron p{clave, {}, {}};
    QString expresion;
    qsizetype desde = 0;
    // Placeholders are searched in the raw text and the pieces between them escaped afterwards,
    // because escaping first would put backslashes before the braces. For "Error: {detalle}" the
    // pieces are "Error: ", one group named "detalle", and an empty tail.
    for (auto it = marcador.globalMatch(es); it.hasNext();) {
        const auto m = it.next();
        expresion += QRegularExpression::escape(es.mid(desde, m.capturedStart() - desde));
        // Needs at least one character, and takes as few as it can: "{a} en {b}" against "x en y
        // en z" gives a = "x" and b = "y en z".
        expresion += QStringLiteral("(.+?)");
        p.parametros.push_back(m.captured(1).toStdString());
        desde = m.capturedEnd();
    }
    expresion += QRegularExpression::escape(es.mid(desde));
    p.expresion = QRegularExpression(QRegularExpression::anchoredPattern(expresion),
                                     QRegularExpression::DotMatchesEverythingOption);
    return p;
}

// Keeps the order of the keys, which `traducir` relies on: a text with few fixed words must come
// after the more specific ones it would also match.
std::vector<Patron> patrones_de(std::span<const std::string_view> claves) {
    std::vector<Patron> r;
    for (const auto clave : claves) {
        r.push_back(patron_de(clave));
    }
    return r;
}

// Built once; the catalogue never changes while the process runs.
const std::vector<Patron>& patrones_textos() {
    // The Spanish catalogue has to be readable by the first call, since a text missing then stays
    // unrecognised until the process ends.
    static const std::vector<Patron> todos = patrones_de(CLAVES);
    return todos;
}

const std::vector<Patron>& patrones_raices() {
    static const std::vector<Patron> todos = patrones_de(CLAVES_RAIZ);
    return todos;
}

// `texto` when no pattern of `lista` matches it whole.
QString traducir(const QString& texto, const std::vector<Patron>& lista) {
    for (const auto& p : lista) {
        const auto m = p.expresion.match(texto);
        if (!m.hasMatch()) {
            continue;
        }
        ParametrosTexto valores;
        for (std::size_t i = 0; i < p.parametros.size(); ++i) {
            // Group 0 is the whole match, hence the + 1. The value goes through the full
            // translation again, so a known reason inside a message is translated too and any
            // other value stays as it came. A catalogue entry made of a lone placeholder would
            // hand the same text back without end, so each key needs some fixed words.
            valores.emplace_back(p.parametros[i],
                                 texto_motor_en_idioma(m.captured(static_cast<int>(i) + 1)));
        }
        return _t(p.clave, valores);
    }
    return texto;
}

} // namespace

QString texto_motor_en_idioma(const QString& texto) {
    if (obtener_idioma_global() == "es" || texto.isEmpty()) {
        return texto;
    }
    // Reasons come one a line.
    if (texto.contains(u'\n')) {
        // Empty lines are kept, so the result has as many lines as the text had.
        QStringList lineas = texto.split(u'\n');
        for (QString& l : lineas) {
            l = texto_motor_en_idioma(l);
        }
        return lineas.join(u'\n');
    }
    return traducir(texto, patrones_textos());
}

std::string texto_motor_en_idioma(const std::string& texto) {
    // Tested here as well, so that Spanish text keeps its exact bytes and skips the conversion to
    // QString and back.
    if (obtener_idioma_global() == "es") {
        return texto;
    }
    return texto_motor_en_idioma(QString::fromStdString(texto)).toStdString();
}

QString ruta_remota_en_idioma(const QString& ruta) {
    if (obtener_idioma_global() == "es") {
        return ruta;
    }
    const QString separador = QStringLiteral(" / ");
    // Only the first separator counts. "Raíz WebDAV / Fotos" is cut at 11 into "Raíz WebDAV" and "
    // / Fotos"; the rest keeps its separator, so joining the two needs nothing added. Without a
    // separator the whole text is the root.
    const qsizetype corte = ruta.indexOf(separador);
    const QString raiz = corte < 0 ? ruta : ruta.left(corte);
    const QString resto = corte < 0 ? QString() : ruta.mid(corte);
    // Folder names never reach the patterns, so a folder that happens to be called like a known
    // text keeps its name.
    return traducir(raiz, patrones_raices()) + resto;
}

} // namespace tarvelin
