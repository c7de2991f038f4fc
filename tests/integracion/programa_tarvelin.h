// The real program binary as a child process for end-to-end tests: its data folder, seal key and
// single-instance channel in a temporary folder of the test, its standard output and error in
// files, and a kill when the test ends without having waited for it.
#pragma once

#include "fixtures/directorio_temporal.h"
#include "fixtures/entorno_programa.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarvelin::prueba {

class ProgramaTarvelin {
public:
    ProgramaTarvelin(const EntornoPrograma& entorno, std::vector<std::string> argumentos) {
        static int contador = 0;
        const std::string base =
            "programa-" + std::to_string(::getpid()) + "-" + std::to_string(++contador);
        salida_ = entorno.dir() / (base + ".out");
        error_ = entorno.dir() / (base + ".err");

        std::map<std::string, std::string> variables;
        for (char** e = environ; *e != nullptr; ++e) {
            std::string par(*e);
            auto igual = par.find('=');
            if (igual != std::string::npos) {
                variables[par.substr(0, igual)] = par.substr(igual + 1);
            }
        }
        for (const auto& [nombre, valor] : entorno.variables()) {
            variables[nombre] = valor;
        }
        std::vector<std::string> textos_entorno;
        for (const auto& [nombre, valor] : variables) {
            textos_entorno.push_back(nombre + "=" + valor);
        }
        std::vector<char*> env;
        for (auto& t : textos_entorno) {
            env.push_back(t.data());
        }
        env.push_back(nullptr);

        std::vector<std::string> args = {TARVELIN_BIN};
        args.insert(args.end(), argumentos.begin(), argumentos.end());
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);

        posix_spawn_file_actions_t acciones;
        posix_spawn_file_actions_init(&acciones);
        posix_spawn_file_actions_addopen(&acciones, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&acciones, STDOUT_FILENO, salida_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&acciones, STDERR_FILENO, error_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Its own session: no controlling terminal, so nothing is ever asked on the tty.
        posix_spawnattr_t atributos;
        posix_spawnattr_init(&atributos);
        posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSID);
        const int error =
            posix_spawn(&pid_, TARVELIN_BIN, &acciones, &atributos, argv.data(), env.data());
        posix_spawnattr_destroy(&atributos);
        posix_spawn_file_actions_destroy(&acciones);
        if (error != 0) {
            throw std::runtime_error("cannot start " + std::string(TARVELIN_BIN));
        }
    }

    ~ProgramaTarvelin() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int estado = 0;
            ::waitpid(pid_, &estado, 0);
        }
    }
    ProgramaTarvelin(const ProgramaTarvelin&) = delete;
    ProgramaTarvelin& operator=(const ProgramaTarvelin&) = delete;

    // The exit code, or none when it has not ended within `limite` (or ended by a signal: -signal).
    std::optional<int> esperar(std::chrono::seconds limite = std::chrono::seconds(60)) {
        const auto fin = std::chrono::steady_clock::now() + limite;
        while (pid_ > 0) {
            int estado = 0;
            rusage uso{};
            pico_propio_kib_ = std::max(pico_propio_kib_, marca_alta_kib(pid_));
            pid_t r = ::wait4(pid_, &estado, WNOHANG, &uso);
            if (r == pid_) {
                pid_ = -1;
                // The child's ru_maxrss starts from this process's own peak (spawning shares the
                // parent's address space until exec, and exec records its high-water mark), so
                // a test process grown large would show through; its own mark, read while it
                // ran, does not.
                pico_kib_ = pico_propio_kib_ > 0 ? pico_propio_kib_ : uso.ru_maxrss;
                codigo_ = WIFEXITED(estado) ? WEXITSTATUS(estado) : -WTERMSIG(estado);
                break;
            }
            if (std::chrono::steady_clock::now() > fin) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return codigo_;
    }

    // Waits until standard output contains `texto`; false when the program ended or `limite`
    // passed first.
    bool esperar_salida(const std::string& texto,
                        std::chrono::seconds limite = std::chrono::seconds(60)) {
        const auto fin = std::chrono::steady_clock::now() + limite;
        while (std::chrono::steady_clock::now() < fin) {
            if (salida().find(texto) != std::string::npos) {
                return true;
            }
            if (ha_terminado()) {
                // Ended: one last look.
                return salida().find(texto) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Ended (left for `esperar` to collect).
    bool ha_terminado() const {
        if (pid_ <= 0) {
            return true;
        }
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid_;
    }

    void senal(int numero) {
        if (pid_ > 0) {
            ::kill(pid_, numero);
        }
    }

    // The ended program's peak resident memory in KiB (0 before `esperar` collected it).
    long memoria_pico_kib() const { return pico_kib_; }

    std::string salida() const { return DirectorioTemporal::leer(salida_); }
    std::string error() const { return DirectorioTemporal::leer(error_); }
    std::string todo() const { return "--- stdout:\n" + salida() + "--- stderr:\n" + error(); }

private:
    // The process's resident high-water mark (VmHWM) in KiB; 0 when it cannot be read.
    static long marca_alta_kib(pid_t pid) {
        std::ifstream estado("/proc/" + std::to_string(pid) + "/status");
        std::string linea;
        while (std::getline(estado, linea)) {
            if (linea.rfind("VmHWM:", 0) == 0) {
                return std::atol(linea.c_str() + 6);
            }
        }
        return 0;
    }

    pid_t pid_ = -1;
    int codigo_ = -1;
    long pico_kib_ = 0;
    long pico_propio_kib_ = 0;
    std::filesystem::path salida_;
    std::filesystem::path error_;
};

// Runs the program to its end and returns the exit code (-1 when it did not end in time).
inline int ejecutar_programa(const EntornoPrograma& entorno, std::vector<std::string> argumentos,
                             std::string* todo = nullptr,
                             std::chrono::seconds limite = std::chrono::seconds(120)) {
    ProgramaTarvelin programa(entorno, std::move(argumentos));
    auto codigo = programa.esperar(limite);
    if (todo != nullptr) {
        *todo = programa.todo();
    }
    return codigo.value_or(-1);
}

} // namespace tarvelin::prueba
