/*
 * Turns provider ids, remote names, links and dates into what the explorer and pickers show or may
 * open. Functions hold no state between calls: each takes the cloud's differences from the
 * abilities table or from the naming rules passed in, so behaviour varies by data and not by
 * branches on a provider id. An id missing from the table gets the default abilities, except in
 * the explorer's root name. Refusals come back as values: a Spanish reason for a name, an empty
 * string for a page or link.
 */
#include "core/explorador/nombres_remotos.h"

#include "services/proveedores/habilidades_proveedor.h"
#include "utils/i18n.h"

#include <QDateTime>
#include <QUrl>

#include <algorithm>
#include <set>
#include <string_view>

namespace tarvelin {

namespace {

// Both separators are put in front whatever the rules hold, so a cloud with no forbidden
// characters of its own still refuses them.
QString prohibidos_de(const ReglasNombres& reglas) {
    return QString::fromLatin1(CARACTERES_INVALIDOS) +
           QString::fromStdString(reglas.caracteres_prohibidos);
}

} // namespace

QString caracteres_invalidos_en(const QString& nombre, const ReglasNombres& reglas) {
    // The set drops repeats and sorts: `b\a/c/` gives `/\`, since '/' (0x2F) comes before '\'
    // (0x5C).
    std::set<char16_t> hallados;
    const QString prohibidos = prohibidos_de(reglas);
    for (QChar c : nombre) {
        if (prohibidos.contains(c)) {
            hallados.insert(c.unicode());
        }
    }
    QString r;
    for (char16_t c : hallados) {
        r.append(QChar(c));
    }
    return r;
}

// Checks run from the plainest to the most specific and the first that fails gives the message.
// All of them see the trimmed name, so a caller that accepts a name should send it trimmed too.
QString motivo_nombre_invalido(const QString& nombre, const ReglasNombres& reglas) {
    const QString limpio = nombre.trimmed();
    if (limpio.isEmpty()) {
        return QStringLiteral("El nombre de la carpeta no puede estar vacío.");
    }
    if (limpio == QStringLiteral(".") || limpio == QStringLiteral("..")) {
        return QStringLiteral("El nombre no puede ser \".\" ni \"..\".");
    }
    const QString prohibidos = prohibidos_de(reglas);
    for (QChar c : limpio) {
        if (prohibidos.contains(c)) {
            return QStringLiteral("El nombre contiene caracteres inválidos: ") + c;
        }
    }
    if (reglas.sin_punto_final && limpio.endsWith(QLatin1Char('.'))) {
        return QStringLiteral("El nombre no puede terminar en punto.");
    }
    // Reserved names and lengths, as the engine would find them when sending.
    const NombreDestino destino = nombre_destino(limpio.toStdString(), reglas);
    if (!destino.motivo.empty()) {
        return QStringLiteral("El nombre no es válido: ") + QString::fromStdString(destino.motivo);
    }
    return {};
}

std::string raiz_selector(const std::string& id) {
    return std::string(habilidades_o_predeterminadas(id).raiz_selector);
}

// An unknown id is named after the cloud itself here, whereas `raiz_visual` falls back to the
// default root.
std::string raiz_explorador(const std::string& id, const std::string& nombre_visual) {
    if (const HabilidadesProveedor* h = habilidades_de(id)) {
        return std::string(h->raiz_explorador);
    }
    return "Raíz " + nombre_visual;
}

std::string raiz_visual(const std::string& id) {
    return std::string(habilidades_o_predeterminadas(id).raiz_explorador);
}

std::string ruta_visual_carpeta(const CarpetaSincronizada& carpeta) {
    const std::string raiz = raiz_visual(carpeta.proveedor);
    const std::string visual = carpeta.ruta_drive_visual.value_or("");
    if (visual.empty()) {
        return raiz + " / " + carpeta.nombre_drive;
    }
    constexpr std::string_view RAIZ_GOOGLE = "Mi unidad";
    // Only the prefix is swapped: with a root named "Nube", "Mi unidad / Fotos" becomes "Nube /
    // Fotos".
    if (raiz != RAIZ_GOOGLE && visual.starts_with(RAIZ_GOOGLE)) {
        return raiz + visual.substr(RAIZ_GOOGLE.size());
    }
    return visual;
}

namespace {

// Demanding a host as well as the scheme keeps out relative text and local file addresses.
bool es_http(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QStringLiteral("https") || url.scheme() == QStringLiteral("http"));
}

bool host_de(const QString& host, std::string_view dominio) {
    const QString d = QString::fromUtf8(dominio.data(), static_cast<int>(dominio.size()));
    return host == d || host.endsWith(QStringLiteral(".") + d);
}

} // namespace

std::string pagina_web_proveedor(const std::string& id, const std::string& url_servidor) {
    const HabilidadesProveedor& h = habilidades_o_predeterminadas(id);
    if (!h.pagina_web.empty()) {
        return std::string(h.pagina_web);
    }
    return es_http(QUrl(QString::fromStdString(url_servidor))) ? url_servidor : std::string();
}

