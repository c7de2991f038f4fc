// What the window and the core may know about a cloud without asking which cloud it is: how it is
// shown, how an account signs in, what kind of change feed and content hash it offers, whether
// deleted items go to a trash. Each provider declares its record through
// `ProveedorNube::habilidades()`; code outside the providers reads the record instead of comparing
// provider ids. The names a cloud refuses are its `reglas_nombres()`.
#pragma once

#include <span>
#include <string_view>

#include "services/proveedores/registros_nube.h"

namespace tarvelin {

// How an account of the cloud is connected.
enum class TipoInicioSesion {
    navegador,  // OAuth in the browser with a loopback receiver
    formulario, // a server address and credentials typed into a form, then a connection test
};

// What the cloud offers to learn what changed since a stored position.
enum class TipoCambios {
    ninguno,
    fichas_pagina,  // a page token for the whole drive
    delta,          // a delta link of a folder
    cursor_carpeta, // a cursor of a recursive folder listing
    coleccion,      // a collection's sync token, or its tag where that follows deeper changes
};

// The hash the cloud reports for a stored file, in its own form.
enum class TipoHashContenido {
    md5,
    quick_xor,
    contenido_dropbox,
};

struct HabilidadesProveedor {
    DatosPresentacion presentacion;
    std::string_view nombre_corto;    // the label of the cloud's card
    std::string_view raiz_selector;   // the top folder's name in the folder picker
    std::string_view raiz_explorador; // the top folder's name in the explorer and in paths
    // The cloud's web page; empty when the page is the configured server's own address.
    std::string_view pagina_web;
    // Prefix of a folder's web page, followed by the percent-encoded folder id; empty: none.
    std::string_view pagina_carpeta;
    // https hosts (and their subdomains) whose links may be opened.
    std::span<const std::string_view> hosts_seguros;
    // Links are opened only under the configured server's base address instead.
    bool enlaces_bajo_servidor = false;
    TipoInicioSesion inicio_sesion = TipoInicioSesion::navegador;
    TipoCambios cambios = TipoCambios::ninguno;
    TipoHashContenido hash = TipoHashContenido::md5;
    bool tiene_papelera = false;
    // The cloud's name on the command line when it is not the id itself.
    std::string_view nombre_argumento;
};

// The record of a cloud registered under this id written exactly (the stock clouds always are);
// null for any other text. Registries keep the records (`GestorProveedores`).
const HabilidadesProveedor* habilidades_de(std::string_view id_proveedor);
// The record a stock provider class declares for its id; null for any other text.
const HabilidadesProveedor* habilidades_de_serie(std::string_view id_proveedor);
// As above, taking an unknown id for the default cloud (Google Drive), as the rest of the program
// does.
const HabilidadesProveedor& habilidades_o_predeterminadas(std::string_view id_proveedor);
// The name that stands for the cloud on the command line (its `nombre_argumento`, else the id).
std::string_view nombre_argumento(std::string_view id_proveedor);
// The record of a provider that declares nothing of its own.
const HabilidadesProveedor& habilidades_base();

} // namespace tarvelin
