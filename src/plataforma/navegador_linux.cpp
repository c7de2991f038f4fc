#include "plataforma/navegador.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace tarvelin::plataforma {

bool abrir_url(const std::string& url) {
    // The address travels as one argv entry, so nothing in it is interpreted by a shell.
    std::string programa = "xdg-open";
    std::string argumento = url;
    char* argv[] = {programa.data(), argumento.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, programa.c_str(), nullptr, nullptr, argv, environ) != 0) {
        return false;
    }
    // xdg-open may stay until the browser exits; reap it in the background so it never lingers
    // as a zombie and the caller does not wait for the browser.
    std::thread([pid] {
        int estado = 0;
        while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace tarvelin::plataforma
