// Reading canned WebDAV answers, the path and URL rules, and the settings file format; no
// server involved.
#include "services/proveedores/webdav/configuracion_webdav.h"
#include "services/proveedores/webdav/multistatus_rapido.h"
#include "services/proveedores/webdav/multistatus_webdav.h"
#include "services/proveedores/webdav/rutas_webdav.h"

#include <gtest/gtest.h>

using namespace tarvelin::webdav;

namespace {

std::string respuesta_cuota(const std::string& propiedades) {
    return R"(<?xml version="1.0" encoding="utf-8"?><d:multistatus xmlns:d="DAV:">)"
           R"(<d:response><d:href>/dav/</d:href><d:propstat><d:prop>)" +
           propiedades +
           R"(</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>)"
           R"(</d:multistatus>)";
}

} // namespace

// --- Listings ----------------------------------------------------------------------------------

TEST(MultistatusWebDAV, LeeCadaRespuestaSeaCualSeaElPrefijo) {
    // Apache's own style: "D:" for the structure, "lp1:" for live properties, and the missing
    // properties in a 404 propstat of their own.
    const std::string apache = R"(<?xml version="1.0" encoding="utf-8"?>
<D:multistatus xmlns:D="DAV:" xmlns:ns0="DAV:">
<D:response xmlns:lp1="DAV:">
<D:href>/dav/Docs/</D:href>
<D:propstat><D:prop><lp1:resourcetype><D:collection/></lp1:resourcetype>
<lp1:getlastmodified>Wed, 20 Jul 2022 05:12:23 GMT</lp1:getlastmodified></D:prop>
<D:status>HTTP/1.1 200 OK</D:status></D:propstat>
<D:propstat><D:prop><ns0:displayname/><ns0:getcontentlength/></D:prop>
<D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>
</D:response>
<D:response xmlns:lp1="DAV:">
<D:href>/dav/Docs/a%20b%23.txt</D:href>
<D:propstat><D:prop><lp1:resourcetype/><lp1:getcontentlength>42</lp1:getcontentlength>
<lp1:getetag>"2a-5e4"</lp1:getetag></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>
</D:response>
</D:multistatus>)";
    // Nextcloud's style: a default namespace and other namespaces mixed in.
    const std::string defecto = R"(<multistatus xmlns="DAV:" xmlns:oc="http://owncloud.org/ns">
<response><href>/dav/Docs/</href><propstat><prop><resourcetype><collection/></resourcetype>
<getlastmodified>Wed, 20 Jul 2022 05:12:23 GMT</getlastmodified></prop></propstat></response>
<response><href>/dav/Docs/a%20b%23.txt</href><propstat><prop><resourcetype/>
<getcontentlength>42</getcontentlength><oc:displayname>no es DAV</oc:displayname>
<getetag> "2a-5e4" </getetag>
</prop></propstat></response></multistatus>)";

    for (const auto& xml : {apache, defecto}) {
        const auto elementos = leer_multistatus(xml);
        ASSERT_TRUE(elementos.has_value()) << xml;
        ASSERT_EQ(elementos->size(), 2u);
        const auto& carpeta = (*elementos)[0];
        EXPECT_EQ(carpeta.href, "/dav/Docs/");
        EXPECT_TRUE(carpeta.es_coleccion);
        EXPECT_EQ(carpeta.nombre_visible, "");
        EXPECT_FALSE(carpeta.tamano.has_value());
        EXPECT_EQ(carpeta.modificado, "Wed, 20 Jul 2022 05:12:23 GMT");
        const auto& archivo = (*elementos)[1];
        EXPECT_EQ(archivo.href, "/dav/Docs/a%20b%23.txt");
        EXPECT_FALSE(archivo.es_coleccion);
        EXPECT_EQ(archivo.tamano, 42);
        EXPECT_EQ(archivo.modificado, "");
        EXPECT_EQ(archivo.etag, "\"2a-5e4\"");
        EXPECT_EQ(carpeta.etag, "");
    }
}

