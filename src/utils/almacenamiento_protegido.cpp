/*
 * Seals byte strings and short texts through plataforma::sellar and opens them again through
 * plataforma::abrir_sello. Saving a file seals the content, puts the current prefix in front and
 * hands the result to escribir_archivo_atomico; reading matches a prefix, strips it and lets
 * descifrar_dpapi try the entropies. Without an explicit entropy, sealing uses the application's,
 * while opening falls back to the legacy one as well. File saves share one mutex and one failure
 * counter.
 */
#include "utils/almacenamiento_protegido.h"

#include "plataforma/sello.h"
#include "tarvelin_ajustes.h"
#include "utils/archivos.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>

namespace tarvelin {

namespace {
// Token renewals may save the same file from several threads; the temporary file is shared,
// so the write and the rename must never interleave.
std::mutex bloqueo_guardado;
// Atomic because the early failures in guardar_archivo_protegido are counted before the mutex is
// taken.
std::atomic<std::uint64_t> fallos_guardado{0};

std::optional<std::string> abrir_con(std::string_view datos, std::string_view entropia) {
    return plataforma::abrir_sello(datos, entropia);
}
} // namespace

std::string_view entropia_aplicacion() {
    return ajustes_compilacion::ENTROPIA_APLICACION;
}
std::string_view entropia_legada() {
    return ajustes_compilacion::ENTROPIA_LEGADA;
}

std::optional<std::string> cifrar_dpapi(std::string_view datos,
                                        std::optional<std::string_view> entropia) {
    // Empty input skips the platform call and descifrar_dpapi mirrors this, so empty content
    // survives the round trip: its file holds just the 21-byte prefix.
    if (datos.empty()) {
        return std::string{};
    }
    return plataforma::sellar(datos, entropia.value_or(entropia_aplicacion()),
                              DESCRIPCION_DATOS_PROTEGIDOS);
}

std::string descifrar_dpapi(std::string_view datos, std::optional<std::string_view> entropia) {
    if (datos.empty()) {
        return {};
    }
    if (entropia) {
        return abrir_con(datos, *entropia).value_or(std::string(datos));
    }
    for (auto candidata : {entropia_aplicacion(), entropia_legada()}) {
        if (auto abierto = abrir_con(datos, candidata)) {
            return *abierto;
        }
    }
    return std::string(datos);
}

bool guardar_archivo_protegido(const std::filesystem::path& ruta, std::string_view contenido) {
    std::error_code ec;
    auto absoluta = std::filesystem::absolute(ruta, ec);
    if (ec) {
        ++fallos_guardado;
        return false;
    }
    if (absoluta.has_parent_path()) {
        std::filesystem::create_directories(absoluta.parent_path(), ec);
    }
    // Sealing comes before the lock, so threads queue only for the shared temporary file, and a
    // failed seal leaves the existing file untouched.
    auto sellado = cifrar_dpapi(contenido);
    if (!sellado) {
        ++fallos_guardado;
        return false;
    }
    std::string archivo;
    archivo.reserve(PREFIJO_DPAPI_MAGICO.size() + sellado->size());
    archivo.append(PREFIJO_DPAPI_MAGICO);
    archivo.append(*sellado);
    std::lock_guard<std::mutex> guardia(bloqueo_guardado);
    if (!escribir_archivo_atomico(absoluta, archivo, PermisosArchivo::solo_propietario)) {
        ++fallos_guardado;
        return false;
    }
    return true;
}

std::uint64_t guardados_protegidos_fallidos() {
    return fallos_guardado.load();
}

std::string leer_archivo_protegido(const std::filesystem::path& ruta) {
    auto contenido = leer_archivo(ruta);
    if (!contenido) {
        return {};
    }
    std::string_view vista(*contenido);
    for (auto prefijo : PREFIJOS_VALIDOS) {
        // substr clamps to the view's length, so a file shorter than the prefix simply fails to
        // match and is returned as plain content.
        if (vista.substr(0, prefijo.size()) == prefijo) {
            return descifrar_dpapi(vista.substr(prefijo.size()));
        }
    }
    return *contenido;
}

// Empty output for non-empty text means that sealing failed; the plain text is not handed back.
std::string cifrar_texto_seguro(const std::string& texto) {
    if (texto.empty()) {
        return {};
    }
    auto sellado = cifrar_dpapi(texto);
    if (!sellado) {
        return {};
    }
    return QByteArray::fromStdString(*sellado)
        .toBase64(QByteArray::Base64UrlEncoding)
        .toStdString();
}

std::string descifrar_texto_seguro(const std::string& texto_protegido) {
    if (texto_protegido.empty()) {
        return {};
    }
    auto decodificado = QByteArray::fromBase64Encoding(QByteArray::fromStdString(texto_protegido),
                                                       QByteArray::Base64UrlEncoding |
                                                           QByteArray::AbortOnBase64DecodingErrors);
    if (!decodificado) {
        return texto_protegido;
    }
    std::string sellado = decodificado.decoded.toStdString();
    // The loop is not delegated to descifrar_dpapi, because that returns the decoded bytes when no
    // entropy fits, while a failure here must give back the original text.
    for (auto candidata : {entropia_aplicacion(), entropia_legada()}) {
        if (auto abierto = abrir_con(sellado, candidata)) {
            // The result must be valid UTF-8 text, as the caller sealed it.
            QString texto =
                QString::fromUtf8(abierto->data(), static_cast<qsizetype>(abierto->size()));
            // fromUtf8 replaces invalid bytes with U+FFFD, so converting back no longer matches
            // the opened bytes.
            if (texto.toUtf8().toStdString() != *abierto) {
                return texto_protegido;
            }
            return *abierto;
        }
    }
    return texto_protegido;
}

} // namespace tarvelin
