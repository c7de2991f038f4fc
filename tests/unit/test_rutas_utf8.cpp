// Names outside ASCII survive every trip between text and path: UTF-8 text, QString, the file
// system and back. On Windows the narrow forms would turn them into '?' or fail to find them.
#include "fixtures/directorio_temporal.h"
#include "utils/rutas_utf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

using namespace tarvelin;
namespace fs = std::filesystem;

namespace {

struct Nombre {
    const char* idioma;
    std::string carpeta;
    std::string archivo;
};

const Nombre NOMBRES[] = {
    {"castellano", "Proyecto Ñ", "año/niño.txt"},
    {"griego", "Φάκελος Ω", "έγγραφα/αρχείο.txt"},
    {"emoji", "Fotos 📷", "viaje 🌍/playa 🏖️.txt"},
    {"mezcla", "Ñ Ω 😀", "ü/ß€.txt"},
};

} // namespace

TEST(RutasUtf8, IdaYVueltaEntreTextoQStringYRuta) {
    for (const auto& n : NOMBRES) {
        const std::string texto = n.carpeta + "/" + n.archivo;
        const fs::path ruta = ruta_utf8(texto);
        EXPECT_EQ(texto_utf8(ruta), texto) << n.idioma;
        EXPECT_EQ(texto_qt(ruta), QString::fromUtf8(texto.data(), qsizetype(texto.size())))
            << n.idioma;
        EXPECT_EQ(ruta_qt(QString::fromStdString(texto)), ruta) << n.idioma;
        // Components split on the separator, not inside a multi-byte character.
        const std::string hoja = n.archivo.substr(n.archivo.rfind('/') + 1);
        EXPECT_EQ(texto_utf8(ruta.filename()), hoja) << n.idioma;
        EXPECT_EQ(texto_utf8(*ruta.begin()), n.carpeta) << n.idioma;
    }
}

TEST(RutasUtf8, ElSistemaDeArchivosGuardaYDevuelveLosNombres) {
    prueba::DirectorioTemporal dir;
    for (const auto& n : NOMBRES) {
        dir.escribir(ruta_utf8(n.carpeta + "/" + n.archivo), n.idioma);
    }
    std::set<std::string> carpetas;
    for (const auto& entrada : fs::directory_iterator(dir.ruta())) {
        carpetas.insert(texto_utf8(entrada.path().filename()));
    }
    std::set<std::string> esperadas;
    for (const auto& n : NOMBRES) {
        esperadas.insert(n.carpeta);
        const fs::path archivo = dir / ruta_utf8(n.carpeta) / ruta_utf8(n.archivo);
        EXPECT_TRUE(fs::is_regular_file(archivo)) << n.idioma;
        EXPECT_EQ(prueba::DirectorioTemporal::leer(archivo), n.idioma) << n.idioma;
        // A name read back from a listing finds the same file again.
        const fs::path hallada =
            ruta_utf8(texto_utf8(dir.ruta())) / ruta_utf8(n.carpeta) / ruta_utf8(n.archivo);
        EXPECT_TRUE(fs::equivalent(hallada, archivo)) << n.idioma;
    }
    EXPECT_EQ(carpetas, esperadas);
}
