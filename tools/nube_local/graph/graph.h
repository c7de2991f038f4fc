// The Microsoft half of the emulator: the identity platform's "common" tenant endpoints and the
// Graph v1.0 drive routes OneDrive clients use, with their control routes.
//
// Accepted OAuth clients (besides those a test adds through /_control/graph/cliente):
//   "nube-local-onedrive" with the secret "nube-local-secreto-ms" (a confidential client), and
//   "nube-local-onedrive-publico" with no secret (a public client, which must send none).
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "../control.h"
#include "../servidor.h"

namespace tarvelin::nube_local::graph {

class AlmacenGraph;
class IdentidadMs;
class RutasGraph;
class SubidasGraph;

inline constexpr const char* kClienteConfidencial = "nube-local-onedrive";
inline constexpr const char* kSecretoConfidencial = "nube-local-secreto-ms";
inline constexpr const char* kClientePublico = "nube-local-onedrive-publico";

struct OpcionesGraph {
    std::chrono::seconds vida_token{3600};
    std::filesystem::path carpeta; // content files, and the persisted state when `persistente`
    bool persistente = false;
};

class ServicioGraph {
public:
    ServicioGraph(const OpcionesGraph& opciones, Servidor& servidor, Control& control);
    ~ServicioGraph();

    void guardar_si_cambio();

private:
    void registrar_control(Servidor& servidor);

    std::unique_ptr<AlmacenGraph> almacen_;
    std::unique_ptr<IdentidadMs> identidad_;
    std::unique_ptr<RutasGraph> rutas_;
    std::unique_ptr<SubidasGraph> subidas_;
};

} // namespace tarvelin::nube_local::graph
