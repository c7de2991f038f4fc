// The Google half of the emulator: Drive v3 and Google OAuth, with their control routes.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "../control.h"
#include "../servidor.h"

namespace tarvelin::nube_local::google {

class AlmacenDrive;
class OAuthGoogle;
class RutasDrive;
class SubidasDrive;

struct OpcionesGoogle {
    std::map<std::string, std::string> clientes; // client id → secret
    std::chrono::seconds vida_token{3600};
    std::filesystem::path carpeta; // content files, and the persisted state when `persistente`
    bool persistente = false;
};

class ServicioGoogle {
public:
    ServicioGoogle(const OpcionesGoogle& opciones, Servidor& servidor, Control& control);
    ~ServicioGoogle();

    void guardar_si_cambio();

private:
    void registrar_control(Servidor& servidor);

    std::unique_ptr<AlmacenDrive> almacen_;
    std::unique_ptr<OAuthGoogle> oauth_;
    std::unique_ptr<RutasDrive> rutas_;
    std::unique_ptr<SubidasDrive> subidas_;
};

} // namespace tarvelin::nube_local::google
