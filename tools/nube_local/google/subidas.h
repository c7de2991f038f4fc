// Drive content uploads: uploadType media, multipart and resumable, for files.create (POST) and
// files.update (PATCH) under /upload/drive/v3/files. Content streams to a temporary file.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "../resumenes.h"
#include "../servidor.h"
#include "almacen.h"
#include "oauth.h"

namespace tarvelin::nube_local::google {

class SubidasDrive {
public:
    SubidasDrive(AlmacenDrive& almacen, const OAuthGoogle& oauth)
        : almacen_(almacen), oauth_(oauth) {}

    void registrar(Servidor& servidor);
    // Forgets every open resumable session; their URLs answer 404 from then on.
    void expirar_sesiones();

private:
    struct Sesion {
        std::mutex mutex; // one chunk at a time; guards the members below
        Json metadatos;
        std::optional<std::string> archivo_existente; // set for files.update
        std::string agregar_padres;
        std::string quitar_padres;
        std::string tipo_contenido;
        std::string fields;
        std::optional<std::uint64_t> total;
        std::filesystem::path temporal;
        std::uint64_t recibidos = 0;
        Md5 md5;
        std::optional<ArchivoDrive> resultado;
    };

    void subir(Peticion& p, httplib::Response& res, const std::optional<std::string>& id);
    void simple(Peticion& p, httplib::Response& res, const std::optional<std::string>& id);
    void multipart(Peticion& p, httplib::Response& res, const std::optional<std::string>& id);
    void iniciar(Peticion& p, httplib::Response& res, const std::optional<std::string>& id);
    void trozo(Peticion& p, httplib::Response& res);
    ArchivoDrive guardar(const Json& metadatos, const std::optional<std::string>& id,
                         const std::string& agregar, const std::string& quitar,
                         const std::string& tipo, const ContenidoNuevo& contenido);
    std::shared_ptr<Sesion> sesion(const std::string& id);
    void quitar_sesion(const std::string& id);

    AlmacenDrive& almacen_;
    const OAuthGoogle& oauth_;
    std::mutex mutex_; // guards sesiones_
    std::unordered_map<std::string, std::shared_ptr<Sesion>> sesiones_;
};

} // namespace tarvelin::nube_local::google
