#include "services/proveedores/habilidades_proveedor.h"

#include <array>

#include "services/proveedores/gestor_proveedores.h"

namespace tarvelin {

namespace {

constexpr std::array<std::string_view, 2> HOSTS_GOOGLE = {"drive.google.com", "docs.google.com"};
constexpr std::array<std::string_view, 4> HOSTS_ONEDRIVE = {"onedrive.live.com", "1drv.ms",
                                                            "sharepoint.com", "onedrive.com"};
constexpr std::array<std::string_view, 1> HOSTS_DROPBOX = {"dropbox.com"};

// In the order of PRESENTACION_PROVEEDORES.
constexpr std::array<HabilidadesProveedor, 4> HABILIDADES = {{
    {PRESENTACION_PROVEEDORES[0], "Google Drive", "Mi unidad", "Mi unidad",
     "https://drive.google.com/drive/my-drive", "https://drive.google.com/drive/folders/",
     HOSTS_GOOGLE, false, TipoInicioSesion::navegador, TipoCambios::fichas_pagina,
     TipoHashContenido::md5, true, "google"},
    {PRESENTACION_PROVEEDORES[1], "OneDrive", "Archivos", "Raíz OneDrive",
     "https://onedrive.live.com", "", HOSTS_ONEDRIVE, false, TipoInicioSesion::navegador,
     TipoCambios::delta, TipoHashContenido::quick_xor, true},
    {PRESENTACION_PROVEEDORES[2], "Dropbox", "Inicio", "Inicio Dropbox",
     "https://www.dropbox.com/home", "", HOSTS_DROPBOX, false, TipoInicioSesion::navegador,
     TipoCambios::cursor_carpeta, TipoHashContenido::contenido_dropbox, true},
    {PRESENTACION_PROVEEDORES[3],
     "WebDAV",
     "Raíz",
     "Raíz WebDAV",
     "",
     "",
     {},
     true,
     TipoInicioSesion::formulario,
     TipoCambios::coleccion,
     TipoHashContenido::md5,
     false},
}};

constexpr HabilidadesProveedor HABILIDADES_BASE = {PRESENTACION_BASE, "Nube", "Raíz", "Raíz"};

} // namespace

const HabilidadesProveedor* habilidades_de(std::string_view id_proveedor) {
    return GestorProveedores::habilidades_registradas(id_proveedor);
}

const HabilidadesProveedor* habilidades_de_serie(std::string_view id_proveedor) {
    for (const auto& h : HABILIDADES) {
        if (h.presentacion.id_proveedor == id_proveedor) {
            return &h;
        }
    }
    return nullptr;
}

const HabilidadesProveedor& habilidades_o_predeterminadas(std::string_view id_proveedor) {
    const HabilidadesProveedor* h = habilidades_de(id_proveedor);
    return h ? *h : HABILIDADES.front();
}

std::string_view nombre_argumento(std::string_view id_proveedor) {
    const HabilidadesProveedor* h = habilidades_de(id_proveedor);
    return h && !h->nombre_argumento.empty() ? h->nombre_argumento : id_proveedor;
}

const HabilidadesProveedor& habilidades_base() {
    return HABILIDADES_BASE;
}

} // namespace tarvelin
