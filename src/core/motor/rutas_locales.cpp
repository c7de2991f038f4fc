/*
 * Gives local paths one textual form and answers questions about them, and computes file digests.
 * Text is converted to a filesystem path and back as UTF-8 around the path operations. The
 * containment test compares plain text, so both of its paths should first have gone through
 * normalizar_ruta or a similar canonical form.
 */
#include "core/motor/rutas_locales.h"

#include <QCryptographicHash>
#include <QFile>

#include <filesystem>

namespace tarvelin {

namespace fs = std::filesystem;

namespace {
fs::path como_ruta(const std::string& utf8) {
    // The char8_t string makes the path read its input as UTF-8 on any platform, instead of the
    // narrow encoding Windows would assume.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}
std::string como_texto(const fs::path& ruta) {
    auto u8 = ruta.u8string();
    return std::string(u8.begin(), u8.end());
}
} // namespace

std::string normalizar_ruta(const std::string& ruta) {
    if (ruta.empty()) {
        return ruta;
    }
    std::error_code ec;
    fs::path absoluta = fs::absolute(como_ruta(ruta), ec);
    if (ec) {
        absoluta = como_ruta(ruta);
    }
    // Resolves "." and ".." in the text alone, without following links: "/a/./b/../c" becomes
    // "/a/c".
    fs::path normal = absoluta.lexically_normal();
    std::string texto = como_texto(normal.make_preferred());
    // "/a/b/" normalises to "/a/b/"; the cache keys carry no trailing separator.
    while (texto.size() > 1 && (texto.back() == '/' || texto.back() == '\\') &&
           como_ruta(texto).has_relative_path()) {
        // A root such as "/" or "C:\" has no relative part and keeps its separator.
        texto.pop_back();
    }
    return texto;
}

std::string unir_ruta(const std::string& carpeta, const std::string& nombre) {
    return normalizar_ruta(como_texto(como_ruta(carpeta) / como_ruta(nombre)));
}

std::string nombre_base(const std::string& ruta) {
    return como_texto(como_ruta(ruta).filename());
}

std::string carpeta_padre(const std::string& ruta) {
    return como_texto(como_ruta(ruta).parent_path());
}

bool esta_dentro_de(const std::string& ruta, const std::string& carpeta) {
    if (carpeta.empty() || ruta.size() <= carpeta.size()) {
        return false;
    }
    char separador = static_cast<char>(fs::path::preferred_separator);
    std::string prefijo = carpeta;
    if (prefijo.back() != separador) {
        // The added separator stops siblings from matching: "/a/bc/x" does not start with "/a/b/".
        // The folder itself is not inside itself.
        prefijo.push_back(separador);
    }
    return ruta.compare(0, prefijo.size(), prefijo) == 0;
}

bool enlace_fuera_de(const std::string& ruta, const std::string& raiz) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(como_ruta(ruta), ec))) {
        return false;
    }
    const fs::path destino = fs::canonical(como_ruta(ruta), ec);
    if (ec) {
        // A link whose target cannot be resolved, such as a broken one, counts as leading outside.
        return true;
    }
    // The root is resolved as well, since it may itself be reached through a link and would then
    // not match the resolved target.
    const fs::path base = fs::canonical(como_ruta(raiz), ec);
    if (ec) {
        return true;
    }
    return !esta_dentro_de(como_texto(destino), como_texto(base));
}

std::optional<std::string> calcular_md5_local(const std::string& ruta) {
    QFile archivo(QString::fromStdString(ruta));
    if (!archivo.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QCryptographicHash md5(QCryptographicHash::Md5);
    // Larger blocks than the classic 64 KiB cut system calls; the digest is the same.
    QByteArray bloque(1 << 20, Qt::Uninitialized);
    for (;;) {
        qint64 leidos = archivo.read(bloque.data(), bloque.size());
        if (leidos < 0) {
            // A read error gives no digest rather than one of the part read so far.
            return std::nullopt;
        }
        // Zero bytes marks the end: a file of 2.5 MiB takes reads of 1, 1 and 0.5 MiB, then this
        // one.
        if (leidos == 0) {
            break;
        }
        md5.addData(QByteArrayView(bloque.constData(), leidos));
    }
    return md5.result().toHex().toStdString();
}

} // namespace tarvelin
