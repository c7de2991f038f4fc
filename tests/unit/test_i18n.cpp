// Localisation: lookup, placeholders, fallbacks, the language switch, and that every key the
// program asks for exists in both catalogues.
#include "core/aplicacion/configuracion_sync.h"
#include "utils/i18n.h"

#include <gtest/gtest.h>

#include <QFile>

#include <filesystem>
#include <regex>
#include <set>

namespace tarvelin {
namespace {

// Exercises the translation functions against the two catalogues, "es" and "en", and then the
// catalogues themselves. The active language is global to the process, so the fixture puts Spanish
// back after each of its tests. Lookups go through _t in the active language, whereas the
// catalogue tests name the language directly and do not depend on it. The last test reads the
// program's sources from disk and compares the literal keys found there with the Spanish list.
// Adding or removing a key means changing this total.
constexpr std::size_t NUMERO_CLAVES = 504;

// Tests that switch language belong on this fixture; a plain TEST would leave its choice to
// whatever runs next in the process.
class I18n : public ::testing::Test {
protected:
    void TearDown() override { establecer_idioma_global("es"); }
};

struct CasoTexto {
    const char* nombre;
    std::string idioma;
    std::string clave;
    ParametrosTexto parametros;
    QString esperado;
};

TEST_F(I18n, TextoSegunIdiomaParametrosYRespaldos) {
    // Substitution is all or nothing: with only "usado" given, even {usado} stays in the text, and
    // an invalid QVariant counts as missing. Surplus parameters are ignored, an unknown key comes
    // back as itself, and numbers are written without grouping or trailing zeros, so 100.0 gives
    // "100".
    const std::vector<CasoTexto> casos = {
        {"clave_en_ingles", "en", "tab_ajustes", {}, "Settings"},
        {"clave_en_espanol", "es", "tab_ajustes", {}, "Ajustes"},
        {"tres_parametros_es",
         "es",
         "almacenamiento_usado",
         {{"usado", "1.50 GB"}, {"limite", "15.00 GB"}, {"porcentaje", 10}},
         "Almacenamiento: 1.50 GB de 15.00 GB usados (10%)"},
        {"tres_parametros_en",
         "en",
         "almacenamiento_usado",
         {{"usado", "1.50 GB"}, {"limite", "15.00 GB"}, {"porcentaje", 10}},
         "Storage: 1.50 GB of 15.00 GB used (10%)"},
        {"numeros_en_decimal_simple",
         "es",
         "almacenamiento_usado",
         {{"usado", qlonglong(123456789012)}, {"limite", 2.5}, {"porcentaje", 100.0}},
         "Almacenamiento: 123456789012 de 2.5 usados (100%)"},
        {"parametro_que_el_texto_no_nombra",
         "es",
         "prog_proxima",
         {{"tiempo", "00:05:00"}, {"sobrante", 1}},
         "Próximo escaneo programado en: 00:05:00"},
        {"falta_un_parametro_texto_intacto",
         "es",
         "almacenamiento_usado",
         {{"usado", "1 GB"}},
         "Almacenamiento: {usado} de {limite} usados ({porcentaje}%)"},
        {"parametro_vacio_texto_intacto",
         "en",
         "prog_proxima",
         {{"tiempo", QVariant()}},
         "Next scheduled scan in: {tiempo}"},
        {"sin_parametros_llaves_intactas",
         "es",
         "prog_proxima",
         {},
         "Próximo escaneo programado en: {tiempo}"},
        {"texto_sin_marcadores_con_parametros", "en", "tab_consola", {{"x", 1}}, "Console"},
        {"clave_desconocida_es", "es", "no_existe_esta_clave", {}, "no_existe_esta_clave"},
        {"clave_desconocida_en", "en", "no_existe_esta_clave", {{"a", 1}}, "no_existe_esta_clave"},
        {"salto_de_linea",
         "en",
         "msg_no_carpetas",
         {},
         "No monitored folders added yet.\nClick 'Add Folder' or drag and drop a folder here "
         "directly."},
        {"textos_que_difieren_entre_idiomas", "en", "btn_ver_en_drive", {}, "View in Cloud"},
    };
    for (const auto& caso : casos) {
        ASSERT_TRUE(establecer_idioma_global(caso.idioma)) << caso.nombre;
        EXPECT_EQ(_t(caso.clave, caso.parametros), caso.esperado) << caso.nombre;
    }
}

TEST_F(I18n, SoloIdiomasConCatalogoCambianElIdioma) {
    struct Caso {
        std::string codigo;
        bool aceptado;
        std::string idioma_despues;
    };
    // The rows depend on their order, since a refused code leaves the language of the row before:
    // "fr" stays on "en", but "en-US" comes after "es" and stays on "es". Codes must match
    // exactly, case included.
    const std::vector<Caso> casos = {
        {"en", true, "en"}, {"fr", false, "en"}, {"ES", false, "en"},
        {"", false, "en"},  {"es", true, "es"},  {"en-US", false, "es"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(establecer_idioma_global(caso.codigo), caso.aceptado) << caso.codigo;
        EXPECT_EQ(obtener_idioma_global(), caso.idioma_despues) << caso.codigo;
        // Asking for the instance with "en" does not switch to English; it reports the language in
        // force.
        EXPECT_EQ(GestorI18n::obtener_instancia("en").idioma_actual(), caso.idioma_despues);
    }
}

TEST_F(I18n, AjustesSinIdiomaArrancanEnEspanol) {
    // Starting from English makes sure the Spanish text below comes from the configuration's
    // default and not from the language already set.
    establecer_idioma_global("en");
    const auto config = ConfiguracionSync::desde_json(Json::parse(R"({"ajustes": {}})"));
    EXPECT_TRUE(establecer_idioma_global(config.idioma));
    EXPECT_EQ(_t("tab_inicio"), "Panel Principal");
}

TEST(CatalogosI18n, MismasClavesEnElMismoOrden) {
    const auto& es = claves_catalogo("es");
    const auto& en = claves_catalogo("en");
    EXPECT_EQ(es.size(), NUMERO_CLAVES);
    // This compares position by position, so the same keys in another order fail too.
    EXPECT_EQ(es, en);
    EXPECT_TRUE(claves_catalogo("fr").empty());
    // A set drops repeated keys, so a smaller set than list reveals a duplicate.
    EXPECT_EQ(std::set<std::string_view>(es.begin(), es.end()).size(), es.size())
        << "a key appears twice";
    // Lowercase letters in groups joined by single underscores; digits, capitals and a leading or
    // trailing underscore fail.
    const std::regex forma("[a-z]+(_[a-z]+)*");
    for (const auto clave : es) {
        EXPECT_TRUE(std::regex_match(std::string(clave), forma)) << clave;
        for (const char* idioma : {"es", "en"}) {
            const auto texto = texto_catalogo(idioma, clave);
            ASSERT_TRUE(texto.has_value()) << idioma << " " << clave;
            EXPECT_FALSE(texto->trimmed().isEmpty()) << idioma << " " << clave;
        }
    }
    EXPECT_EQ(es.front(), "app_nombre");
    EXPECT_EQ(es.back(), "auth_error_conexion_nube");
}

// Every `_t("clave"` in the sources names a key of the catalogue, so no screen shows a bare key.
TEST(CatalogosI18n, CadaClavePedidaPorElCodigoExiste) {
    const auto& claves = claves_catalogo("es");
    const std::set<std::string_view> conocidas(claves.begin(), claves.end());
    // The character before _t must not belong to an identifier, so a call to a longer name ending
    // in _t is not taken for a lookup. The backslash before the last quote keeps the raw string
    // from ending at the capture group.
    const std::regex llamada(R"((?:^|[^A-Za-z0-9_])_t\(\s*"([^"]*)\")");
    const std::filesystem::path raiz = std::filesystem::path(TARVELIN_DIR_FUENTES) / "src";
    std::size_t archivos = 0;
    for (const auto& entrada : std::filesystem::recursive_directory_iterator(raiz)) {
        const auto extension = entrada.path().extension();
        if (!entrada.is_regular_file() || (extension != ".cpp" && extension != ".h")) {
            continue;
        }
        ++archivos;
        QFile archivo(QString::fromStdString(entrada.path().string()));
        ASSERT_TRUE(archivo.open(QIODevice::ReadOnly)) << entrada.path();
        const std::string contenido = archivo.readAll().toStdString();
        for (std::sregex_iterator it(contenido.begin(), contenido.end(), llamada), fin; it != fin;
             ++it) {
            const std::string clave = (*it)[1].str();
            EXPECT_TRUE(conocidas.count(clave) == 1)
                << "key \"" << clave << "\" used in " << entrada.path() << " is not catalogued";
        }
    }
    // With no source file read, the loop would pass without checking a key.
    EXPECT_GT(archivos, 0u);
}

} // namespace
} // namespace tarvelin