std::string pagina_web_ubicacion(const std::string& id, const std::string& id_carpeta,
                                 const std::string& url_servidor) {
    const HabilidadesProveedor& h = habilidades_o_predeterminadas(id);
    // The root has no folder page of its own, so it gets the provider's page, as does a cloud
    // without folder pages.
    if (!h.pagina_carpeta.empty() && !id_carpeta.empty() && id_carpeta != ID_RAIZ) {
        // Folder ids of such clouds are letters, digits, '-' and '_': anything else would change
        // the address.
        const QByteArray codificado = QUrl::toPercentEncoding(QString::fromStdString(id_carpeta));
        return std::string(h.pagina_carpeta) + codificado.toStdString();
    }
    return pagina_web_proveedor(id, url_servidor);
}

std::string enlace_web_seguro(const std::string& id, const std::string& enlace,
                              const std::string& url_servidor) {
    // A strict parse refuses malformed text instead of repairing it, which matters because the
    // original text is what is returned.
    const QUrl url(QString::fromStdString(enlace), QUrl::StrictMode);
    if (!es_http(url) || !url.userInfo().isEmpty()) {
        return {};
    }
    const QString host = url.host().toLower();
    const HabilidadesProveedor& h = habilidades_o_predeterminadas(id);
    if (h.enlaces_bajo_servidor) {
        const QUrl base(QString::fromStdString(url_servidor));
        // `port()` is -1 when the address names none, so a link with an explicit :443 does not
        // match a base without a port.
        if (!es_http(base) || url.scheme() != base.scheme() || host != base.host().toLower() ||
            url.port() != base.port()) {
            return {};
        }
        QString ruta_base = base.path();
        if (!ruta_base.endsWith(QLatin1Char('/'))) {
            ruta_base += QLatin1Char('/');
        }
        // The closing slash on both sides compares whole path segments: with base "/dav", the
        // links "/dav" and "/dav/a" match but "/davx" does not.
        return (url.path() + QLatin1Char('/')).startsWith(ruta_base) ? enlace : std::string();
    }
    if (url.scheme() != QStringLiteral("https")) {
        return {};
    }
    const bool valido = std::any_of(h.hosts_seguros.begin(), h.hosts_seguros.end(),
                                    [&](std::string_view d) { return host_de(host, d); });
    return valido ? enlace : std::string();
}

QString determinar_tipo_legible(const std::string& mime, const std::string& nombre) {
    struct Regla {
        const char* tipo; // empty: no type test
        std::vector<std::string_view> extensiones;
        const char* clave; // of the catalogue
    };
    // Order matters: Office spreadsheet and presentation types also contain "document" (in
    // "officedocument"), so their rules must come before that one. Each rule tries type and then
    // extension before the next rule is looked at.
    static const std::vector<Regla> REGLAS = {
        {"pdf", {".pdf"}, "tipo_documento_pdf"},
        {"spreadsheet", {".xlsx", ".xls", ".csv"}, "tipo_hoja_calculo"},
        {"presentation", {".pptx", ".ppt"}, "tipo_presentacion"},
        {"document", {".docx", ".doc"}, "tipo_documento_texto"},
        {"image", {".png", ".jpg", ".jpeg", ".gif", ".webp"}, "tipo_imagen"},
        {"zip", {".zip", ".rar", ".7z", ".tar", ".gz"}, "tipo_archivo_comprimido"},
        {"", {".py", ".js", ".json", ".html", ".css", ".cpp", ".sql"}, "tipo_codigo_fuente"},
    };
    for (const auto& regla : REGLAS) {
        // An empty text is found in any string, so without the first test the last rule would
        // match every type.
        if (*regla.tipo && mime.find(regla.tipo) != std::string::npos) {
            return _t(regla.clave);
        }
        for (auto ext : regla.extensiones) {
            // The size test keeps the subtraction from wrapping round on names shorter than the
            // extension.
            if (nombre.size() >= ext.size() &&
                nombre.compare(nombre.size() - ext.size(), ext.size(), ext) == 0) {
                return _t(regla.clave);
            }
        }
    }
    return _t("tipo_archivo");
}

QString formatear_fecha(const std::string& valor) {
    if (valor.empty()) {
        return QStringLiteral("—");
    }
    QString texto = QString::fromStdString(valor);
    texto.replace(QLatin1Char('Z'), QStringLiteral("+00:00"));
    const QDateTime fecha = QDateTime::fromString(texto, Qt::ISODateWithMs);
    if (fecha.isValid()) {
        // Shown in the value's own offset, not converted to local time.
        return fecha.toOffsetFromUtc(fecha.offsetFromUtc())
            .toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    }
    const QString original = QString::fromStdString(valor);
    // Text that does not parse is shown raw; 16 characters keep an ISO value up to its minutes, as
    // in "2024-05-01T10:30".
    return original.size() >= 10 ? original.left(16) : original;
}

} // namespace tarvelin
