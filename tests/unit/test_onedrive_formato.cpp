// The pure parts of the OneDrive provider: Graph paths, the cutting of a large upload into
// session pieces, driveItem records and the origin check of next-page links.
#include "services/proveedores/onedrive/formato_onedrive.h"
#include "services/proveedores/onedrive/peticiones_onedrive.h"
#include "services/proveedores/onedrive/sesion_onedrive.h"

#include "fixtures/directorio_temporal.h"
#include "tarvelin_ajustes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarvelin;
using namespace tarvelin::onedrive;

namespace {

// An id is placed as one path segment, so its "!" becomes %21, while the literal "root" selects
// the /me/drive/root form instead of /items/root.
TEST(FormatoOneDrive, RutasConSegmentosCodificados) {
    EXPECT_EQ(ruta_hijos("root"), "/me/drive/root/children");
    EXPECT_EQ(ruta_hijos("8F3A!102"), "/me/drive/items/8F3A%21102/children");
    EXPECT_EQ(ruta_elemento("8F3A!102"), "/me/drive/items/8F3A%21102");
    EXPECT_EQ(ruta_contenido_elemento("8F3A!102"), "/me/drive/items/8F3A%21102/content");
    // A child is addressed by name between colons, "root:/name:/action". The name must be
    // percent-encoded: a raw "#" would begin the URL fragment and cut off the rest, and a raw "%"
    // would read as the start of an escape.
    EXPECT_EQ(ruta_en_carpeta("root", "año 50% #1.txt", "content"),
              "/me/drive/root:/a%C3%B1o%2050%25%20%231.txt:/content");
    // The slash inside the name becomes %2F, so "a/b" stays one child instead of turning into file
    // "b" in folder "a".
    EXPECT_EQ(ruta_en_carpeta("8F3A!7", "a/b", "createUploadSession"),
              "/me/drive/items/8F3A%217:/a%2Fb:/createUploadSession");
}

// Range ends are inclusive, so a piece ends at start + length - 1. For 4194305 bytes the second
// piece starts at 3276800, holds the remaining 917505 and ends at 4194304. An exact multiple such
// as 6553600 gives two full pieces and no empty third one.
TEST(FormatoOneDrive, PiezasDeSesion) {
    struct Caso {
        std::int64_t total;
        std::vector<std::string> rangos;
    };
    const Caso casos[] = {
        {0, {}},
        {1, {"bytes 0-0/1"}},
        // One byte over the single-request limit: a full piece and the rest.
        {4194305, {"bytes 0-3276799/4194305", "bytes 3276800-4194304/4194305"}},
        {6553600, {"bytes 0-3276799/6553600", "bytes 3276800-6553599/6553600"}},
        {6553601,
         {"bytes 0-3276799/6553601", "bytes 3276800-6553599/6553601",
          "bytes 6553600-6553600/6553601"}},
    };
    for (const auto& c : casos) {
        std::vector<std::string> rangos;
        std::int64_t siguiente = 0;
        for (const auto& pieza : planificar_piezas(c.total, TAMANO_FRAGMENTO)) {
            // Pieces must come in order with no gap or overlap: each starts where the previous one
            // ended.
            EXPECT_EQ(pieza.desde, siguiente);
            siguiente += pieza.largo;
            rangos.push_back(rango_contenido(pieza, c.total));
        }
        // The lengths add up to the whole file; for a total of 0 the loop never runs and the sum
        // stays 0.
        EXPECT_EQ(siguiente, c.total);
        EXPECT_EQ(rangos, c.rangos) << c.total;
    }
    // Graph expects every session piece but the last to be a multiple of a fixed size, so a new
    // piece size must keep this remainder at zero.
    EXPECT_EQ(TAMANO_FRAGMENTO % MULTIPLO_FRAGMENTO, 0);
    EXPECT_EQ(TAMANO_FRAGMENTO, 3276800);
    EXPECT_EQ(LIMITE_SUBIDA_SIMPLE, 4194304);
}

// driveItem records are mapped to the field names and folder MIME type of Google Drive. A "folder"
// member yields the folder type; a file takes its type from file.mimeType.
TEST(FormatoOneDrive, EntradasDeElementos) {
    const Json carpeta = Json::parse(R"({"id": "A!1", "name": "Fotos", "size": 1234,
        "folder": {"childCount": 2}, "lastModifiedDateTime": "2024-01-02T03:04:05Z",
        "webUrl": "https://onedrive.live.com/?id=A%211"})");
    const Json archivo = Json::parse(R"({"id": "A!2", "name": "b.pdf", "size": 10,
        "file": {"mimeType": "application/pdf"}})");
    const Json sin_tipo = Json::parse(R"({"id": "A!3", "name": "c", "file": {}})");

    EXPECT_EQ(entrada_listado_de(carpeta), Json::parse(R"({"id": "A!1", "name": "Fotos",
                  "mimeType": "application/vnd.google-apps.folder", "size": 1234,
                  "modifiedTime": "2024-01-02T03:04:05Z",
                  "webViewLink": "https://onedrive.live.com/?id=A%211"})"));
    EXPECT_EQ(entrada_listado_de(archivo)["mimeType"], "application/pdf");
    // Absent fields get defaults rather than being left out: an empty date here, and below a
    // generic binary type and size 0.
    EXPECT_EQ(entrada_listado_de(archivo)["modifiedTime"], "");
    EXPECT_EQ(entrada_listado_de(sin_tipo)["mimeType"], "application/octet-stream");
    EXPECT_EQ(entrada_listado_de(sin_tipo)["size"], 0);
    // The folder record is narrower than the listing one: the comparison is exact, so size and
    // webViewLink must not appear.
    EXPECT_EQ(entrada_carpeta_de(carpeta), Json::parse(R"({"id": "A!1", "name": "Fotos",
                  "mimeType": "application/vnd.google-apps.folder",
                  "modifiedTime": "2024-01-02T03:04:05Z"})"));
}

