// Remote folder listings read ahead of the full scan on a few threads. The scan itself stays
// sequential (its decisions and console lines keep their order); it only finds the listing of a
// folder it enters already read, or being read, instead of waiting for one request at a time.
#pragma once

#include "core/registros.h"
#include "services/proveedores/fallo_proveedor.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tarvelin {

class Prelistado {
public:
    struct Resultado {
        std::vector<Json> lista;
        FalloProveedor fallo; // the listing thread's record right after the listing
    };
    // Lists the folder of key `clave` on pool thread `hilo` (0..hilos-1).
    using Funcion = std::function<std::vector<Json>(int hilo, const std::string& clave)>;

    // `adelanto` bounds the listings asked for and not yet taken, so that memory does not hold
    // the whole remote tree at once. `detenido` is checked before each listing starts.
    Prelistado(int hilos, std::size_t adelanto, Funcion funcion, std::function<bool()> detenido);
    // Waits for the listings under way and joins the threads; listings not taken are dropped.
    ~Prelistado();
    Prelistado(const Prelistado&) = delete;
    Prelistado& operator=(const Prelistado&) = delete;

    // Asks for the listing of `clave`, unless it was asked for already or the look-ahead is full.
    void pedir(const std::string& clave);
    // The listing of `clave` when it was asked for and has started (waiting for its end); none
    // when it was not asked for or had not started (it is then dropped from the queue and the
    // caller lists the folder itself, at once).
    std::optional<Resultado> tomar(const std::string& clave);

private:
    void bucle(int indice);

    Funcion funcion_;
    std::function<bool()> detenido_;
    std::size_t adelanto_;
    std::mutex mutex_; // guards everything below
    std::condition_variable hay_tarea_;
    std::condition_variable hay_resultado_;
    std::deque<std::string> cola_;
    // Asked for: none while queued or being read, the result once read.
    std::unordered_map<std::string, std::optional<Resultado>> pedidos_;
    std::unordered_map<std::string, bool> en_curso_;
    bool cerrando_ = false;
    std::vector<std::thread> hilos_;
};

} // namespace tarvelin
