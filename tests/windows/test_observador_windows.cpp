// The watcher on Windows (ReadDirectoryChangesW over the whole tree), each case in a fresh folder.
#include "core/observador/controlador_observador.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The temporary stream closes at the end of its statement, so the content is on disk when this
// returns.
void escribir(const fs::path& ruta, const std::string& contenido) {
    fs::create_directories(ruta.parent_path());
    std::ofstream(ruta, std::ios::binary) << contenido;
}

// Collects the paths the watcher reports and lets the test wait for them. The callback and the
// test may run on different threads, so every access to rutas_ takes the mutex.
class Recolector {
public:
    tarvelin::ControladorObservador::Callback callback() {
        // The callback keeps a pointer to this object, which must therefore outlive the watcher
        // using it.
        return [this](const std::string& ruta) {
            std::lock_guard<std::mutex> bloqueo(mutex_);
            // Reported bytes are taken as UTF-8; building the path from a plain std::string would
            // use the active code page and spoil names such as "después". Normalising makes both
            // sides comparable whatever their separators.
            rutas_.push_back(fs::path(std::u8string(ruta.begin(), ruta.end())).lexically_normal());
        };
    }
    // Polls until `ruta` has been reported, for up to about 5 s.
    bool esperar(const fs::path& ruta) const {
        const fs::path buscada = ruta.lexically_normal();
        for (int i = 0; i < 500; ++i) {
            {
                // The lock ends with this inner block, before the sleep, so the callback can add
                // paths between polls.
                std::lock_guard<std::mutex> bloqueo(mutex_);
                for (const fs::path& r : rutas_) {
                    if (r == buscada) {
                        return true;
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::string texto() const {
        std::lock_guard<std::mutex> bloqueo(mutex_);
        std::string todo;
        for (const fs::path& r : rutas_) {
            const std::u8string u8 = r.u8string();
            todo += std::string(u8.begin(), u8.end()) + "\n";
        }
        return todo;
    }

private:
    // Mutable because the const methods lock it as well.
    mutable std::mutex mutex_;
    std::vector<fs::path> rutas_;
};

bool bajo_wine() {
    // Wine's ntdll exports this function and Windows' own does not. The library is already loaded
    // in every process, so looking up its handle is enough.
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// One row of the table: preparar builds the state before the watch begins, actuar makes the change
// under watch, and esperadas lists what must then be reported.
struct Caso {
    const char* nombre;
    // Wine 8 never reports it, although the watch asks for the whole subtree (a WINEDEBUG=
    // trace+file run shows ReadDirectoryChangesW(..., bWatchSubtree=1, filter 0x5b) pending and
    // the root's own witness reported): changes inside folders that existed when the watch
    // began, and the removal of the watched root. On Windows these are checked like the rest.
    bool wine_no_lo_ve;
    // May be left empty when nothing has to exist beforehand; actuar is called unchecked, so each
    // row must supply it.
    std::function<void(const fs::path& raiz, const fs::path& fuera)> preparar;
    std::function<void(const fs::path& raiz, const fs::path& fuera)> actuar;
    // Paths below the test folder that must be reported.
    std::vector<fs::path> esperadas;
    bool vigilar_sub_raiz = false; // watch raiz/"r" instead of raiz
};

const std::vector<Caso>& casos() {
    // A rename must report the old and the new name. For a folder moved in or renamed, the rows
    // expect the file inside it, although the system announces only the folder itself.
    static const std::vector<Caso> c = {
        {"ArchivoCreado",
         false,
         {},
         [](auto& d, auto&) { escribir(d / L"nuevo ñ.txt", "1"); },
         {L"nuevo ñ.txt"}},
        {"ArchivoModificado",
         false,
         [](auto& d, auto&) { escribir(d / L"a.txt", "1"); },
         [](auto& d, auto&) { std::ofstream(d / L"a.txt", std::ios::app) << "más"; },
         {L"a.txt"}},
        {"ArchivoBorrado",
         false,
         [](auto& d, auto&) { escribir(d / L"a.txt", "1"); },
         [](auto& d, auto&) { fs::remove(d / L"a.txt"); },
         {L"a.txt"}},
        {"ArchivoRenombrado",
         false,
         [](auto& d, auto&) { escribir(d / L"antes.txt", "1"); },
         [](auto& d, auto&) { fs::rename(d / L"antes.txt", d / L"después.txt"); },
         {L"antes.txt", L"después.txt"}},
        {"ArchivoEnSubcarpetaExistente",
         true,
         [](auto& d, auto&) { fs::create_directories(d / L"sub"); },
         [](auto& d, auto&) { escribir(d / L"sub" / L"x.txt", "1"); },
         {L"sub/x.txt"}},
        {"ArchivoEnSubcarpetaNueva",
         false,
         {},
         [](auto& d, auto&) {
             fs::create_directories(d / L"nueva");
             // The pause separates the two events, so the file lands in a folder that has already
             // existed for a while, not in one created at the same instant.
             std::this_thread::sleep_for(std::chrono::milliseconds(200));
             escribir(d / L"nueva" / L"x.txt", "1");
         },
         {L"nueva/x.txt"}},
        {"CarpetaTraidaDeFuera",
         false,
         [](auto&, auto& f) { escribir(f / L"paquete" / L"uno.txt", "1"); },
         [](auto& d, auto& f) { fs::rename(f / L"paquete", d / L"paquete"); },
         {L"paquete/uno.txt"}},
        {"CarpetaRenombrada",
         false,
         [](auto& d, auto&) { escribir(d / L"antes" / L"x.txt", "1"); },
         [](auto& d, auto&) { fs::rename(d / L"antes", d / L"después"); },
         {L"antes", L"después/x.txt"}},
        {"RaizBorrada",
         true,
         [](auto& d, auto&) { fs::create_directories(d / L"r"); },
         [](auto& d, auto&) { fs::remove_all(d / L"r"); },
         {L"r"},
         true},
    };
    return c;
}

// GoogleTest finds this by argument lookup and prints the row's name instead of its raw bytes.
void PrintTo(const Caso& c, std::ostream* os) {
    *os << c.nombre;
}

class ObservadorWindows : public ::testing::TestWithParam<Caso> {
protected:
    void SetUp() override {
        // The watched folder and the outside one are siblings under one base, which keeps them on
        // the same volume so a folder can be moved across with a plain rename.
        base_ = fs::temp_directory_path() /
                (L"tarvelin-observador-" + std::to_wstring(GetCurrentProcessId()));
        fs::remove_all(base_);
        fs::create_directories(base_ / L"vigilada");
        fs::create_directories(base_ / L"fuera");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(base_, ec);
    }
    fs::path base_;
};

TEST_P(ObservadorWindows, SeReporta) {
    const Caso& c = GetParam();
    const fs::path d = base_ / L"vigilada";
    const fs::path f = base_ / L"fuera";
    // Preparation comes before the watch starts, so its own changes are not what the test waits
    // for.
    if (c.preparar) {
        c.preparar(d, f);
    }
    // Declared before the watcher, so it is destroyed after it and the callback never outlives its
    // target.
    Recolector r;
    tarvelin::ControladorObservador controlador(r.callback());
    ASSERT_TRUE(controlador.esta_disponible());
    const fs::path raiz = c.vigilar_sub_raiz ? d / L"r" : d;
    const std::u8string u8 = raiz.u8string();
    ASSERT_TRUE(controlador.iniciar_monitoreo({std::string(u8.begin(), u8.end())}));
    // Changes made before the watcher's first read may go unreported; a reported witness file
    // shows that the watch is live.
    escribir(raiz / L"testigo.txt", "x");
    ASSERT_TRUE(r.esperar(raiz / L"testigo.txt")) << r.texto();
    c.actuar(d, f);

    std::vector<fs::path> perdidas;
    for (const fs::path& e : c.esperadas) {
        // Expected paths are relative to d even when only d/"r" is watched, which is why
        // RaizBorrada lists "r". Each lost path costs its full wait, so two lost ones take about
        // 10 s.
        if (!r.esperar(d / e)) {
            perdidas.push_back(e);
        }
    }
    controlador.detener_monitoreo();
    // Skips only when something was lost, the row is flagged and Wine is running. A flagged row
    // that does get its reports passes normally, and on Windows a loss always fails.
    if (!perdidas.empty() && c.wine_no_lo_ve && bajo_wine()) {
        GTEST_SKIP() << "Wine does not report this change:\n" << r.texto();
    }
    EXPECT_TRUE(perdidas.empty()) << "reported:\n" << r.texto();
}

// The row name becomes part of the test name, as in
// Casos/ObservadorWindows.SeReporta/ArchivoCreado, so names must be unique and use only ASCII
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Casos, ObservadorWindows, ::testing::ValuesIn(casos()),
                         [](const auto& info) { return std::string(info.param.nombre); });

} // namespace
