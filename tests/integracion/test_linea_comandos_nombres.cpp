// Names the destination cloud would refuse or fold together, through the command line against
// the emulator's Dropbox and OneDrive: case twins never overwrite each other (one is kept, the
// other reported with both paths and the cause, run after run, without counting as a failure),
// and the characters OneDrive refuses go under look-alikes that later runs and mirror mode
// recognise.
#include "fixtures/emulador.h"
#include "integracion/programa_tarvelin.h"
#include "services/oauth/tokens_oauth.h"
#include "utils/almacenamiento_protegido.h"
#include "utils/reloj.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>

using namespace tarvelin;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Matched as a substring of the console output. The tests expect it even in runs that leave names
// out, because an omitted file is not a failure and the exit code stays 0.
const char* const kLineaExito = "¡Estructura 100% sincronizada y al día!";

bool contiene(const std::string& texto, const std::string& parte) {
    return texto.find(parte) != std::string::npos;
}

// One cloud under test. The id serves as the --provider value, the prefix of the token file and
// the suffix of the test name; nombre_visual must match the cloud's name in the console messages
// letter for letter.
struct Nube {
    const char* id;
    const char* nombre_visual;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Nube. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Nube& nube, std::ostream* os) {
    *os << nube.id;
}

// Each test gets its own emulator and program environment. The tests call preparar() first, write
// files below "Origen", run the program, then compare its output with what remotos() and subidas()
// read back from the emulator.
class LineaComandosNombres : public ::testing::TestWithParam<Nube> {
protected:
    LineaComandosNombres() {
        // The members are already built when this body runs, so the emulator can supply the
        // variables that the launched program will receive through entorno_.
        for (const auto& [nombre, valor] : emulador_.variables_entorno()) {
            entorno_.fijar(nombre, valor);
        }
        entorno_.fijar("TARVELIN_DROPBOX_APP_KEY", prueba::EmuladorNube::kAppDropbox);
        entorno_.fijar("TARVELIN_MS_CLIENT_ID", prueba::EmuladorNube::kClienteMs);
        entorno_.fijar("TARVELIN_MS_CLIENT_SECRET", prueba::EmuladorNube::kSecretoMs);
        // A browser that approves: follows the authorisation page's redirect with curl.
        auto guion = entorno_.dir().escribir(
            "navegador.sh",
            "#!/bin/sh\n(curl -s -L -o /dev/null --max-time 30 \"$1\") >/dev/null 2>&1 &\n");
        // Replaces the script's permissions with 0700; the execute bit is what lets it be launched
        // by its path.
        fs::permissions(guion, fs::perms::owner_all);
        entorno_.fijar("TARVELIN_NAVEGADOR", guion.string());
    }

    int ejecutar(std::vector<std::string> argumentos, std::string* todo) {
        return prueba::ejecutar_programa(entorno_, std::move(argumentos), todo);
    }

    // Connected, with the folder "Origen" of the test added for the cloud under test.
    fs::path preparar() {
        // Signed in as --connect leaves it: the account's tokens sealed in the data folder.
        const std::string id = GetParam().id;
        ::setenv("TARVELIN_ARCHIVO_CLAVE",
                 entorno_.variables().at("TARVELIN_ARCHIVO_CLAVE").c_str(), 1);
        // No program run has happened yet in this environment, so the data folder must exist
        // before the token file is written into it.
        fs::create_directories(entorno_.carpeta_datos());
        std::string acceso;
        std::string renovacion;
        // Every id other than "dropbox" takes the Graph tokens, so a third cloud in the parameter
        // list would need its own branch here and in remotos().
        if (id == "dropbox") {
            const auto t = emulador_.tokens_dropbox();
            acceso = t.acceso;
            renovacion = t.renovacion;
        } else {
            const auto t = emulador_.tokens_graph();
            acceso = t.acceso;
            renovacion = t.renovacion;
        }
        // The sealing happens in the test process, not in the program. That is why
        // TARVELIN_ARCHIVO_CLAVE was set above to the value the program gets: both must use the
        // same key file. The expiry lies one hour ahead, so the token counts as current during the
        // test.
        EXPECT_TRUE(guardar_archivo_protegido(
            entorno_.carpeta_datos() / (id + "_token.json"),
            oauth::escribir_tokens({acceso, renovacion, segundos_desde_epoch() + 3600})));
        std::string todo;
        const fs::path carpeta = entorno_.dir() / "Origen";
        fs::create_directories(carpeta);
        // EXPECT rather than ASSERT, because ASSERT macros only work in functions returning void
        // and this one returns the path. A failure is recorded, but the test carries on.
        EXPECT_EQ(ejecutar({"--add-folder", carpeta.string(), "--provider", GetParam().id}, &todo),
                  0)
            << todo;
        return carpeta;
    }