// The quick reader takes the answers servers send and must read them exactly as the general
// reader does; whatever it does not take must still be read as before.
TEST(MultistatusWebDAV, LectorRapidoLeeIgualQueElGeneral) {
    const std::string d = R"(<d:multistatus xmlns:d="DAV:">)";
    const std::string f = "</d:multistatus>";
    auto r = [&](const std::string& dentro) {
        return d + "<d:response>" + dentro + "</d:response>" + f;
    };
    struct Caso {
        const char* nombre;
        std::string xml;
        bool rapido; // the quick reader takes it
    };
    const Caso casos[] = {
        {"prefijos de apache",
         R"(<?xml version="1.0" encoding="utf-8"?>
<D:multistatus xmlns:D="DAV:" xmlns:ns0="DAV:"><D:response xmlns:lp1="DAV:" xmlns:g0="DAV:">
<D:href>/dav/a/</D:href><D:propstat><D:prop><lp1:resourcetype><D:collection/></lp1:resourcetype>
<lp1:getcontentlength>12</lp1:getcontentlength><g0:displayname/></D:prop>
<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>
)",
         true},
        {"espacio por defecto y otro espacio",
         R"(<multistatus xmlns="DAV:" xmlns:oc="http://owncloud.org/ns"><response><href>/x</href>)"
         R"(<oc:displayname>no</oc:displayname><displayname> si </displayname></response></multistatus>)",
         true},
        {"referencias",
         r("<d:href> /a&amp;b&#x20;&#233;&#128512; "
           "</d:href><d:displayname>&lt;x&gt;&quot;&apos;</d:displayname>"),
         true},
        {"utf-8", r("<d:href>/año/€</d:href><d:displayname>año €</d:displayname>"), true},
        {"comentarios e instrucciones",
         "<!-- antes -->" + d + "<?php x ?><d:response><!-- c --><d:href>/c</d:href></d:response>" +
             f + "<!-- despues -->\n",
         true},
        {"hijos dentro de un texto",
         r(R"(<d:href>/h</d:href><d:displayname>a<x:b xmlns:x="u">zz<d:href>/no</d:href></x:b>c</d:displayname>)"),
         true},
        {"href no directo",
         r("<d:propstat><d:href>/n</d:href></d:propstat><d:href>/r</d:href><d:href>/s</d:href>"),
         true},
        {"autocerrados y vacios",
         r("<d:href>/v</d:href><d:displayname/><d:getcontentlength/><d:getlastmodified></"
           "d:getlastmodified>"),
         true},
        {"tamanos raros",
         r("<d:href>/t</d:href><d:getcontentlength> -1 </d:getcontentlength></d:response>"
           "<d:response><d:href>/u</d:href><d:getcontentlength>99999999999999999999"
           "</d:getcontentlength>"),
         true},
        {"prefijo redeclarado",
         r(R"(<d:href>/p</d:href><d:propstat xmlns:d="otro"><d:prop><d:collection/></d:prop></d:propstat>)"),
         true},
        {"comillas simples y mayor en atributo",
         R"(<d:multistatus xmlns:d='DAV:' a="x>y"><d:response><d:href >/q</d:href ></d:response></d:multistatus >)",
         true},
        {"respuesta sin href y anidada",
         r("<d:response><d:href>/dentro</d:href></d:response></d:response><d:response>"
           "<d:href>/fuera</d:href>"),
         true},
        {"cdata", r("<d:href><![CDATA[/c&d]]></d:href>"), false},
        {"fines de linea cr",
         "<d:multistatus "
         "xmlns:d=\"DAV:\">\r\n<d:response><d:href>/r</d:href></d:response></d:multistatus>",
         false},
        {"latin-1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + r("<d:href>/a\xF1o</d:href>"), false},
        {"utf-8 invalido", r("<d:href>/a\xF1o</d:href>"), false},
        {"doctype", "<!DOCTYPE x>" + r("<d:href>/x</d:href>"), false},
        {"cortado", d + "<d:response><d:href>/a</d:href></d:response><d:response><d:hr", false},
        {"etiquetas cruzadas", d + "<d:response><d:href>/a</d:response></d:href>" + f, false},
        {"prefijo sin declarar", r("<d:href>/a</d:href><z:x/>"), false},
        {"vacio", "", false},
        {"basura tras la raiz", r("<d:href>/a</d:href>") + "<otra/>", false},
        {"referencia desconocida", r("<d:href>/a&nbsp;</d:href>"), false},
        {"caracter nulo por referencia", r("<d:href>/a&#0;</d:href>"), false},
        {"declaracion sin version", "<?xml encoding=\"utf-8\"?>" + r("<d:href>/a</d:href>"), false},
        {"control en comentario", r("<!-- a\x01 b --><d:href>/a</d:href>"), false},
        {"control en instruccion", r("<?php a\x1F b ?><d:href>/a</d:href>"), false},
        {"control en comentario fuera de la raiz", "<!--\x07-->" + r("<d:href>/a</d:href>"), false},
        {"tabulador en comentario", r("<!--\ta\t--><?p \t?><d:href>/a</d:href>"), true},
    };
    auto iguales = [](const std::optional<std::vector<ElementoMultistatus>>& a,
                      const std::optional<std::vector<ElementoMultistatus>>& b) {
        if (a.has_value() != b.has_value() || (a && a->size() != b->size())) {
            return false;
        }
        for (std::size_t i = 0; a && i < a->size(); ++i) {
            const auto& x = (*a)[i];
            const auto& y = (*b)[i];
            if (x.href != y.href || x.es_coleccion != y.es_coleccion ||
                x.nombre_visible != y.nombre_visible || x.tamano != y.tamano ||
                x.modificado != y.modificado || x.etag != y.etag) {
                return false;
            }
        }
        return true;
    };
    for (const auto& c : casos) {
        const auto general = leer_multistatus_general(c.xml);
        EXPECT_EQ(leer_multistatus_rapido(c.xml).has_value(), c.rapido) << c.nombre;
        EXPECT_TRUE(iguales(leer_multistatus(c.xml), general)) << c.nombre;
        if (c.rapido) {
            EXPECT_TRUE(general.has_value()) << c.nombre;
        }
    }
}

