// Who is at the other end of a loopback connection. A sign-in receiver listens on a fixed port
// of 127.0.0.1, which every local user can reach: only a connection opened by a process of our
// own user may deliver the browser's answer.
#pragma once

#include <cstdint>

namespace tarvelin::plataforma {

// True when the TCP connection from 127.0.0.1:`puerto_cliente` to our listening port
// `puerto_servidor` belongs to a process of the current user. False when it belongs to another
// user or cannot be found (the safe answer).
bool conexion_local_propia(std::uint16_t puerto_servidor, std::uint16_t puerto_cliente);

} // namespace tarvelin::plataforma
