#include "core/motor/rutas_locales.h"
#include "utils/rutas_utf8.h"

#include <QCryptographicHash>
#include <QFile>

#include <filesystem>

namespace tarvelin {

namespace fs = std::filesystem;

std::string normalizar_ruta(const std::string& ruta) {
    if (ruta.empty()) {
        return ruta;
    }
    std::error_code ec;
    fs::path absoluta = fs::absolute(ruta_utf8(ruta), ec);
    if (ec) {
        absoluta = ruta_utf8(ruta);
    }
    fs::path normal = absoluta.lexically_normal();
    std::string texto = texto_utf8(normal.make_preferred());
    // "/a/b/" normalises to "/a/b/"; the cache keys carry no trailing separator.
    while (texto.size() > 1 && (texto.back() == '/' || texto.back() == '\\') &&
           ruta_utf8(texto).has_relative_path()) {
        texto.pop_back();
    }
    return texto;
}

std::string unir_ruta(const std::string& carpeta, const std::string& nombre) {
    return normalizar_ruta(texto_utf8(ruta_utf8(carpeta) / ruta_utf8(nombre)));
}

std::string nombre_base(const std::string& ruta) {
    return texto_utf8(ruta_utf8(ruta).filename());
}

std::string carpeta_padre(const std::string& ruta) {
    return texto_utf8(ruta_utf8(ruta).parent_path());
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
    if (!fs::is_symlink(fs::symlink_status(ruta_utf8(ruta), ec))) {
        return false;
    }
    const fs::path destino = fs::canonical(ruta_utf8(ruta), ec);
    if (ec) {
        return true;
    }
    const fs::path base = fs::canonical(ruta_utf8(raiz), ec);
    if (ec) {
        return true;
    }
    return !esta_dentro_de(texto_utf8(destino), texto_utf8(base));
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
