// What the process needs from the OS to run from a terminal, a service manager or a desktop
// launcher alike: standard streams that never fail a write, a password read without echo,
// a polite stop on the system's termination request, a call trace for crash reports, and a
// per-user place for the single-instance channel.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin::plataforma {

// Makes writes to standard output and standard error harmless whatever the process was given:
// a closed pipe reports an error instead of killing the process, and a missing stream (a
// windowed start has none) is pointed at the null device, so nothing the process opens later
// can take its place. Switches the console to UTF-8 where the OS has a console code page.
// Idempotent; failures are ignored.
void preparar_flujos_estandar();

// Whether the descriptor 1 (salida) or 2 (error) is a terminal.
bool es_terminal(int descriptor);

// Reads one line from the controlling terminal with echo switched off, after writing `aviso` to
// it. No result when there is no terminal to ask (service, redirected input) or reading fails.
// The line break is not part of the answer.
std::optional<std::string> leer_secreto_terminal(std::string_view aviso);

// Calls `al_pedir_fin` (on a thread of its own, never inside a signal handler) each time the
// system asks the process to stop: SIGTERM or SIGINT on POSIX, the console's close or Ctrl+C
// on Windows. Installed once per process; a second call replaces the callback, and an empty one
// gives the request its default effect again (the process ends).
void instalar_aviso_terminacion(std::function<void()> al_pedir_fin);

// The current call trace, one frame a line, innermost first, skipping `omitir` frames of the
// caller's own. Empty when the OS cannot tell.
std::vector<std::string> pila_llamadas(int omitir = 0);

// The readable type name of the exception being handled; call it only inside a catch block.
// "desconocido" when the compiler's runtime cannot tell.
std::string tipo_excepcion_actual();

// The name to give a local server or socket called `nombre` so that only this user's processes
// share it. Where the OS names local sockets by path: a path inside a folder only this user can
// enter, the runtime folder, else the folder "canal" inside `carpeta_datos` (made private); when
// that path is too long for a socket, a short private folder of this user under /tmp named after
// `carpeta_datos`. A folder that another user owns or others may enter is never used, and when
// none can be had the result is empty (no channel). Where local sockets are not paths: `nombre`.
std::string nombre_canal_usuario(std::string_view nombre,
                                 const std::filesystem::path& carpeta_datos);

} // namespace tarvelin::plataforma
