// The compact upload queue gives back every task exactly as it was added, whatever its parts
// share with its neighbours.
#include "core/motor/cola_subidas.h"

#include <gtest/gtest.h>

using namespace tarvelin;

namespace {

TareaSubida tarea(std::string ruta, std::string nombre, std::string padre,
                  std::optional<std::string> id, std::string visual, bool verificar = false,
                  std::string proveedor = "webdav") {
    return {std::move(ruta),   std::move(nombre), std::move(padre),    std::move(id), 12, 1.5,
            std::move(visual), verificar,         std::move(proveedor)};
}

TEST(ColaSubidas, DevuelveCadaTareaComoSeAgrego) {
    const std::string largo(70000, 'n'); // longer than a 16-bit length and than a small block
    const std::vector<std::pair<TareaSubida, std::optional<double>>> casos = {
        // Two files of one folder: the folder's parts shared.
        {tarea("/l/a/uno.txt", "uno.txt", "/R/a", std::nullopt, "[W] / R / a / uno.txt"), 7.25},
        {tarea("/l/a/dos.txt", "dos.txt", "/R/a", "/R/a/dos.txt", "[W] / R / a / dos.txt"),
         std::nullopt},
        // Another remote folder with the same local prefix.
        {tarea("/l/a/tres.txt", "tres.txt", "/R/b", std::nullopt, "[W] / R / a / tres.txt"), 1.0},
        // A path and a shown path that do not end with the name.
        {tarea("/l/raro", "otro", "/R/a", std::nullopt, "[Tiempo Real] / x"), std::nullopt},
        // Empty parts, a verified Google task, non-ASCII names, an empty remote id.
        {tarea("", "", "", "", "", true, "google_drive"), 0.0},
        {tarea("/l/ñ/árbol €.txt", "árbol €.txt", "id-ñ", "", "[G] / ñ / árbol €.txt", true,
               "google_drive"),
         -3.5},
        {tarea("/l/" + largo, largo, "/R", std::nullopt, "[W] / " + largo), 2.0},
        {tarea("/l/a/uno.txt", "uno.txt", "/R/a", std::nullopt, "[W] / R / a / uno.txt"), 9.0},
    };
    ColaSubidas cola;
    for (int vuelta = 0; vuelta < 2; ++vuelta) {
        for (const auto& [t, ctime] : casos) {
            cola.agregar(t, ctime);
        }
        ASSERT_EQ(cola.size(), casos.size());
        for (std::size_t i = 0; i < casos.size(); ++i) {
            EXPECT_EQ(cola.tarea(i), casos[i].first) << i;
            EXPECT_EQ(cola.ctime(i), casos[i].second) << i;
        }
        cola.vaciar();
        EXPECT_TRUE(cola.empty());
    }
}

TEST(ColaSubidas, MuchasTareasOcupanVariosBloques) {
    ColaSubidas cola;
    constexpr int N = 60000;
    for (int i = 0; i < N; ++i) {
        const std::string carpeta = "/l/c" + std::to_string(i / 20);
        const std::string nombre = "archivo_" + std::to_string(i) + ".dat";
        cola.agregar(
            tarea(carpeta + "/" + nombre, nombre, "/R" + carpeta,
                  i % 3 == 0 ? std::optional<std::string>("id" + std::to_string(i)) : std::nullopt,
                  "[W]" + carpeta + " / " + nombre),
            i % 2 == 0 ? std::optional<double>(i) : std::nullopt);
    }
    ASSERT_EQ(cola.size(), static_cast<std::size_t>(N));
    for (int i : {0, 1, 19, 20, 12345, N - 1}) {
        const std::string carpeta = "/l/c" + std::to_string(i / 20);
        const std::string nombre = "archivo_" + std::to_string(i) + ".dat";
        EXPECT_EQ(
            cola.tarea(static_cast<std::size_t>(i)),
            tarea(carpeta + "/" + nombre, nombre, "/R" + carpeta,
                  i % 3 == 0 ? std::optional<std::string>("id" + std::to_string(i)) : std::nullopt,
                  "[W]" + carpeta + " / " + nombre));
        EXPECT_EQ(cola.ctime(static_cast<std::size_t>(i)),
                  i % 2 == 0 ? std::optional<double>(i) : std::nullopt);
    }
    // Taken in order and given back behind: what is left reads the same, what went throws.
    for (int i = 0; i < N; i += 997) {
        cola.soltar_antes(static_cast<std::size_t>(i));
        EXPECT_EQ(cola.tarea(static_cast<std::size_t>(i)).nombre_archivo,
                  "archivo_" + std::to_string(i) + ".dat");
        EXPECT_EQ(cola.tarea(N - 1).nombre_archivo, "archivo_" + std::to_string(N - 1) + ".dat");
    }
    EXPECT_THROW(cola.tarea(0), std::out_of_range);
    cola.soltar_antes(N);
    EXPECT_EQ(cola.size(), static_cast<std::size_t>(N));
    EXPECT_THROW(cola.tarea(N - 1), std::out_of_range);
    cola.agregar(tarea("/l/otra/x", "x", "/R/l/otra", std::nullopt, "[W]/l/otra / x"));
    EXPECT_EQ(cola.tarea(N), tarea("/l/otra/x", "x", "/R/l/otra", std::nullopt, "[W]/l/otra / x"));
}

} // namespace