TEST(FormatoOneDrive, FiltroSinMayusculas) {
    // The accented capital needs Unicode case handling; lowering ASCII letters alone would miss
    // this match.
    EXPECT_TRUE(contiene_sin_mayusculas("Informe ÁRBOL.docx", "árbol"));
    // An empty filter matches every name.
    EXPECT_TRUE(contiene_sin_mayusculas("abc", ""));
    EXPECT_FALSE(contiene_sin_mayusculas("abc", "abd"));
}

TEST(FormatoOneDrive, MismoOrigen) {
    const std::string base = "https://graph.microsoft.com/v1.0";
    EXPECT_TRUE(
        mismo_origen("https://graph.microsoft.com/v1.0/me/drive/root/children?$skiptoken=x", base));
    EXPECT_TRUE(mismo_origen("HTTPS://Graph.Microsoft.com/v1.0/x", base));
    // The expected host is only a prefix of this one, so comparing the start of the text would not
    // be enough.
    EXPECT_FALSE(mismo_origen("https://graph.microsoft.com.example/v1.0/x", base));
    EXPECT_FALSE(mismo_origen("http://graph.microsoft.com/v1.0/x", base));
    EXPECT_FALSE(mismo_origen("https://graph.microsoft.com:8443/v1.0/x", base));
    // A relative link carries no scheme or host and is refused.
    EXPECT_FALSE(mismo_origen("/v1.0/x", base));
    EXPECT_TRUE(mismo_origen("http://127.0.0.1:4000/v1.0/me", "http://127.0.0.1:4000/v1.0"));
}

TEST(ClienteMsOneDrive, ElEntornoSustituyeAlClienteDeLaCompilacion) {
    {
        prueba::VariableEntorno id(VARIABLE_MS_CLIENT_ID, "cliente-demo");
        prueba::VariableEntorno secreto(VARIABLE_MS_CLIENT_SECRET, "secreto-demo");
        const auto c = ClienteMs::de_compilacion();
        EXPECT_EQ(c.client_id, "cliente-demo");
        EXPECT_EQ(c.client_secret, "secreto-demo");
    }
    {
        // A public client named at run time does not borrow the build's secret.
        prueba::VariableEntorno id(VARIABLE_MS_CLIENT_ID, "cliente-publico");
        // Clears a secret that the surrounding environment may hold, so the empty result below
        // does not depend on the machine running the test.
        qunsetenv(VARIABLE_MS_CLIENT_SECRET);
        EXPECT_EQ(ClienteMs::de_compilacion().client_secret, "");
    }
    prueba::VariableEntorno vacio(VARIABLE_MS_CLIENT_ID, "");
    // An empty variable counts as unset, and the build's client id is used.
    EXPECT_EQ(ClienteMs::de_compilacion().client_id, ajustes_compilacion::MS_CLIENT_ID);
}

} // namespace