TEST(MultistatusWebDAV, NombreVisibleTamanosRarosYRespuestasSinHref) {
    const auto elementos = leer_multistatus(R"(<d:multistatus xmlns:d="DAV:">
<d:response><d:href>http://nube.example:8080/dav/x/</d:href>
 <d:propstat><d:prop><d:displayname>  </d:displayname></d:prop></d:propstat>
 <d:propstat><d:prop><d:displayname>Mi carpeta</d:displayname>
  <d:resourcetype><d:collection/></d:resourcetype></d:prop></d:propstat></d:response>
<d:response><d:propstat><d:prop><d:displayname>sin href</d:displayname></d:prop></d:propstat>
</d:response>
<d:response><d:href></d:href></d:response>
<d:response><d:href>/dav/negativo</d:href><d:propstat><d:prop>
 <d:getcontentlength>-5</d:getcontentlength></d:prop></d:propstat></d:response>
<d:response><d:href>/dav/texto</d:href><d:propstat><d:prop>
 <d:getcontentlength>doce</d:getcontentlength></d:prop></d:propstat></d:response>
<d:response><d:href>/dav/grande</d:href><d:propstat><d:prop>
 <d:getcontentlength> 5368709120 </d:getcontentlength></d:prop></d:propstat></d:response>
</d:multistatus>)");
    ASSERT_TRUE(elementos.has_value());
    ASSERT_EQ(elementos->size(), 4u);
    EXPECT_EQ((*elementos)[0].href, "http://nube.example:8080/dav/x/");
    EXPECT_EQ((*elementos)[0].nombre_visible, "Mi carpeta");
    EXPECT_TRUE((*elementos)[0].es_coleccion);
    EXPECT_FALSE((*elementos)[1].tamano.has_value());
    EXPECT_FALSE((*elementos)[2].tamano.has_value());
    EXPECT_EQ((*elementos)[3].tamano, 5368709120LL);
}

TEST(MultistatusWebDAV, RespuestasQueNoSonXmlValido) {
    for (const char* xml : {"", "<html>Error 500</html", "no es xml",
                            R"(<d:multistatus xmlns:d="DAV:"><d:response><d:href>/a</d:href>)"
                            R"(</d:response><d:response><d:hr)"}) {
        EXPECT_FALSE(leer_multistatus(xml).has_value()) << xml;
    }
    const auto vacio = leer_multistatus(R"(<d:multistatus xmlns:d="DAV:"/>)");
    ASSERT_TRUE(vacio.has_value());
    EXPECT_TRUE(vacio->empty());
}

