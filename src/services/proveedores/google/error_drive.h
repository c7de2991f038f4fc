// The Drive error type. The client and the retry rules report failures as values
// (resultado_drive.h); only the Google service's edge raises these, and only from the folder
// lookup and the final create of an upload. Their texts are safe to show and log: never a token,
// a secret or an Authorization header.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace tarvelin::google {

class ErrorDrive : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Drive answered with a non-success status.
class ErrorHttpDrive : public ErrorDrive {
public:
    ErrorHttpDrive(long estado, std::string razon, const std::string& mensaje,
                   std::optional<double> reintentar_tras = std::nullopt)
        : ErrorDrive(mensaje), estado_(estado), razon_(std::move(razon)),
          reintentar_tras_(reintentar_tras) {}

    long estado() const { return estado_; }
    // The first "reason" of Drive's error body ("notFound", "rateLimitExceeded"...), or "".
    const std::string& razon() const { return razon_; }
    // Seconds asked for by a Retry-After header, when the answer had one.
    std::optional<double> reintentar_tras() const { return reintentar_tras_; }

private:
    long estado_;
    std::string razon_;
    std::optional<double> reintentar_tras_;
};

// The exchange did not complete: connection refused or lost, time-out, malformed answer.
class ErrorRedDrive : public ErrorDrive {
public:
    using ErrorDrive::ErrorDrive;
};

// The local file to upload cannot be read. Retrying does not help, so the retry wrapper lets it
// through at once.
class ErrorArchivoLocal : public ErrorDrive {
public:
    using ErrorDrive::ErrorDrive;
};

} // namespace tarvelin::google
