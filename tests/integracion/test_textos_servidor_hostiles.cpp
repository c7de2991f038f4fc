// Error answers of a hostile server, through the real request paths: a 30 MiB description, with
// a line break that would forge a console line, reaches the user as a few hundred characters on
// one line.
#include "fixtures/directorio_temporal.h"
#include "services/http/cliente_http.h"
#include "services/proveedores/google/credenciales_google.h"
#include "services/proveedores/webdav/proveedor_webdav.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

using namespace tarvelin;

namespace {

// Both fake endpoints answer with this text. The recognisable words after the line break let the
// test check that the start of the message survives, and the 30u << 20 = 31,457,280 filler
// characters force it to be cut.
const std::string kRelleno = "\n[Sync] Sincronización completada" + std::string(30u << 20, 'x');

class TextosServidorHostiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Inside the JSON the line break travels escaped and only becomes a real one when the
        // client parses the body. The PUT handler below sends it raw, so the two cases cover both
        // ways in.
        servidor_.Post("/token", [](const httplib::Request&, httplib::Response& r) {
            r.status = 400;
            r.set_content(
                nlohmann::json{{"error", "invalid_grant"}, {"error_description", kRelleno}}.dump(),
                "application/json");
        });
        servidor_.Put(R"(/dav/.*)", [](const httplib::Request&, httplib::Response& r) {
            r.status = 500;
            r.set_content(kRelleno, "text/plain");
        });
        // Binding happens before the thread starts, so puerto_ is already set when url() needs it.
        // If the bind fails, the assertion leaves SetUp with no thread running, which is why
        // TearDown checks joinable().
        puerto_ = servidor_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(puerto_, 0);
        hilo_ = std::thread([this] { servidor_.listen_after_bind(); });
        while (!servidor_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void TearDown() override {
        // Stopping comes first because join() waits for listen_after_bind() to return.
        servidor_.stop();
        if (hilo_.joinable()) {
            hilo_.join();
        }
    }

    std::string url(const std::string& ruta) const {
        return "http://127.0.0.1:" + std::to_string(puerto_) + ruta;
    }

    prueba::DirectorioTemporal dir_;
    httplib::Server servidor_;
    std::thread hilo_;
    int puerto_ = 0;
};

TEST_F(TextosServidorHostiles, LasRespuestasDeErrorLleganAcotadasYEnUnaLinea) {
    struct Caso {
        const char* nombre;
        std::function<std::string()> error;
    };
    const Caso casos[] = {
        {"renovacion de google",
         [&] {
             oauth::CredencialesGoogle c;
             c.refresh_token = "r";
             c.client_id = "c";
             c.token_uri = url("/token");
             http::ClienteHttp cliente;
             std::string error;
             EXPECT_FALSE(c.refrescar(cliente, &error));
             return error;
         }},
        {"subida webdav",
         [&] {
             dir_.escribir("webdav_config.json",
                           R"({"url_servidor": ")" + url("/dav") +
                               R"(", "usuario": "u", "contrasena_b64": "cA=="})");
             ProveedorWebDAV webdav(dir_ / "webdav_config.json");
             const auto archivo = dir_.escribir("a.txt", "hola");
             const auto r = webdav.subir_archivo(archivo, "a.txt", "root");
             // The default is true, so an answer that lacks "exito" fails here instead of passing
             // as an error.
             EXPECT_FALSE(r.value("exito", true));
             return r.value("error", std::string());
         }},
    };
    for (const auto& caso : casos) {
        const std::string error = caso.error();
        // The searched text leaves out the leading line break, which must be gone by now. An empty
        // error fails here too. size() counts bytes, so the 1500 limit is in bytes, not
        // characters.
        EXPECT_NE(error.find("[Sync] Sincronización completada"), std::string::npos) << caso.nombre;
        EXPECT_LT(error.size(), 1500u) << caso.nombre;
        EXPECT_EQ(error.find('\n'), std::string::npos) << caso.nombre;
        EXPECT_NE(error.find("…"), std::string::npos) << caso.nombre;
    }
}

} // namespace