// --- Quota -------------------------------------------------------------------------------------

TEST(MultistatusWebDAV, CuotaEnCualquierOrdenYValoresNoNumericos) {
    struct Caso {
        const char* nombre;
        std::string propiedades;
        std::optional<std::int64_t> usados;
        std::optional<std::int64_t> disponibles;
        std::string nombre_visible;
    };
    const Caso casos[] = {
        {"usados y disponibles",
         "<d:quota-used-bytes>100</d:quota-used-bytes>"
         "<d:quota-available-bytes>900</d:quota-available-bytes>",
         100, 900, ""},
        {"orden inverso",
         "<d:quota-available-bytes>900</d:quota-available-bytes>"
         "<d:quota-used-bytes>100</d:quota-used-bytes>",
         100, 900, ""},
        {"disponibles -3 (ilimitado)",
         "<d:quota-used-bytes>100</d:quota-used-bytes>"
         "<d:quota-available-bytes>-3</d:quota-available-bytes>",
         100, std::nullopt, ""},
        {"disponibles -2 antes de usados",
         "<d:quota-available-bytes>-2</d:quota-available-bytes>"
         "<d:quota-used-bytes>7</d:quota-used-bytes>",
         7, std::nullopt, ""},
        {"vacios y texto",
         "<d:quota-used-bytes/><d:quota-available-bytes>mucho"
         "</d:quota-available-bytes>",
         std::nullopt, std::nullopt, ""},
        {"nombre visible", "<d:displayname>Ana Pérez</d:displayname>", std::nullopt, std::nullopt,
         "Ana Pérez"},
        {"otro espacio de nombres",
         "<oc:quota-used-bytes xmlns:oc=\"http://owncloud.org/ns\">"
         "12</oc:quota-used-bytes>",
         12, std::nullopt, ""},
        {"demasiado grande",
         "<d:quota-available-bytes>99999999999999999999999"
         "</d:quota-available-bytes>",
         std::nullopt, std::nullopt, ""},
    };
    for (const auto& caso : casos) {
        const DatosCuota cuota = leer_cuota(respuesta_cuota(caso.propiedades));
        EXPECT_EQ(cuota.usados, caso.usados) << caso.nombre;
        EXPECT_EQ(cuota.disponibles, caso.disponibles) << caso.nombre;
        EXPECT_EQ(cuota.nombre_visible, caso.nombre_visible) << caso.nombre;
    }
}

TEST(MultistatusWebDAV, CuotaConservaLoLeidoAntesDeUnError) {
    const DatosCuota cuota = leer_cuota(
        R"(<d:multistatus xmlns:d="DAV:"><d:quota-used-bytes>5</d:quota-used-bytes><d:roto>)");
    EXPECT_EQ(cuota.usados, 5);
    EXPECT_FALSE(cuota.disponibles.has_value());
}

TEST(MultistatusWebDAV, CuerposPropfind) {
    EXPECT_EQ(cuerpo_propfind_perfil(),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:quota-available-bytes/>"
              "<d:quota-used-bytes/><d:displayname/></d:prop></d:propfind>");
    EXPECT_EQ(cuerpo_propfind_listado(),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/><d:displayname/>"
              "<d:getcontentlength/><d:getlastmodified/><d:getetag/></d:prop></d:propfind>");
}

// --- Paths and URLs ----------------------------------------------------------------------------

TEST(RutasWebDAV, PadresYUniones) {
    for (const char* raiz : {"root", "", "/", "//"}) {
        EXPECT_EQ(ruta_relativa_padre(raiz), "") << raiz;
    }
    EXPECT_EQ(ruta_relativa_padre("/Proyectos/2024/"), "Proyectos/2024");
    EXPECT_EQ(ruta_relativa_padre("Root"), "Root");
    EXPECT_EQ(unir_ruta("", "a.txt"), "a.txt");
    EXPECT_EQ(unir_ruta("Proyectos", "a.txt"), "Proyectos/a.txt");
}

