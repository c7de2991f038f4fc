// Cloud endpoints with run-time overrides. Each address can be replaced by an environment
// variable TARVELIN_URL_..., which is how tests, benchmarks and the demo point the program at the
// local cloud emulator. The variables are read at every call, never cached.
#pragma once

#include <string>

namespace tarvelin {

// The value of `variable_entorno` when it is set and not empty, else `por_defecto`; as given,
// without any trailing-slash handling.
std::string url_servicio(const char* variable_entorno, const char* por_defecto);

// Google OAuth and Drive.
inline constexpr const char* VARIABLE_URL_GOOGLE_AUTH = "TARVELIN_URL_GOOGLE_AUTH";
inline constexpr const char* VARIABLE_URL_GOOGLE_TOKEN = "TARVELIN_URL_GOOGLE_TOKEN";
inline constexpr const char* VARIABLE_URL_GOOGLE_DRIVE = "TARVELIN_URL_GOOGLE_DRIVE";
inline constexpr const char* URL_GOOGLE_AUTH = "https://accounts.google.com/o/oauth2/auth";
inline constexpr const char* URL_GOOGLE_TOKEN = "https://oauth2.googleapis.com/token";
inline constexpr const char* URL_GOOGLE_DRIVE = "https://www.googleapis.com";

std::string url_google_auth();
std::string url_google_token();
// Base of the Drive API without a trailing slash; callers append "/drive/v3/..." and
// "/upload/drive/v3/...".
std::string url_google_drive();

} // namespace tarvelin