    // Edits the settings file between two runs, so it needs one that already exists: call it after
    // preparar(). The path is made relative because escribir() is given paths below the test
    // folder.
    void activar_espejo() {
        const fs::path ruta = entorno_.carpeta_datos() / "config_sync.json";
        Json config = Json::parse(prueba::DirectorioTemporal::leer(ruta));
        config["ajustes"]["modo_espejo"] = true;
        entorno_.dir().escribir(ruta.lexically_relative(entorno_.dir().ruta()), config.dump(4));
    }

    // Remote files below "/Origen/" as the cloud shows them: path (as written) -> size.
    std::map<std::string, std::int64_t> remotos() const {
        std::map<std::string, std::int64_t> r;
        // The closing slash keeps out the folder itself and siblings such as "/Origen2/". Removing
        // these 8 characters turns "/Origen/Fotos/b.txt" into the key "Fotos/b.txt".
        const std::string prefijo = "/Origen/";
        if (std::string(GetParam().id) == "dropbox") {
            const Json todos = emulador_.elementos_dropbox();
            for (const auto& e : todos["elementos"]) {
                const std::string ruta = e.value("path_display", "");
                if (e.value(".tag", "") == "file" && ruta.rfind(prefijo, 0) == 0) {
                    r[ruta.substr(prefijo.size())] = e.value("size", std::int64_t{0});
                }
            }
        } else {
            const Json todos = emulador_.elementos_graph();
            for (const auto& e : todos["elementos"]) {
                const std::string ruta = e.value("ruta", "");
                // An entry without a "folder" field counts as a file. The Dropbox branch works the
                // other way round and requires the "file" tag.
                if (!e.value("folder", false) && ruta.rfind(prefijo, 0) == 0) {
                    r[ruta.substr(prefijo.size())] = e.value("size", std::int64_t{0});
                }
            }
        }
        return r;
    }

    // Uploads the emulator received since the last call.
    int subidas() const {
        int n = 0;
        const Json todas = emulador_.peticiones();
        for (const auto& p : todas) {
            const std::string ruta = p.value("ruta", "");
            // A request adds one at most, even if its path matches several of the fragments.
            n += contiene(ruta, "/files/upload") || contiene(ruta, "/content") ||
                         contiene(ruta, "createUploadSession")
                     ? 1
                     : 0;
        }
        // Clearing the log makes the next call count only what follows, so calling this changes
        // the result of a later call despite the const.
        emulador_.borrar_peticiones();
        return n;
    }

    // Declared before entorno_, so it is built first and destroyed last.
    prueba::EmuladorNube emulador_;
    prueba::EntornoPrograma entorno_;
};