TEST(RutasWebDAV, CadaSegmentoSeCodificaPorSeparado) {
    const std::string base = "https://nube.example/remote.php/webdav";
    EXPECT_EQ(url_elemento(base, "Año #1/¿qué? 100%.txt"),
              base + "/A%C3%B1o%20%231/%C2%BFqu%C3%A9%3F%20100%25.txt");
    EXPECT_EQ(url_elemento(base, "l'été+x.txt"), base + "/l%27%C3%A9t%C3%A9%2Bx.txt");
    EXPECT_EQ(url_elemento(base, ""), base + "/");
    EXPECT_EQ(url_coleccion(base, ""), base + "/");
    EXPECT_EQ(url_coleccion(base, "a b"), base + "/a%20b/");
}

TEST(RutasWebDAV, HrefsDecodificados) {
    struct Caso {
        const char* href;
        const char* ruta;
    };
    const Caso casos[] = {
        {"/dav/a%20b%23c.txt", "/dav/a b#c.txt"},
        {"https://nube.example:8443/dav/c%c3%a1rpeta/", "/dav/cárpeta/"},
        {"http://user@host/dav/x?y", "/dav/x?y"},
        {"http://host", "/"},
        {"/dav/100%", "/dav/100%"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(ruta_decodificada(caso.href), caso.ruta) << caso.href;
    }
    EXPECT_EQ(ultimo_segmento("/dav/cárpeta/"), "cárpeta");
    EXPECT_EQ(ultimo_segmento("/dav/a.txt"), "a.txt");
    EXPECT_EQ(ultimo_segmento("/"), "");
}

TEST(RutasWebDAV, AnfitrionParaElCorreo) {
    EXPECT_EQ(anfitrion_de_url("https://nube.example/remote.php/webdav"), "nube.example");
    EXPECT_EQ(anfitrion_de_url("http://127.0.0.1:8080/dav"), "127.0.0.1:8080");
    // Credentials typed into the URL never end up on screen.
    EXPECT_EQ(anfitrion_de_url("https://ana:secreto@nube.example/dav"), "nube.example");
}

// --- Settings file -----------------------------------------------------------------------------

TEST(ConfiguracionWebDAV, FormatoDelArchivo) {
    const ConfiguracionWebDAV config{"https://nube.example/dav", "ana", "clave ñ"};
    EXPECT_EQ(serializar_configuracion(config),
              "{\n"
              "  \"url_servidor\": \"https://nube.example/dav\",\n"
              "  \"usuario\": \"ana\",\n"
              "  \"contrasena_b64\": \"Y2xhdmUgw7E=\"\n"
              "}");
    const auto leida = interpretar_configuracion(serializar_configuracion(config));
    EXPECT_EQ(leida.url_servidor, config.url_servidor);
    EXPECT_EQ(leida.usuario, config.usuario);
    EXPECT_EQ(leida.contrasena, config.contrasena);
    EXPECT_TRUE(leida.completa());
}

TEST(ConfiguracionWebDAV, LecturaTolerante) {
    struct Caso {
        const char* nombre;
        const char* contenido;
        ConfiguracionWebDAV esperada;
    };
    const Caso casos[] = {
        {"barras finales",
         R"({"url_servidor": "https://n/dav///", "usuario": "a",
                               "contrasena_b64": "eA=="})",
         {"https://n/dav", "a", "x"}},
        {"faltan claves", R"({"usuario": "a"})", {"", "a", ""}},
        {"usuario de otro tipo",
         R"({"url_servidor": "https://n", "usuario": 5,
                                     "contrasena_b64": "eA=="})",
         {"https://n", "", ""}},
        {"base64 invalido",
         R"({"url_servidor": "u", "usuario": "a",
                                "contrasena_b64": "%%%"})",
         {"u", "a", ""}},
        {"no es JSON", "\x01\x02sellado", {}},
        {"no es un objeto", "[1, 2]", {}},
    };
    for (const auto& caso : casos) {
        const auto leida = interpretar_configuracion(caso.contenido);
        EXPECT_EQ(leida.url_servidor, caso.esperada.url_servidor) << caso.nombre;
        EXPECT_EQ(leida.usuario, caso.esperada.usuario) << caso.nombre;
        EXPECT_EQ(leida.contrasena, caso.esperada.contrasena) << caso.nombre;
    }
}
