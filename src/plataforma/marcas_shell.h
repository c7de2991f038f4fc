// The Windows shell integration's logic (context-menu keys, the run-at-login value, the
// synchronised-folder mark) written against two small seams, the user's registry and the file
// attributes, so that it is the same code on Windows and in the tests on any system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarvelin::plataforma::marcas {

// HKEY_CURRENT_USER, keys as "Software\\Classes\\...", values of type REG_SZ; "" names the
// default value. Every answer is true on success.
class RegistroUsuario {
public:
    virtual ~RegistroUsuario() = default;
    virtual bool existe_clave(const std::string& clave) = 0;
    virtual bool crear_clave(const std::string& clave) = 0; // creates or opens
    virtual bool poner_texto(const std::string& clave, const std::string& nombre,
                             const std::string& valor) = 0;
    // True also when the key or value did not exist.
    virtual bool borrar_clave(const std::string& clave) = 0;
    virtual bool borrar_valor(const std::string& clave, const std::string& nombre) = 0;
};

// File attributes and the few file operations of the folder mark.
class ArchivosShell {
public:
    static constexpr std::uint32_t INVALIDOS = 4294967295u;
    virtual ~ArchivosShell() = default;
    virtual std::uint32_t leer_atributos(const std::filesystem::path& ruta) = 0; // INVALIDOS: none
    virtual bool poner_atributos(const std::filesystem::path& ruta, std::uint32_t atributos) = 0;
    virtual void notificar(const std::filesystem::path& carpeta) = 0; // SHChangeNotify
};

inline constexpr std::uint32_t SOLO_LECTURA = 1, OCULTO = 2, SISTEMA = 4, DIRECTORIO = 16,
                               ARCHIVO = 32, NORMAL = 128;

inline constexpr const char* CLAVE_RUN = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Exactly what the folder mark writes; a desktop.ini with any other content is the user's.
inline constexpr std::string_view CONTENIDO_DESKTOP_INI =
    "[.ShellClassInfo]\r\nIconResource=.sync_icon.ico,0\r\nInfoTip=Carpeta Sincronizada con "
    "Sorvane Enterprise\r\n";

bool registrar_menu_contextual(RegistroUsuario& registro, bool activar, std::string_view texto_menu,
                               const std::string& ejecutable);
bool configurar_inicio(RegistroUsuario& registro, bool activar, std::string_view nombre_app,
                       const std::string& ejecutable);

bool establecer_atributos(ArchivosShell& archivos, const std::filesystem::path& ruta,
                          std::uint32_t anadir, std::uint32_t quitar);
// `icono`: an ICO file to copy into the folder as ".sync_icon.ico". Leaves the folder alone when
// it already holds a desktop.ini that is not ours.
void aplicar_icono_carpeta(ArchivosShell& archivos, const std::filesystem::path& carpeta,
                           const std::filesystem::path& icono);
void reparar_icono_carpeta(ArchivosShell& archivos, const std::filesystem::path& carpeta);

} // namespace tarvelin::plataforma::marcas