TEST_P(LineaComandosNombres, GemelosDeMayusculasNoSeSobrescribenYSeInformanCadaVez) {
    const fs::path carpeta = preparar();
    entorno_.dir().escribir("Origen/README.txt", "MAYUSCULAS");       // 10 bytes: kept
    entorno_.dir().escribir("Origen/Readme.txt", "minusculas y mas"); // 16 bytes
    entorno_.dir().escribir("Origen/Fotos/b.txt", "bb");
    entorno_.dir().escribir("Origen/fotos/a.txt", "a");
    // Full case folding turns "ß" into "ss", so both names become "strasse.txt"; lower-casing
    // letter by letter would miss this pair. In all three pairs the twin expected to stay is the
    // first in byte order, for example "README" before "Readme" because 'E' (0x45) sorts before
    // 'e' (0x65).
    entorno_.dir().escribir("Origen/Straße.txt", "eszett");
    entorno_.dir().escribir("Origen/STRASSE.txt", "doble ese");
    const std::string nube = GetParam().nombre_visual;
    const std::string causa = " (" + nube + " no distingue mayúsculas de minúsculas); ";
    const std::vector<std::string> lineas = {
        "[Omitido] Archivo " + (carpeta / "Readme.txt").string() + ": ocupa en " + nube +
            " el mismo nombre que " + (carpeta / "README.txt").string() + causa +
            "solo se sincroniza " + (carpeta / "README.txt").string() + ".",
        "[Omitido] Carpeta " + (carpeta / "fotos").string() + ": ocupa en " + nube +
            " el mismo nombre que " + (carpeta / "Fotos").string() + causa + "solo se sincroniza " +
            (carpeta / "Fotos").string() + ".",
        "[Omitido] Archivo " + (carpeta / "Straße.txt").string() + ": ocupa en " + nube +
            " el mismo nombre que " + (carpeta / "STRASSE.txt").string() + causa +
            "solo se sincroniza " + (carpeta / "STRASSE.txt").string() + "."};

    // The second pass shows that the omissions are reported again while nothing is sent again: 3
    // uploads, then 0.
    for (int vez = 1; vez <= 2; ++vez) {
        std::string todo;
        EXPECT_EQ(ejecutar({"--sync-once"}, &todo), 0) << "run " << vez << "\n" << todo;
        for (const auto& linea : lineas) {
            EXPECT_TRUE(contiene(todo, linea)) << "run " << vez << ", missing: " << linea << "\n"
                                               << todo;
        }
        EXPECT_TRUE(contiene(todo, kLineaExito)) << todo;
        // The sizes tell which twin arrived: 10 bytes is README.txt, whereas Readme.txt would give
        // 16. The whole of "fotos" is left out with its folder, so a.txt must not appear under
        // "Fotos" either.
        const std::map<std::string, std::int64_t> esperados = {
            {"README.txt", 10}, {"Fotos/b.txt", 2}, {"STRASSE.txt", 9}};
        EXPECT_EQ(remotos(), esperados) << "run " << vez;
        EXPECT_EQ(subidas(), vez == 1 ? 3 : 0) << "run " << vez;
    }

    // The kept twin gone, the other one is sent in its place with its own content.
    fs::remove(carpeta / "README.txt");
    std::string todo;
    EXPECT_EQ(ejecutar({"--sync-once"}, &todo), 0) << todo;
    EXPECT_FALSE(contiene(todo, "Readme.txt: ocupa en")) << todo;
    // The cloud may show the replaced file under the new spelling or keep the old one, so either
    // is accepted. The size of 16 proves the content changed, and the total of 3 proves it took
    // the old place instead of adding a fourth file.
    const auto despues = remotos();
    const auto readme =
        despues.count("Readme.txt") ? despues.find("Readme.txt") : despues.find("README.txt");
    ASSERT_NE(readme, despues.end()) << todo;
    EXPECT_EQ(readme->second, 16) << todo;
    EXPECT_EQ(despues.size(), 3u) << todo;
}

// The suffix comes from the id because GoogleTest allows only letters, digits and underscores
// there; "Microsoft OneDrive" contains a space.
INSTANTIATE_TEST_SUITE_P(Nubes, LineaComandosNombres,
                         ::testing::Values(Nube{"dropbox", "Dropbox"},
                                           Nube{"onedrive", "Microsoft OneDrive"}),
                         [](const auto& info) { return std::string(info.param.id); });

// A suite of its own, so that its tests can be instantiated for OneDrive alone. The twin tests
// belong to the base suite and are not run again through this class.
class LineaComandosNombresOneDrive : public LineaComandosNombres {};

