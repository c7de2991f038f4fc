// The small HTTP server behind the loopback sign-in receivers. It runs on the calling (sign-in)
// thread with Qt's blocking socket calls, so no event loop is needed, and it listens on
// 127.0.0.1 only. Every request, whatever its path, gets the confirmation page.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace tarvelin::oauth {

// Request recorder: serves the page and keeps the URI of the request that carries the answer.
class AplicacionWSGIExitoHTML {
public:
    explicit AplicacionWSGIExitoHTML(std::string html);

    // Records `uri` (the request's full URI) when it contains "code=" or "error=", or when
    // nothing has been recorded yet; returns the page to send back.
    const std::string& atender(const std::string& uri);

    // Empty until the first request.
    const std::string& last_request_uri() const { return ultima_uri_; }
    const std::string& html() const { return html_; }

private:
    std::string html_;
    std::string ultima_uri_;
};

// Query parameters of a URI (the part after "?" up to any "#"), first value of each name, with
// "+" read as a blank and percent escapes decoded.
std::map<std::string, std::string> parsear_consulta(std::string_view uri);

// The path and query of the request whose bytes so far are `recibido`, once its headers are
// complete (an absolute-form target keeps only its path part); none while they are not.
std::optional<std::string> destino_peticion(std::string_view recibido);

class ServidorLoopback {
public:
    // `host` is only the name written into recorded URIs; the socket binds 127.0.0.1.
    ServidorLoopback(AplicacionWSGIExitoHTML& aplicacion, std::string host);
    ~ServidorLoopback();
    ServidorLoopback(const ServidorLoopback&) = delete;
    ServidorLoopback& operator=(const ServidorLoopback&) = delete;

    // Binds 127.0.0.1:`puerto` (0: a free port chosen by the system). On failure returns false
    // and a readable Spanish text in `error`.
    //
    // Address reuse: on Unix QTcpServer always sets SO_REUSEADDR, which only lets a new listener
    // take a port whose earlier connections linger in TIME_WAIT (never a port somebody listens
    // on), so a new attempt can bind at once. Qt leaves it off on Windows, where SO_REUSEADDR would
    // let another program take over a port in use. For the system-chosen port (0) the setting is
    // moot: the port is a fresh one.
    bool escuchar(std::uint16_t puerto, std::string& error);
    std::uint16_t puerto() const;

    // Waits at most `espera` for one complete request, answers it with the page and lets the
    // recorder see its URI. Connections that open without sending (browsers pre-connect) do not
    // hold up the others. True when a request was answered.
    bool atender_peticion(std::chrono::milliseconds espera, std::stop_token parada = {});

    // Drops every open connection and releases the port. Also done by the destructor.
    void cerrar();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tarvelin::oauth
