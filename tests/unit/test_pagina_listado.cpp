// Listing pages at their bounds: the JSON page reader of the three JSON clouds and both WebDAV
// multistatus readers take a page up to the bound and refuse one entry more, or a page nested
// too deep, while reading it.
#include "services/proveedores/google/cliente_drive.h"
#include "services/proveedores/webdav/cambios_webdav.h"
#include "services/proveedores/webdav/multistatus_rapido.h"
#include "services/proveedores/webdav/multistatus_webdav.h"
#include "utils/pagina_listado.h"

#include <gtest/gtest.h>

#include <string>

using namespace tarvelin;

namespace {

using Estado = PaginaJson::Estado;

// Puts the separator only between copies, never after the last: repetido("0", 3) gives 0,0,0,
// which can go straight between brackets as valid JSON. With `veces` at zero the result is empty.
std::string repetido(const std::string& pieza, std::size_t veces, const std::string& sep = ",") {
    std::string texto;
    texto.reserve((pieza.size() + sep.size()) * veces);
    for (std::size_t i = 0; i < veces; ++i) {
        if (i > 0) {
            texto += sep;
        }
        texto += pieza;
    }
    return texto;
}

// "k0":0,"k1":0,... with `n` keys.
std::string claves(std::size_t n) {
    std::string texto;
    for (std::size_t i = 0; i < n; ++i) {
        // Only the first key goes without a leading comma. The running number keeps every key
        // distinct, so a page made from these tests the count of keys and not the handling of
        // repeated ones.
        texto += (i > 0 ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
    }
    return texto;
}

// Every response carries the same href. The size check at the bound therefore also shows that
// equal entries are counted one by one and not merged.
std::string multistatus(std::size_t respuestas) {
    return R"(<?xml version="1.0" encoding="utf-8"?><d:multistatus xmlns:d="DAV:">)" +
           repetido("<d:response><d:href>/dav/a</d:href></d:response>", respuestas, "") +
           "</d:multistatus>";
}

} // namespace

TEST(PaginaListado, LeeHastaElLimiteYRechazaLoQueLoPasa) {
    const std::size_t n = MAXIMO_ENTRADAS_PAGINA;
    struct Caso {
        const char* nombre;
        std::string texto;
        std::string clave;
        Estado esperado;
    };
    // The depth rows count the outer object as one level, so PROFUNDIDAD_JSON_MAXIMA - 1 arrays
    // inside it land exactly on the maximum and one more passes it. The row with too many values
    // has a single entry, so only the bound on values can refuse it. The row with several objects
    // holds twice MAXIMO_CLAVES_OBJETO inner keys in all, which a count kept for the whole page
    // would refuse.
    const Caso casos[] = {
        {"página normal", R"({"files":[{"id":"a","name":".."}],"nextPageToken":"t"})", "files",
         Estado::leida},
        {"sin entradas", R"({"nextPageToken":"t"})", "files", Estado::leida},
        {"en el límite", R"({"files":[)" + repetido("0", n) + "]}", "files", Estado::leida},
        {"una entrada de más", R"({"files":[)" + repetido("0", n + 1) + "]}", "files",
         Estado::excesiva},
        // Only the entries' own array counts as entries: another key holds what it likes, and a
        // nested array of that name is not the page's.
        {"otra clave", R"({"otra":[)" + repetido("0", n + 1) + "]}", "files", Estado::leida},
        {"anidada", R"({"x":{"value":[)" + repetido("0", n + 1) + "]}}", "value", Estado::leida},
        {"valores de más en una entrada",
         R"({"entries":[{"p":[)" + repetido("0", MAXIMO_VALORES_PAGINA) + "]}]}", "entries",
         Estado::excesiva},
        {"claves en el límite", "{" + claves(MAXIMO_CLAVES_OBJETO) + "}", "files", Estado::leida},
        {"una clave de más", "{" + claves(MAXIMO_CLAVES_OBJETO + 1) + "}", "files",
         Estado::excesiva},
        // Each object has its own count; a repeated key counts again.
        {"claves en varios objetos",
         R"({"files":[{)" + claves(MAXIMO_CLAVES_OBJETO) + "},{" + claves(MAXIMO_CLAVES_OBJETO) +
             "}]}",
         "files", Estado::leida},
        {"clave repetida", "{" + repetido(R"("a":0)", MAXIMO_CLAVES_OBJETO + 1) + "}", "files",
         Estado::excesiva},
        {"no es JSON", R"({"files":[)", "files", Estado::no_valida},
        {"vacía", "", "files", Estado::no_valida},
        // The JSON library would end the page at the NUL and take the rest for absent.
        {"NUL tras la página", std::string(R"({"files":[]})") + '\0' + R"({"files":[1]})", "files",
         Estado::no_valida},
        {"no es un objeto", "[1,2]", "files", Estado::no_valida},
        {"en la profundidad máxima",
         R"({"value":)" + std::string(PROFUNDIDAD_JSON_MAXIMA - 1, '[') +
             std::string(PROFUNDIDAD_JSON_MAXIMA - 1, ']') + "}",
         "value", Estado::leida},
        {"demasiado profunda",
         R"({"value":)" + std::string(PROFUNDIDAD_JSON_MAXIMA, '[') +
             std::string(PROFUNDIDAD_JSON_MAXIMA, ']') + "}",
         "value", Estado::no_valida},
    };
    for (const auto& c : casos) {
        const PaginaJson pagina = leer_pagina_json(c.texto, c.clave);
        EXPECT_EQ(pagina.estado, c.esperado) << c.nombre;
        if (pagina.leida()) {
            // An accepted page must equal what the plain parser makes of the same text: the bounds
            // may refuse a page but not alter one.
            EXPECT_EQ(pagina.documento, interpretar_json<Json>(c.texto)) << c.nombre;
        } else {
            // A refused page carries a discarded document and not the part read so far, so a
            // caller cannot take half a listing for a whole one.
            EXPECT_TRUE(pagina.documento.is_discarded()) << c.nombre;
        }
    }
}

TEST(PaginaListado, ElRechazoDiceElLimite) {
    EXPECT_EQ(describir_pagina_rechazada("Dropbox", Estado::no_valida),
              "Dropbox dio un listado ilegible");
    // The limits appear here as literal numbers, so changing the reader's bounds means changing
    // this text too. Only the excessive state names them; an unreadable page gets the short
    // sentence alone.
    EXPECT_EQ(describir_pagina_rechazada("OneDrive", Estado::excesiva),
              "OneDrive dio un listado ilegible (una página de más de 100000 entradas, "
              "500000 valores o 1000 claves en un objeto)");
}

// Both readers agree at the bounds, and so does the change feed's reader of the same answers.
TEST(PaginaListado, LosLectoresWebDAVRechazanUnaRespuestaDeMas) {
    const std::size_t n = webdav::MAXIMO_ELEMENTOS_MULTISTATUS;
    const std::string en_limite = multistatus(n);
    const std::string de_mas = multistatus(n + 1);
    // Asserted and not merely expected, because the next line dereferences the result.
    ASSERT_TRUE(webdav::leer_multistatus_rapido(en_limite).has_value());
    EXPECT_EQ(webdav::leer_multistatus_rapido(en_limite)->size(), n);
    EXPECT_EQ(webdav::leer_multistatus_general(en_limite)->size(), n);
    EXPECT_TRUE(webdav::leer_informe_sincronizacion(en_limite).has_value());
    EXPECT_FALSE(webdav::leer_multistatus_rapido(de_mas).has_value());
    EXPECT_FALSE(webdav::leer_multistatus_general(de_mas).has_value());
    // leer_multistatus is held to the same answer as the two readers: a page that both refuse must
    // not get through it.
    EXPECT_FALSE(webdav::leer_multistatus(de_mas).has_value());
    EXPECT_FALSE(webdav::leer_informe_sincronizacion(de_mas).has_value());

    const int hondo = webdav::PROFUNDIDAD_MAXIMA_MULTISTATUS;
    // Builds a document whose deepest element lies at level `niveles`. The multistatus is level 1
    // and the response level 2, so the loop adds niveles - 2 elements: for 5 it runs with i = 2,
    // 3, 4 and the third x sits at level 5. The href stays at level 3, so `niveles` has to be at
    // least 3 for the count to hold.
    auto anidado = [](int niveles) {
        std::string xml = R"(<d:multistatus xmlns:d="DAV:"><d:response><d:href>/a</d:href>)";
        for (int i = 2; i < niveles; ++i) {
            xml += "<x>";
        }
        // Closes as many elements as were opened. The document stays well formed, and depth is the
        // only reason left to refuse it.
        for (int i = 2; i < niveles; ++i) {
            xml += "</x>";
        }
        return xml + "</d:response></d:multistatus>";
    };
    EXPECT_TRUE(webdav::leer_multistatus_rapido(anidado(hondo)).has_value());
    EXPECT_TRUE(webdav::leer_multistatus_general(anidado(hondo)).has_value());
    EXPECT_FALSE(webdav::leer_multistatus_rapido(anidado(hondo + 1)).has_value());
    EXPECT_FALSE(webdav::leer_multistatus_general(anidado(hondo + 1)).has_value());
    EXPECT_FALSE(webdav::leer_informe_sincronizacion(anidado(hondo + 1)).has_value());

    // One tag of endless namespace declarations is refused before the general reader takes it
    // in; a long text between tags is no tag.
    std::string declaraciones;
    // Adds declarations until they alone pass the limit, whatever its value. Each prefix has its
    // own number because a repeated attribute in one tag would make the XML malformed, and the
    // page would then be refused for another reason.
    for (int i = 0; declaraciones.size() <= webdav::MAXIMO_LARGO_ETIQUETA; ++i) {
        declaraciones += " xmlns:a" + std::to_string(i) + "=\"u:" + std::to_string(i) + "\"";
    }
    const std::string etiqueta_larga = R"(<d:multistatus xmlns:d="DAV:")" + declaraciones +
                                       "><d:response><d:href>/a</d:href></d:response>"
                                       "</d:multistatus>";
    EXPECT_FALSE(webdav::leer_multistatus_rapido(etiqueta_larga).has_value());
    EXPECT_FALSE(webdav::leer_multistatus_general(etiqueta_larga).has_value());
    EXPECT_FALSE(webdav::leer_informe_sincronizacion(etiqueta_larga).has_value());
    // The counterpart of the long tag: the text is twice the tag limit, but every tag around it is
    // short, so both readers must take the page.
    const std::string texto_largo =
        R"(<d:multistatus xmlns:d="DAV:"><d:response><d:href>/a</d:href><d:propstat><d:prop>)"
        "<d:displayname>" +
        std::string(2 * webdav::MAXIMO_LARGO_ETIQUETA, 'n') +
        "</d:displayname></d:prop></d:propstat></d:response></d:multistatus>";
    ASSERT_TRUE(webdav::leer_multistatus_rapido(texto_largo).has_value());
    // Comparing the full length shows that the long name arrives whole and not cut at the tag
    // limit.
    EXPECT_EQ(webdav::leer_multistatus_general(texto_largo)->front().nombre_visible.size(),
              2 * webdav::MAXIMO_LARGO_ETIQUETA);
}

// Drive always sends the entries' array; a page without it would pass for an empty folder.
TEST(PaginaListado, UnaPaginaDeDriveSinSuArregloNoEsUnaCarpetaVacia) {
    struct Caso {
        const char* cuerpo;
        const char* clave;
        bool leida;
    };
    // The array has to be present under the key asked for. An object under that key, or an array
    // under another one, is refused just like an empty body, while an empty array is a genuine
    // empty folder.
    const Caso casos[] = {
        {R"({"files":[]})", "files", true},
        {R"({"nextPageToken":"t","files":[{"id":"a"}]})", "files", true},
        {R"({"newStartPageToken":"9","changes":[]})", "changes", true},
        {"{}", "files", false},
        {R"({"files":{}})", "files", false},
        {R"({"changes":[]})", "files", false},
        {"", "files", false},
    };
    for (const auto& c : casos) {
        const auto pagina = google::leer_pagina_drive(c.cuerpo, "files.list", c.clave);
        EXPECT_EQ(pagina.ok(), c.leida) << c.cuerpo;
        if (!pagina.ok()) {
            // Looks for the sentence anywhere in the message, so the reader may add details around
            // it without breaking the test.
            EXPECT_NE(pagina.fallo().mensaje.find("Google Drive dio un listado ilegible"),
                      std::string::npos)
                << pagina.fallo().mensaje;
        }
    }
}
