// Remote folder listings read ahead of the full scan on a few threads. The scan itself stays
// sequential (its decisions and console lines keep their order); it only finds the listing of a
// folder it enters already read, or being read, instead of waiting for one request at a time.
//
// Each folder carries its position in the scan's walk (the local tree is known before the scan
// starts), and the threads always read the queued folder the scan will reach first. A finished
// listing can also name the sub-folders the scan will enter below it, which are then asked for
// at once, so the threads keep ahead of the scan down the tree and not only across a folder.
#pragma once

#include "core/registros.h"
#include "services/proveedores/fallo_proveedor.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvelin {

class Prelistado {
public:
    // A folder whose place in the walk is not known: read after every known one.
    static constexpr std::size_t SIN_ORDEN = std::numeric_limits<std::size_t>::max();

    struct Resultado {
        std::vector<Json> lista;
        FalloProveedor fallo; // the listing thread's record right after the listing
    };
    struct Pedido {
        std::string clave;
        std::size_t orden = SIN_ORDEN;
    };
    // Lists the folder of key `clave` on pool thread `hilo` (0..hilos-1).
    using Funcion = std::function<std::vector<Json>(int hilo, const std::string& clave)>;
    // The sub-folders the scan will enter below the folder at `orden`, read from its listing;
    // called on the listing thread, so it may only read what does not change during the scan.
    using Siguientes =
        std::function<std::vector<Pedido>(std::size_t orden, const std::vector<Json>& lista)>;

    // `adelanto` bounds the listings read or being read, not yet taken, that the scan needs
    // before a listing that would start (and twice it those held in all), so that memory does
    // not hold the whole remote tree at once. `detenido` is checked before each listing starts.
    Prelistado(int hilos, std::size_t adelanto, Funcion funcion, std::function<bool()> detenido,
               Siguientes siguientes = {});
    // Waits for the listings under way and joins the threads; listings not taken are dropped.
    ~Prelistado();
    Prelistado(const Prelistado&) = delete;
    Prelistado& operator=(const Prelistado&) = delete;

    // Asks for the listing of `clave`, `orden` being its folder's place in the scan's walk;
    // nothing when it was asked for already or lies behind the scan.
    void pedir(const std::string& clave, std::size_t orden);
    // The listing of `clave`, which the scan needs now at `orden`: everything asked for before
    // that place is no longer needed and goes. Waits for it when it was asked for and a thread
    // is reading it or is free to; none when it was not asked for, or every thread is busy with
    // another listing (the caller then lists the folder itself, at once).
    std::optional<Resultado> tomar(const std::string& clave, std::size_t orden);

    struct Cifras {
        std::size_t leidos = 0;      // listings the threads read
        std::size_t desalojados = 0; // read ahead, dropped for a listing needed sooner
    };
    Cifras cifras() const;

private:
    enum class Estado { en_cola, en_curso, listo };
    struct Entrada {
        std::size_t orden;
        Estado estado = Estado::en_cola;
        std::optional<Resultado> resultado;
    };
    using Clave = std::pair<std::size_t, std::string>; // the place in the walk first

    void bucle(int indice);
    void pedir_bloqueado(const std::string& clave, std::size_t orden);
    // The queued listing to start now, or none; drops a finished one the scan needs later than
    // it when the look-ahead is full.
    std::set<Clave>::iterator elegir();
    void descartar_anteriores(std::size_t orden, const std::string& salvo);

    Funcion funcion_;
    std::function<bool()> detenido_;
    Siguientes siguientes_;
    std::size_t adelanto_;
    std::size_t total_hilos_;
    mutable std::mutex mutex_; // guards everything below
    std::condition_variable hay_tarea_;
    std::condition_variable hay_resultado_;
    std::set<Clave> cola_;
    std::set<Clave> listos_; // finished and not taken
    std::unordered_map<std::string, Entrada> pedidos_;
    std::multiset<std::size_t> en_curso_; // the places of the listings being read
    std::size_t posicion_ = 0; // where the scan is: what lies before it is not needed any more
    std::string urgente_;      // the listing the scan waits for: started first, never dropped
    Cifras cifras_;
    bool cerrando_ = false;
    std::vector<std::thread> hilos_;
};

} // namespace tarvelin
