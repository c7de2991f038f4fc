// What the Google Drive integration tests share: the emulator with the program pointed at it,
// a temporary data folder and seal key, a service whose retry waits are recorded instead of
// slept, credentials issued by the emulator, and the browser replaced by a script.
#pragma once

#include "fixtures/directorio_temporal.h"
#include "fixtures/emulador.h"
#include "services/oauth/endpoints.h"
#include "services/oauth/navegador.h"
#include "services/proveedores/google/credenciales_google.h"
#include "services/proveedores/google/servicio_google_drive.h"
#include "utils/almacenamiento_protegido.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tarvelin::prueba {

inline constexpr const char* CREDENCIALES_EMULADOR = R"({"installed": {
    "client_id": "nube-local-google",
    "project_id": "nube-local",
    "auth_uri": "https://accounts.google.com/o/oauth2/auth",
    "token_uri": "https://oauth2.googleapis.com/token",
    "client_secret": "nube-local-secreto",
    "redirect_uris": ["http://localhost"]}})";

class EntornoGoogle : public ::testing::Test {
protected:
    EntornoGoogle()
        : local_("LOCALAPPDATA", (dir_ / "local").string()),
          clave_("TARVELIN_ARCHIVO_CLAVE", (dir_ / "clave" / "sello.key").string()),
          auth_(VARIABLE_URL_GOOGLE_AUTH, emulador_.url_base() + "/o/oauth2/auth"),
          token_(VARIABLE_URL_GOOGLE_TOKEN, emulador_.url_base() + "/token"),
          drive_(VARIABLE_URL_GOOGLE_DRIVE, emulador_.url_base()),
          navegador_(VARIABLE_NAVEGADOR, "/bin/true") {
        std::filesystem::create_directories(carpeta_datos());
    }

    std::filesystem::path carpeta_datos() const { return dir_ / "local" / "Tarvelin Enterprise"; }
    std::filesystem::path ruta_token() const { return carpeta_datos() / "token.pickle"; }
    std::filesystem::path ruta_credenciales() const { return carpeta_datos() / "credentials.json"; }

    // A service on the data folder whose retry waits are recorded in `esperas_`. Browser waits
    // are short: the tests' browser either answers at once or never.
    std::shared_ptr<google::ServicioGoogleDrive> crear_servicio() {
        auto servicio =
            std::make_shared<google::ServicioGoogleDrive>(ruta_credenciales(), ruta_token());
        servicio->establecer_opciones_reintento(
            {5, [this](double segundos) { esperas_.push_back(segundos); }});
        servicio->establecer_espera_navegador(std::chrono::seconds(20));
        return servicio;
    }

    // The emulator's development client as credentials.json in the data folder.
    void escribir_credentials_json() {
        dir_.escribir(ruta_credenciales().lexically_relative(dir_.ruta()), CREDENCIALES_EMULADOR);
    }

    // The browser follows the authorisation page's redirect with curl, as a user who approves.
    void usar_navegador_que_aprueba() {
        auto guion = dir_.escribir("navegador.sh", "#!/bin/sh\n"
                                                   "(curl -s -L -o /dev/null --max-time 30 \"$1\") "
                                                   ">/dev/null 2>&1 &\n");
        std::filesystem::permissions(guion, std::filesystem::perms::owner_all);
        navegador_aprueba_ = std::make_unique<VariableEntorno>(VARIABLE_NAVEGADOR, guion.string());
    }

    // Credentials as a finished sign-in leaves them, issued by the emulator.
    oauth::CredencialesGoogle credenciales(const std::string& alcance = oauth::ALCANCES_GOOGLE,
                                           std::chrono::seconds vida = std::chrono::hours(1)) {
        auto tokens = emulador_.tokens_google(alcance);
        oauth::CredencialesGoogle c;
        c.token = tokens.acceso;
        c.refresh_token = tokens.renovacion;
        c.expiry = std::chrono::system_clock::now() + vida;
        c.token_uri = emulador_.url_base() + "/token";
        c.client_id = EmuladorNube::kClienteGoogle;
        c.client_secret = EmuladorNube::kSecretoGoogle;
        c.scopes = {alcance};
        return c;
    }

    void guardar_token(const oauth::CredencialesGoogle& c) {
        ASSERT_TRUE(guardar_archivo_protegido(ruta_token(), c.a_json()));
    }

    // Requests the emulator received whose method is `metodo` and whose path+query contains
    // `fragmento`.
    std::vector<nlohmann::ordered_json> peticiones(const std::string& metodo,
                                                   const std::string& fragmento) const {
        std::vector<nlohmann::ordered_json> encontradas;
        for (const auto& p : emulador_.peticiones()) {
            if ((metodo == "*" || p["metodo"] == metodo) &&
                p["ruta"].get<std::string>().find(fragmento) != std::string::npos) {
                encontradas.push_back(p);
            }
        }
        return encontradas;
    }

    // The emulator's record of a Drive file by id; null when it has none.
    nlohmann::ordered_json archivo_remoto(const std::string& id) const {
        const auto todos = emulador_.archivos_google();
        for (const auto& a : todos["archivos"]) {
            if (a["id"] == id) {
                return a;
            }
        }
        return nullptr;
    }

    static std::string md5_local(const std::filesystem::path& ruta) {
        QFile archivo(QString::fromStdString(ruta.string()));
        EXPECT_TRUE(archivo.open(QIODevice::ReadOnly));
        QCryptographicHash hash(QCryptographicHash::Md5);
        EXPECT_TRUE(hash.addData(&archivo));
        return hash.result().toHex().toStdString();
    }

    EmuladorNube emulador_;
    DirectorioTemporal dir_;
    VariableEntorno local_, clave_, auth_, token_, drive_, navegador_;
    std::unique_ptr<VariableEntorno> navegador_aprueba_;
    std::vector<double> esperas_;
};

} // namespace tarvelin::prueba