TEST_P(LineaComandosNombresOneDrive, NombresRechazadosVanConSustitutosOSeInforman) {
    const fs::path carpeta = preparar();
    entorno_.dir().escribir("Origen/a:b.txt", "dos puntos");
    entorno_.dir().escribir("Origen/q?.txt", "pregunta");
    entorno_.dir().escribir("Origen/trailing .txt ", "espacio");
    entorno_.dir().escribir("Origen/Notas./n.txt", "punto final");
    entorno_.dir().escribir("Origen/CON", "reservado");
    // "Origen/" + 200 + "/" + 192 is OneDrive's limit of 400 characters; one more is refused.
    const std::string hondo = std::string(200, 'y');
    // The length is split over two levels because common file systems limit a single name to 255
    // bytes.
    entorno_.dir().escribir("Origen/" + hondo + "/" + std::string(192, 'z'), "cabe");
    entorno_.dir().escribir("Origen/" + hondo + "/" + std::string(193, 'z'), "no cabe");
    const std::string nube = "Microsoft OneDrive";
    std::string todo;
    EXPECT_EQ(ejecutar({"--sync-once"}, &todo), 0) << todo;
    // Four names are replaced and two are refused outright, each with its cause. Refused names do
    // not fail the run, so exit code 0 and the success line are still expected.
    for (const std::string linea :
         {"[Nombre] Archivo " + (carpeta / "a:b.txt").string() + " se guarda en " + nube +
              " como «a：b.txt» (" + nube + " no admite el carácter «:»).",
          "[Nombre] Archivo " + (carpeta / "q?.txt").string() + " se guarda en " + nube +
              " como «q？.txt» (" + nube + " no admite el carácter «?»).",
          "[Nombre] Archivo " + (carpeta / "trailing .txt ").string() + " se guarda en " + nube +
              " como «trailing .txt␠» (" + nube + " no admite un espacio al final).",
          "[Nombre] Carpeta " + (carpeta / "Notas.").string() + " se guarda en " + nube +
              " como «Notas．» (" + nube + " no admite un punto al final).",
          "[Omitido] Archivo " + (carpeta / "CON").string() + ": " + nube +
              " no admite este nombre («CON» es un nombre reservado).",
          "[Omitido] Archivo " + (carpeta / hondo / std::string(193, 'z')).string() + ": " + nube +
              " no admite este nombre (su ruta en la nube tendría 401 caracteres, más de 400)."}) {
        EXPECT_TRUE(contiene(todo, linea)) << "missing: " << linea << "\n" << todo;
    }
    EXPECT_TRUE(contiene(todo, kLineaExito)) << todo;
    // Only the offending part of a path changes: "Notas." gets a substitute while n.txt inside it
    // keeps its name. CON and the path of 401 characters must be absent.
    const std::map<std::string, std::int64_t> esperados = {
        {"a：b.txt", 10},
        {"q？.txt", 8},
        {"trailing .txt␠", 7},
        {"Notas．/n.txt", 11},
        {hondo + "/" + std::string(192, 'z'), 4}};
    EXPECT_EQ(remotos(), esperados);
    // Called only to discard the first run's requests, so that the later check for 0 uploads
    // covers the mirror run alone.
    subidas();

    // Known now: nothing is sent again, and mirror mode keeps the substituted files.
    activar_espejo();
    // If mirror mode compared raw names, the remote "a：b.txt" would have no local partner beside
    // "a:b.txt" and would be deleted. The run has to apply the same substitution before comparing.
    EXPECT_EQ(ejecutar({"--sync-once"}, &todo), 0) << todo;
    // Substitutions are announced when first made and not repeated, whereas the refusal of CON is
    // reported on every run.
    EXPECT_FALSE(contiene(todo, "[Nombre]")) << todo;
    EXPECT_TRUE(contiene(todo, "no admite este nombre («CON» es un nombre reservado)")) << todo;
    EXPECT_EQ(remotos(), esperados) << todo;
    EXPECT_EQ(subidas(), 0) << todo;

    // A substituted file deleted locally goes in mirror mode like any other.
    fs::remove(carpeta / "q?.txt");
    // Mirror mode must map the missing "q?.txt" to the remote "q？.txt" and delete only that one,
    // leaving 4 of the 5 files.
    EXPECT_EQ(ejecutar({"--sync-once"}, &todo), 0) << todo;
    EXPECT_EQ(remotos().count("q？.txt"), 0u) << todo;
    EXPECT_EQ(remotos().size(), 4u) << todo;
}

INSTANTIATE_TEST_SUITE_P(Nubes, LineaComandosNombresOneDrive,
                         ::testing::Values(Nube{"onedrive", "Microsoft OneDrive"}),
                         [](const auto& info) { return std::string(info.param.id); });

} // namespace
