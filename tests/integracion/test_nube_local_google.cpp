// The Google half of nube-local against what the Drive client relies on: the OAuth dance,
// queries, paging, the three upload types, injected faults and deletion.
#include <QByteArray>
#include <QCryptographicHash>

#include <random>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>

#include "fixtures/directorio_temporal.h"
#include "fixtures/emulador.h"

using tarvelin::prueba::EmuladorNube;
using Json = nlohmann::ordered_json;

namespace {

// Checks over plain HTTP that the emulator answers as the Drive client expects, from the first
// authorisation to uploads, listings and deletion. One emulator serves the whole fixture suite;
// each test resets it, takes a fresh access token, seeds files and then compares responses with
// the emulator's own file list or request log. The OAuth tests instead obtain a code through
// autorizar and exchange it for tokens. The last test stands outside the fixture because it must
// start and end its own emulators.
constexpr const char* kCarpeta = "application/vnd.google-apps.folder";
// 262144 bytes. The byte ranges written out in the resumable test, such as 0-262143, follow from
// this value and must change with it.
constexpr std::size_t kTrozo = 256u * 1024u;

// Gives lowercase hex, the form of md5Checksum. The explicit length keeps zero bytes in the data
// from cutting the input short.
std::string md5(const std::string& datos) {
    return QCryptographicHash::hash(QByteArray(datos.data(), static_cast<qsizetype>(datos.size())),
                                    QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// Builds the PKCE S256 challenge: the hash as URL-safe base64 without padding, so 32 bytes become
// 43 characters.
std::string sha256_base64url(const std::string& datos) {
    return QCryptographicHash::hash(QByteArray::fromStdString(datos), QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

// The C++ standard fixes the output of mt19937, so a given length and seed yield the same bytes on
// each run, zeros and line breaks possible among them.
std::string bytes_aleatorios(std::size_t n, unsigned semilla) {
    std::mt19937 motor(semilla);
    std::string s(n, '\0');
    for (auto& c : s) {
        c = static_cast<char>(motor() & 0xff);
    }
    return s;
}

// Returns the decoded value, or an empty string when the key is absent. Without a "?" the position
// wraps to 0 and the whole text is parsed as a query.
std::string parametro_url(const std::string& url, const std::string& clave) {
    httplib::Params params;
    auto q = url.find('?');
    httplib::detail::parse_query_text(url.substr(q + 1), params);
    auto it = params.find(clave);
    return it == params.end() ? "" : it->second;
}

// The emulator is shared because starting one per test would be slower; the reset in SetUp is what
// keeps tests independent of their order.
class NubeLocalGoogle : public ::testing::Test {
protected:
    static void SetUpTestSuite() { emulador_ = new EmuladorNube(); }
    static void TearDownTestSuite() {
        delete emulador_;
        emulador_ = nullptr;
    }
    void SetUp() override {
        emulador_->reiniciar();
        // Read after the reset, so the token belongs to the state the test starts from.
        token_ = emulador_->tokens_google().acceso;
    }

    // Each call builds a new client, so requests made through separate calls share no connection.
    // A test that needs several requests on one client keeps its own copy.
    httplib::Client cliente() const {
        httplib::Client c("127.0.0.1", emulador_->puerto());
        c.set_read_timeout(60, 0);
        return c;
    }
    httplib::Headers autorizado(httplib::Headers extra = {}) const {
        // Headers is a multimap, so this adds an entry and would not replace an Authorization
        // header already in extra.
        extra.emplace("Authorization", "Bearer " + token_);
        return extra;
    }
    // A transport failure yields a null value. A wrong status is recorded but the body is still
    // parsed, which is how tests read the error details of an expected 400, 401 or 404; a body
    // that is not JSON throws and fails the test.
    Json obtener_json(const std::string& ruta, int estado_esperado = 200) const {
        auto r = cliente().Get(ruta.c_str(), autorizado());
        EXPECT_TRUE(r);
        if (!r) {
            return {};
        }
        EXPECT_EQ(r->status, estado_esperado) << ruta << "\n" << r->body;
        return Json::parse(r->body);
    }
    // Only q is encoded here. The extra text is appended as it stands, so it has to start with "&"
    // and be encoded already.
    Json listar(const std::string& q, const std::string& extra = "") const {
        return obtener_json("/drive/v3/files?q=" + httplib::detail::encode_query_param(q) +
                            "&fields=nextPageToken,files(id,name,mimeType,trashed,parents)" +
                            extra);
    }
    // A set drops order and repeats, so it suits the query tests but not the paging test, which
    // checks both.
    std::set<std::string> nombres(const Json& lista) const {
        std::set<std::string> r;
        for (const auto& f : lista.at("files")) {
            r.insert(f.at("name").get<std::string>());
        }
        return r;
    }

    static EmuladorNube* emulador_;
    std::string token_;
};

EmuladorNube* NubeLocalGoogle::emulador_ = nullptr;

// The authorisation answers at once with a redirect to the loopback receiver.
std::string autorizar(httplib::Client& c, const std::string& redireccion,
                      const std::string& reto = "") {
    httplib::Params q = {{"client_id", EmuladorNube::kClienteGoogle},
                         {"redirect_uri", redireccion},
                         {"response_type", "code"},
                         {"scope", EmuladorNube::kAlcanceDrive},
                         {"state", "estado-123"},
                         {"prompt", "select_account"},
                         {"access_type", "offline"}};
    // Without a challenge both PKCE parameters are left out, as in a flow that does not use PKCE.
    if (!reto.empty()) {
        q.emplace("code_challenge", reto);
        q.emplace("code_challenge_method", "S256");
    }
    // The client does not follow redirects by default, so the 302 itself arrives and nothing has
    // to listen at the redirect address.
    auto r = c.Get("/o/oauth2/v2/auth", q, httplib::Headers{});
    EXPECT_TRUE(r);
    EXPECT_EQ(r->status, 302);
    return r->get_header_value("Location");
}

// Sends the form for the code exchange. The redirect must equal the one used in autorizar, and the
// verifier must hash to the challenge given there.
httplib::Result canjear(httplib::Client& c, const std::string& codigo,
                        const std::string& redireccion, const std::string& verificador) {
    return c.Post("/token", httplib::Params{{"grant_type", "authorization_code"},
                                            {"code", codigo},
                                            {"client_id", EmuladorNube::kClienteGoogle},
                                            {"client_secret", EmuladorNube::kSecretoGoogle},
                                            {"redirect_uri", redireccion},
                                            {"code_verifier", verificador}});
}

} // namespace

TEST_F(NubeLocalGoogle, OAuthConPkceDaTokensYLaRenovacionNoTraeOtroRefresh) {
    auto c = cliente();
    const std::string redireccion = "http://localhost:48123/";
    // PKCE allows 43 to 128 characters; 64 lies inside that range.
    const std::string verificador(64, 'v');
    auto destino = autorizar(c, redireccion, sha256_base64url(verificador));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(destino.rfind(redireccion + "?", 0), 0u) << destino;
    EXPECT_EQ(parametro_url(destino, "state"), "estado-123");
    auto codigo = parametro_url(destino, "code");
    ASSERT_FALSE(codigo.empty());

    auto r = canjear(c, codigo, redireccion, verificador);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    auto tokens = Json::parse(r->body);
    EXPECT_EQ(tokens["token_type"], "Bearer");
    EXPECT_EQ(tokens["scope"], EmuladorNube::kAlcanceDrive);
    EXPECT_GT(tokens["expires_in"].get<int>(), 0);
    ASSERT_TRUE(tokens.contains("refresh_token"));

    // The code is single-use.
    auto otra_vez = canjear(c, codigo, redireccion, verificador);
    EXPECT_EQ(otra_vez->status, 400);
    EXPECT_EQ(Json::parse(otra_vez->body)["error"], "invalid_grant");

    // The renewal uses the refresh token from the exchange and needs neither code nor verifier.
    auto renovado =
        c.Post("/token", httplib::Params{{"grant_type", "refresh_token"},
                                         {"refresh_token", tokens["refresh_token"]},
                                         {"client_id", EmuladorNube::kClienteGoogle},
                                         {"client_secret", EmuladorNube::kSecretoGoogle}});
    ASSERT_EQ(renovado->status, 200) << renovado->body;
    auto nuevo = Json::parse(renovado->body);
    // A client must therefore keep the refresh token it already has and not overwrite it with an
    // empty one.
    EXPECT_FALSE(nuevo.contains("refresh_token"));
    EXPECT_NE(nuevo["access_token"], tokens["access_token"]);

    // Shows that the renewed token is accepted by the API, not just different from the first.
    auto about = c.Get("/drive/v3/about?fields=user(emailAddress)",
                       {{"Authorization", "Bearer " + nuevo["access_token"].get<std::string>()}});
    EXPECT_EQ(about->status, 200);
}

TEST_F(NubeLocalGoogle, OAuthRechazaLoQueGoogleRechaza) {
    auto c = cliente();
    const std::string redireccion = "http://127.0.0.1:48124/callback";
    const std::string verificador(50, 'a');
    struct Caso {
        const char* nombre;
        std::string verificador;
        std::string redireccion;
        std::string secreto;
        int estado;
        const char* error;
    };
    // Each case changes one value and leaves the others right, so the expected error can come only
    // from that value. The missing verifier is sent as an empty field.
    const std::vector<Caso> casos = {
        {"verificador erróneo", std::string(50, 'b'), redireccion, EmuladorNube::kSecretoGoogle,
         400, "invalid_grant"},
        {"sin verificador", "", redireccion, EmuladorNube::kSecretoGoogle, 400, "invalid_grant"},
        {"otra redirección", verificador, "http://127.0.0.1:48125/callback",
         EmuladorNube::kSecretoGoogle, 400, "redirect_uri_mismatch"},
        {"secreto erróneo", verificador, redireccion, "otro", 401, "invalid_client"},
    };
    // A new code is issued for each case, because codes are single-use and a spent one would give
    // invalid_grant whatever the case tests.
    for (const auto& caso : casos) {
        auto codigo =
            parametro_url(autorizar(c, redireccion, sha256_base64url(verificador)), "code");
        auto r = c.Post("/token", httplib::Params{{"grant_type", "authorization_code"},
                                                  {"code", codigo},
                                                  {"client_id", EmuladorNube::kClienteGoogle},
                                                  {"client_secret", caso.secreto},
                                                  {"redirect_uri", caso.redireccion},
                                                  {"code_verifier", caso.verificador}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, caso.estado) << caso.nombre;
        EXPECT_EQ(Json::parse(r->body)["error"], caso.error) << caso.nombre;
    }

    // A redirect that is not a loopback address is refused without redirecting.
    auto fuera = c.Get("/o/oauth2/v2/auth?client_id=nube-local-google&response_type=code"
                       "&scope=x&redirect_uri=https%3A%2F%2Fexample.com%2F");
    EXPECT_EQ(fuera->status, 400);
    EXPECT_FALSE(fuera->has_header("Location"));
    // An unknown client is told so on the redirect, with the state.
    auto desconocido = c.Get("/o/oauth2/v2/auth?client_id=otro&response_type=code&scope=x"
                             "&state=s1&redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2F");
    // Port 5 needs no listener, since only the Location text is read.
    EXPECT_EQ(desconocido->status, 302);
    auto destino = desconocido->get_header_value("Location");
    EXPECT_EQ(parametro_url(destino, "error"), "invalid_client");
    EXPECT_EQ(parametro_url(destino, "state"), "s1");
}

TEST_F(NubeLocalGoogle, TokenExpiradoDa401ConLaFormaDeGoogle) {
    // The first call shows that the token works, so the 401 for the same token below comes from
    // the expiry.
    obtener_json("/drive/v3/about?fields=user");
    emulador_->expirar_tokens_google();
    auto error = obtener_json("/drive/v3/about?fields=user", 401);
    EXPECT_EQ(error["error"]["code"], 401);
    EXPECT_EQ(error["error"]["status"], "UNAUTHENTICATED");
    EXPECT_EQ(error["error"]["errors"][0]["reason"], "authError");
    EXPECT_EQ(error["error"]["errors"][0]["location"], "Authorization");
}

TEST_F(NubeLocalGoogle, ConsultasConComillasBarrasPadresYPapelera) {
    auto carpeta = emulador_->sembrar_google({{"name", "Docs"}, {"mimeType", kCarpeta}});
    const std::string id = carpeta["id"];
    // The last item names no parent and lands in root, next to "Docs"; the root query below relies
    // on that.
    emulador_->sembrar_google(Json::array({
        {{"name", "it's a \\ test.txt"}, {"padre", id}, {"contenido", "aG9sYQ=="}},
        {{"name", "otro.txt"}, {"padre", id}},
        {{"name", "borrado.txt"}, {"padre", id}, {"trashed", true}},
        {{"name", "fuera.txt"}},
    }));

    // Escaped as the client must: backslash first, then the quote.
    auto exacto = listar("name = 'it\\'s a \\\\ test.txt' and trashed = false");
    EXPECT_EQ(nombres(exacto), (std::set<std::string>{"it's a \\ test.txt"}));

    EXPECT_EQ(nombres(listar("'" + id + "' in parents and trashed=false")),
              (std::set<std::string>{"it's a \\ test.txt", "otro.txt"}));
    // Without the trashed condition the trashed file is returned too, so a client has to ask for
    // its exclusion.
    EXPECT_EQ(nombres(listar("'" + id + "' in parents")),
              (std::set<std::string>{"it's a \\ test.txt", "otro.txt", "borrado.txt"}));
    // The alias "root" works in place of the real id of the top folder, and nested files stay out
    // because only direct children match.
    EXPECT_EQ(nombres(listar("'root' in parents and trashed = false")),
              (std::set<std::string>{"Docs", "fuera.txt"}));
    EXPECT_EQ(nombres(listar("'" + id + "' in parents and name contains 'it\\'s'")),
              (std::set<std::string>{"it's a \\ test.txt"}));
    EXPECT_EQ(nombres(listar("mimeType = '" + std::string(kCarpeta) + "'")),
              (std::set<std::string>{"Docs"}));

    // A malformed query is Drive's 400 on the parameter "q".
    auto error = obtener_json(
        "/drive/v3/files?q=" + httplib::detail::encode_query_param("name = 'sin cerrar"), 400);
    EXPECT_EQ(error["error"]["errors"][0]["location"], "q");
}

TEST_F(NubeLocalGoogle, PaginasDeCienConCarpetasPrimeroYNombreSinMayusculas) {
    auto carpeta = emulador_->sembrar_google({{"name", "Grande"}, {"mimeType", kCarpeta}});
    const std::string id = carpeta["id"];
    Json lote = Json::array();
    for (int i = 0; i < 1200; ++i) {
        // Names in scrambled order and mixed case; one in six is a folder.
        int n = (i * 7919) % 1200;
        Json item = {{"name", (n % 2 ? "Item " : "item ") + std::to_string(100000 + n)},
                     {"padre", id}};
        if (i % 6 == 0) {
            item["mimeType"] = kCarpeta;
        }
        lote.push_back(item);
    }
    emulador_->sembrar_google(lote);

    std::vector<Json> vistos;
    std::string token;
    int paginas = 0;
    // Passes each nextPageToken into the next request until none comes back. The limit of 20 ends
    // the loop if the server keeps returning tokens.
    do {
        auto pagina = obtener_json(
            "/drive/v3/files?pageSize=100&orderBy=folder,name&q=" +
            httplib::detail::encode_query_param("'" + id + "' in parents and trashed=false") +
            "&fields=nextPageToken,files(id,name,mimeType)" +
            (token.empty() ? "" : "&pageToken=" + token));
        ++paginas;
        // Holds for the last page too, as 1200 is a multiple of 100; a thirteenth, empty page
        // would fail here.
        EXPECT_EQ(pagina["files"].size(), 100u);
        for (const auto& f : pagina["files"]) {
            vistos.push_back(f);
        }
        token = pagina.value("nextPageToken", "");
    } while (!token.empty() && paginas < 20);

    EXPECT_EQ(paginas, 12);
    ASSERT_EQ(vistos.size(), 1200u);
    std::set<std::string> ids;
    for (std::size_t i = 0; i < vistos.size(); ++i) {
        ids.insert(vistos[i]["id"].get<std::string>());
        bool es_carpeta = vistos[i]["mimeType"] == kCarpeta;
        // 1200 / 6 = 200 folders, which fill positions 0 to 199 ahead of the files.
        EXPECT_EQ(es_carpeta, i < 200) << i;
        // Position 200 is skipped because the numbers start again at the first file. Dropping the
        // five characters of "Item " leaves the digits, which rise only if case is ignored: a
        // case-sensitive order would put all "Item" files before the "item" ones.
        if (i > 0 && i != 200) {
            auto a = vistos[i - 1]["name"].get<std::string>().substr(5);
            auto b = vistos[i]["name"].get<std::string>().substr(5);
            EXPECT_LT(a, b) << i;
        }
    }
    // With 1200 items seen, 1200 distinct ids mean that no item was repeated or lost between
    // pages.
    EXPECT_EQ(ids.size(), 1200u);
}

TEST_F(NubeLocalGoogle, SubidaMultipartGuardaElContenidoYSuMd5) {
    auto carpeta = emulador_->sembrar_google({{"name", "Destino"}, {"mimeType", kCarpeta}});
    const std::string frontera = "frontera_xyz";
    // Content that looks like a delimiter in places must come through untouched.
    std::string contenido =
        bytes_aleatorios(300000, 7) + "\r\n--frontera_xy" + bytes_aleatorios(1000, 8) + "\r\n--";
    // The metadata part comes first, then the media part, then the closing delimiter with its two
    // extra dashes. The content itself ends in a line break and two dashes, directly before the
    // real delimiter.
    std::string cuerpo =
        "--" + frontera + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" +
        Json{{"name", "datos.bin"}, {"parents", {carpeta["id"]}}}.dump() + "\r\n--" + frontera +
        "\r\nContent-Type: application/octet-stream\r\n\r\n" + contenido + "\r\n--" + frontera +
        "--\r\n";
    auto r =
        cliente().Post("/upload/drive/v3/files?uploadType=multipart"
                       "&fields=id,name,size,md5Checksum,parents",
                       autorizado(), cuerpo, ("multipart/related; boundary=" + frontera).c_str());
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    auto archivo = Json::parse(r->body);
    EXPECT_EQ(archivo["name"], "datos.bin");
    // Drive gives sizes as JSON strings, so the number is compared as text: 300000 + 15 + 1000 + 4
    // = "301019".
    EXPECT_EQ(archivo["size"], std::to_string(contenido.size()));
    EXPECT_EQ(archivo["md5Checksum"], md5(contenido));
    EXPECT_EQ(archivo["parents"][0], carpeta["id"]);

    auto descarga = cliente().Get(
        ("/drive/v3/files/" + archivo["id"].get<std::string>() + "?alt=media").c_str(),
        autorizado());
    ASSERT_EQ(descarga->status, 200);
    // Compared as a boolean so that a mismatch does not print 300 kB of binary data.
    EXPECT_TRUE(descarga->body == contenido);
}

TEST_F(NubeLocalGoogle, SubidaReanudableEnMultiplosDe256KiB) {
    // 2 * 262144 + 1000 = 525288 bytes: two full chunks and a short last one.
    const std::string contenido = bytes_aleatorios(2 * kTrozo + 1000, 11);
    const std::string total = std::to_string(contenido.size());
    auto c = cliente();
    // This request carries only metadata and the announced length; the content follows in PUT
    // requests to the session address.
    auto inicio = c.Post("/upload/drive/v3/files?uploadType=resumable&fields=id,size,md5Checksum",
                         autorizado({{"X-Upload-Content-Length", total}}),
                         Json{{"name", "grande.bin"}}.dump(), "application/json; charset=UTF-8");
    ASSERT_EQ(inicio->status, 200) << inicio->body;
    auto sesion = inicio->get_header_value("Location");
    ASSERT_EQ(sesion.rfind(emulador_->url_base() + "/upload/drive/v3/files?", 0), 0u) << sesion;
    // The client already holds the host, so only the path and query of the session address are
    // kept.
    auto ruta = sesion.substr(emulador_->url_base().size());

    auto poner = [&](std::size_t desde, std::size_t n, const std::string& rango) {
        return c.Put(ruta.c_str(), {{"Content-Range", rango}}, contenido.substr(desde, n),
                     "application/octet-stream");
    };

    // Nothing stored yet: 308 without Range.
    auto estado = poner(0, 0, "bytes */" + total);
    EXPECT_EQ(estado->status, 308);
    EXPECT_FALSE(estado->has_header("Range"));

    auto primero = poner(0, kTrozo, "bytes 0-262143/" + total);
    EXPECT_EQ(primero->status, 308);
    // The end of a range is inclusive, so 262144 stored bytes read as 0-262143 and the next chunk
    // starts at 262144.
    EXPECT_EQ(primero->get_header_value("Range"), "bytes=0-262143");

    // A non-final chunk that is not a multiple of 256 KiB is refused and stores nothing.
    auto malo = poner(kTrozo, 1000, "bytes 262144-263143/" + total);
    EXPECT_EQ(malo->status, 400);
    // Asking again shows that the offset has not moved, so the upload can go on from 262144 in the
    // same session.
    estado = poner(0, 0, "bytes */" + total);
    EXPECT_EQ(estado->status, 308);
    EXPECT_EQ(estado->get_header_value("Range"), "bytes=0-262143");

    auto segundo = poner(kTrozo, kTrozo, "bytes 262144-524287/" + total);
    EXPECT_EQ(segundo->get_header_value("Range"), "bytes=0-524287");
    // Also 1000 bytes, like the refused chunk, but accepted because it ends at 525287, the last
    // byte of the total.
    auto ultimo = poner(2 * kTrozo, 1000,
                        "bytes 524288-" + std::to_string(contenido.size() - 1) + "/" + total);
    ASSERT_EQ(ultimo->status, 200) << ultimo->body;
    auto archivo = Json::parse(ultimo->body);
    EXPECT_EQ(archivo["size"], total);
    EXPECT_EQ(archivo["md5Checksum"], md5(contenido));

    auto vistos = emulador_->archivos_google()["archivos"];
    // Exactly one file exists: neither the status requests nor the refused chunk created another.
    ASSERT_EQ(vistos.size(), 1u);
    // The metadata named no parent, so the file lies in root.
    EXPECT_EQ(vistos[0]["ruta"], "/grande.bin");
    EXPECT_EQ(vistos[0]["md5Checksum"], md5(contenido));
}

TEST_F(NubeLocalGoogle, FalloInyectadoDosVecesYLuegoExito) {
    // Answers the next two matching requests with 503 and a Retry-After of 3; the third passes
    // through.
    emulador_->inyectar_fallo("GET", "/drive/v3/files", 503, 2, 3);
    for (int i = 0; i < 2; ++i) {
        auto r = cliente().Get("/drive/v3/files?fields=files(id)", autorizado());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 503);
        EXPECT_EQ(r->get_header_value("Retry-After"), "3");
        EXPECT_EQ(Json::parse(r->body)["error"]["errors"][0]["reason"], "backendError");
    }
    // The call checks for status 200 itself, so the result needs no further test.
    obtener_json("/drive/v3/files?fields=files(id)");

    // The log saw all three, with the credential hidden.
    auto log = emulador_->peticiones();
    // The checks below count from the end of the log, so they hold even if earlier entries exist,
    // but no request may be added between the loop and this point.
    ASSERT_GE(log.size(), 3u);
    auto ultima = log.back();
    EXPECT_EQ(ultima["metodo"], "GET");
    EXPECT_EQ(ultima["estado"], 200);
    EXPECT_EQ(ultima["cabeceras"]["Authorization"], "Bearer ***");
    EXPECT_EQ(log[log.size() - 2]["estado"], 503);
}

TEST_F(NubeLocalGoogle, BorrarQuitaLaCarpetaYSuContenido) {
    // Seeding by path also creates the missing folders, so one call yields A, B and c.txt, and the
    // value returned describes the file.
    auto carpeta = emulador_->sembrar_google({{"ruta", "/A/B/c.txt"}, {"tamano", 10}});
    auto todo = emulador_->archivos_google()["archivos"];
    ASSERT_EQ(todo.size(), 3u);
    // Relies on the list starting with A, the top of the chain; deleting a lower item would leave
    // A behind and fail the final check.
    std::string id_a = todo[0]["id"];
    std::string id_c = carpeta["id"];

    auto r = cliente().Delete(("/drive/v3/files/" + id_a).c_str(), autorizado());
    ASSERT_EQ(r->status, 204);
    EXPECT_TRUE(r->body.empty());
    // Only A was named in the request, so a 404 for the file shows that the deletion reached two
    // levels down.
    auto error = obtener_json("/drive/v3/files/" + id_c, 404);
    EXPECT_EQ(error["error"]["errors"][0]["reason"], "notFound");
    EXPECT_EQ(error["error"]["message"], "File not found: " + id_c + ".");
    EXPECT_TRUE(emulador_->archivos_google()["archivos"].empty());
}

TEST(NubeLocalGoogleEstado, ElEstadoSobreviveAUnReinicio) {
    tarvelin::prueba::DirectorioTemporal dir;
    // Declared outside the block so that the token outlives the first emulator.
    std::string refresco;
    {
        // The inner block ends this emulator before the second one opens the same directory, so
        // whatever the second knows must come from the saved state.
        EmuladorNube primero({"--estado", dir.ruta().string()});
        primero.sembrar_google({{"ruta", "/Fotos/a.jpg"}, {"tamano", 1000}});
        refresco = primero.tokens_google().renovacion;
    }
    EmuladorNube segundo({"--estado", dir.ruta().string()});
    auto archivos = segundo.archivos_google()["archivos"];
    // Two items: the folder "Fotos", created by the path, and the file in it.
    ASSERT_EQ(archivos.size(), 2u);
    EXPECT_EQ(archivos[1]["ruta"], "/Fotos/a.jpg");
    EXPECT_EQ(archivos[1]["size"], "1000");

    httplib::Client c("127.0.0.1", segundo.puerto());
    // The refresh token issued by the first emulator must still be accepted, so a saved account
    // survives the restart along with the files.
    auto r = c.Post("/token", httplib::Params{{"grant_type", "refresh_token"},
                                              {"refresh_token", refresco},
                                              {"client_id", EmuladorNube::kClienteGoogle},
                                              {"client_secret", EmuladorNube::kSecretoGoogle}});
    EXPECT_EQ(r->status, 200) << r->body;
}
