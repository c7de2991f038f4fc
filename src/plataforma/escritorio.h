// The program's place on the desktop, per user and without administrator rights: a file-manager
// action that starts the program with the clicked file or folder, a start at login hidden in the
// tray, and a mark on every synchronised folder. Every operation swallows its own failures.
//
// Windows: the registry keys, the Run value and desktop.ini with the folder icon. Linux: a
// desktop entry, a KDE service menu and a Nautilus script; an XDG autostart entry; the GIO
// custom-icon metadata (nothing is written into the folder).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tarvelin::plataforma {

// `ejecutable`: the program to start (empty: the running executable).
bool registrar_menu_contextual(bool activar,
                               std::string_view texto_menu = "Sincronizar con Tarvelin",
                               const std::filesystem::path& ejecutable = {});
bool configurar_inicio_windows(bool activar, std::string_view nombre_app = "TarvelinEnterprise",
                               const std::filesystem::path& ejecutable = {});

// The image format the folder icon file must have: "ICO" on Windows, "PNG" elsewhere.
const char* formato_icono_carpeta();
// `icono`: an image file in that format, kept by the caller in the data folder.
void aplicar_icono_carpeta(const std::filesystem::path& carpeta,
                           const std::filesystem::path& icono);
void reparar_icono_carpeta(const std::filesystem::path& carpeta);

// Windows file attributes: (current | anadir) & ~quitar, the normal attribute instead of none.
// False elsewhere, or when the path does not exist.
bool _establecer_atributos_win32(const std::filesystem::path& ruta, std::uint32_t anadir = 0,
                                 std::uint32_t quitar = 0);
// Tells Explorer that the folder changed; nothing elsewhere.
void _notificar_explorador_windows(const std::filesystem::path& ruta);

} // namespace tarvelin::plataforma
