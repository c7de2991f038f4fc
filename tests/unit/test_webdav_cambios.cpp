// Reading what the WebDAV change feed needs: the state of a collection and the answer of a
// sync-collection report, whatever the prefixes.
#include "services/proveedores/webdav/cambios_webdav.h"

#include <gtest/gtest.h>

using namespace tarvelin::webdav;

TEST(CambiosWebDAV, EstadoDeUnaColeccion) {
    struct Caso {
        const char* nombre;
        const char* xml;
        bool sync;
        const char* token;
        const char* etag;
        bool oc;
    };
    const Caso casos[] = {
        {"familia con sync-collection",
         R"(<?xml version="1.0" encoding="utf-8"?>
<d:multistatus xmlns:d="DAV:" xmlns:oc="http://owncloud.org/ns"><d:response><d:href>/dav/a/</d:href><d:propstat><d:prop><d:getetag>&quot;6b2235eb00000009&quot;</d:getetag><d:supported-report-set><d:supported-report><d:report><d:sync-collection/></d:report></d:supported-report></d:supported-report-set><d:sync-token>http://x/sync/6</d:sync-token><oc:id>00000002ocx</oc:id><oc:fileid>2</oc:fileid></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat><d:propstat><d:prop><d:quota/></d:prop><d:status>HTTP/1.1 404 Not Found</d:status></d:propstat></d:response></d:multistatus>)",
         true, "http://x/sync/6", "\"6b2235eb00000009\"", true},
        {"Apache: sin informe ni oc:id",
         R"(<?xml version="1.0" encoding="utf-8"?>
<D:multistatus xmlns:D="DAV:" xmlns:ns0="DAV:"><D:response xmlns:lp1="DAV:"><D:href>/dav/a/</D:href><D:propstat><D:prop><lp1:getetag>"1000-5f"</lp1:getetag></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat><D:propstat><D:prop><ns0:supported-report-set/><ns0:sync-token/><id xmlns="http://owncloud.org/ns"/></D:prop><D:status>HTTP/1.1 404 Not Found</D:status></D:propstat></D:response></D:multistatus>)",
         false, "", "\"1000-5f\"", false},
        {"informe anunciado solo en un propstat 404",
         R"(<multistatus xmlns="DAV:"><response><href>/a/</href><propstat><prop><supported-report-set><supported-report><report><sync-collection/></report></supported-report></supported-report-set></prop><status>HTTP/1.1 404 Not Found</status></propstat></response></multistatus>)",
         false, "", "", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        auto e = leer_estado_coleccion(c.xml);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->sync_collection, c.sync);
        EXPECT_EQ(e->sync_token, c.token);
        EXPECT_EQ(e->etag, c.etag);
        EXPECT_EQ(e->familia_oc, c.oc);
    }
    EXPECT_FALSE(leer_estado_coleccion("<d:multistatus xmlns:d=\"DAV:\"><d:response>"));
}

TEST(CambiosWebDAV, InformeDeSincronizacion) {
    auto informe = leer_informe_sincronizacion(
        R"(<?xml version="1.0" encoding="utf-8"?>
<d:multistatus xmlns:d="DAV:"><d:response><d:href>/dav/a/sub/</d:href><d:propstat><d:prop><d:getetag>"1"</d:getetag><d:resourcetype><d:collection/></d:resourcetype></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response><d:response><d:href>/dav/a/sub/a%20b.txt</d:href><d:propstat><d:prop><d:resourcetype/></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response><d:response><d:href>/dav/a/viejo</d:href><d:status>HTTP/1.1 404 Not Found</d:status></d:response><d:sync-token>http://x/sync/7</d:sync-token></d:multistatus>)");
    ASSERT_TRUE(informe);
    EXPECT_EQ(informe->sync_token, "http://x/sync/7");
    ASSERT_EQ(informe->miembros.size(), 3u);
    EXPECT_EQ(informe->miembros[0].href, "/dav/a/sub/");
    EXPECT_TRUE(informe->miembros[0].coleccion);
    EXPECT_FALSE(informe->miembros[0].eliminado);
    EXPECT_EQ(informe->miembros[1].href, "/dav/a/sub/a%20b.txt");
    EXPECT_FALSE(informe->miembros[1].coleccion);
    EXPECT_TRUE(informe->miembros[2].eliminado);

    EXPECT_TRUE(token_rechazado(
        R"(<?xml version="1.0"?><D:error xmlns:D="DAV:"><D:valid-sync-token/></D:error>)"));
    EXPECT_FALSE(token_rechazado(
        R"(<?xml version="1.0"?><D:error xmlns:D="DAV:"><D:supported-report/></D:error>)"));
}
