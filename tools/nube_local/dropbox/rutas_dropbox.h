// The Dropbox API v2 routes: RPC calls (users, list_folder with its cursor, create_folder_v2,
// delete_v2, get_metadata) with JSON bodies, and content calls (upload, upload sessions,
// download) with their arguments in the "Dropbox-API-Arg" header, which must be ASCII.
#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "../servidor.h"
#include "almacen_dropbox.h"
#include "oauth_dropbox.h"

namespace tarvelin::nube_local::dropbox {

// At most this much per request body, upload or session piece.
inline constexpr std::uint64_t kMaximoPorPeticion = 150ull << 20;

class RutasDropbox {
public:
    RutasDropbox(AlmacenDropbox& almacen, OAuthDropbox& oauth);

    void registrar(Servidor& servidor);
    // Pages of list_folder hold at most `maximo` entries (0: as many as the call's limit).
    void configurar_paginas(int maximo);
    void expirar_sesiones();
    void reiniciar();
    // Forgets every cursor and the change log: stored cursors get `reset` from now on.
    void olvidar_cambios();

private:
    // A listing's pages still to serve; once served, the cursor reports the changes under
    // `ruta` since `posicion` (taken before the listing was read).
    struct Cursor {
        std::deque<Json> pendientes;
        std::size_t pagina = 0;
        std::string ruta;
        bool recursivo = false;
        std::uint64_t posicion = 0;
    };
    struct Sesion {
        std::mutex mutex; // held while a piece is received
        std::filesystem::path archivo;
        std::uint64_t tamano = 0;
        HashContenido hash;
        bool cerrada = false;
    };

    using Rpc = void (RutasDropbox::*)(const Json& argumentos, httplib::Response& res);
    using Contenido = void (RutasDropbox::*)(Peticion& p, const Json& argumentos,
                                             httplib::Response& res);

    // Checks the bearer token; throws ErrorDropbox.
    void autorizar(const std::string& funcion, const Peticion& p) const;
    Manejador rpc(std::string funcion, Rpc h, bool sin_argumentos);
    Manejador contenido(std::string funcion, Contenido h);

    void cuenta_actual(const Json&, httplib::Response& res);
    void uso_espacio(const Json&, httplib::Response& res);
    void listar(const Json& argumentos, httplib::Response& res);
    void continuar(const Json& argumentos, httplib::Response& res);
    void ultimo_cursor(const Json& argumentos, httplib::Response& res);
    void crear_carpeta(const Json& argumentos, httplib::Response& res);
    void eliminar(const Json& argumentos, httplib::Response& res);
    void metadatos(const Json& argumentos, httplib::Response& res);

    void subir(Peticion& p, const Json& argumentos, httplib::Response& res);
    void iniciar_sesion(Peticion& p, const Json& argumentos, httplib::Response& res);
    void anexar(Peticion& p, const Json& argumentos, httplib::Response& res);
    void terminar_sesion(Peticion& p, const Json& argumentos, httplib::Response& res);
    void descargar(Peticion& p, const Json& argumentos, httplib::Response& res);

    // One page from the cursor's entries, with the next cursor.
    Json pagina(Cursor cursor);
    std::shared_ptr<Sesion> sesion(const std::string& id) const;

    AlmacenDropbox& almacen_;
    OAuthDropbox& oauth_;

    mutable std::mutex mutex_; // guards the members below
    int maximo_pagina_ = 0;
    std::unordered_map<std::string, Cursor> cursores_;
    std::unordered_map<std::string, std::shared_ptr<Sesion>> sesiones_;
};

} // namespace tarvelin::nube_local::dropbox
