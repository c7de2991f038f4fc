#include "plataforma/red.h"

// winsock2 before windows.h, as the IP helper headers need (separate blocks keep the order).
#include <winsock2.h>

#include <windows.h>

#include <iphlpapi.h>
#include <ws2tcpip.h>

#include <memory>
#include <vector>

namespace tarvelin::plataforma {

namespace {

struct Asa {
    HANDLE h = nullptr;
    ~Asa() {
        if (h != nullptr) {
            CloseHandle(h);
        }
    }
};

// The user SID of a process's token, as bytes; empty when it cannot be read.
std::vector<unsigned char> usuario_de(HANDLE proceso) {
    Asa token;
    if (!OpenProcessToken(proceso, TOKEN_QUERY, &token.h)) {
        return {};
    }
    DWORD tamano = 0;
    GetTokenInformation(token.h, TokenUser, nullptr, 0, &tamano);
    if (tamano == 0) {
        return {};
    }
    std::vector<unsigned char> datos(tamano);
    if (!GetTokenInformation(token.h, TokenUser, datos.data(), tamano, &tamano)) {
        return {};
    }
    const auto* usuario = reinterpret_cast<const TOKEN_USER*>(datos.data());
    const DWORD largo = GetLengthSid(usuario->User.Sid);
    const auto* sid = static_cast<const unsigned char*>(usuario->User.Sid);
    return std::vector<unsigned char>(sid, sid + largo);
}

// The process that owns the client's end of the connection; 0 when it is not in the table.
DWORD proceso_del_cliente(std::uint16_t puerto_servidor, std::uint16_t puerto_cliente) {
    ULONG tamano = 0;
    GetExtendedTcpTable(nullptr, &tamano, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
    std::vector<unsigned char> datos(tamano + 4096);
    tamano = static_cast<ULONG>(datos.size());
    if (GetExtendedTcpTable(datos.data(), &tamano, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS,
                            0) != NO_ERROR) {
        return 0;
    }
    const auto* tabla = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(datos.data());
    for (DWORD i = 0; i < tabla->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& fila = tabla->table[i];
        const auto local = ntohs(static_cast<u_short>(fila.dwLocalPort));
        const auto remoto = ntohs(static_cast<u_short>(fila.dwRemotePort));
        if (local == puerto_cliente && remoto == puerto_servidor) {
            return fila.dwOwningPid;
        }
    }
    return 0;
}

} // namespace

bool conexion_local_propia(std::uint16_t puerto_servidor, std::uint16_t puerto_cliente) {
    const DWORD pid = proceso_del_cliente(puerto_servidor, puerto_cliente);
    if (pid == 0) {
        return false;
    }
    Asa proceso;
    proceso.h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (proceso.h == nullptr) {
        return false; // another user's process cannot even be opened
    }
    const auto suyo = usuario_de(proceso.h);
    const auto nuestro = usuario_de(GetCurrentProcess());
    return !suyo.empty() && suyo == nuestro;
}

} // namespace tarvelin::plataforma
