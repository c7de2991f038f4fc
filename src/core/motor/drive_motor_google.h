// The engine's Drive port over the Google Drive service: one run's credentials, one Drive client
// per thread.
#pragma once

#include "core/motor/drive_motor.h"

#include <memory>
#include <mutex>
#include <optional>

namespace tarvelin {

namespace google {
class ServicioGoogleDrive;
}
namespace oauth {
struct CredencialesGoogle;
}

class DriveMotorGoogle : public ServicioDriveMotor {
public:
    explicit DriveMotorGoogle(std::shared_ptr<google::ServicioGoogleDrive> servicio);
    ~DriveMotorGoogle() override;

    bool autenticar() override;
    std::unique_ptr<ClienteDriveMotor> construir_cliente() override;

private:
    std::shared_ptr<google::ServicioGoogleDrive> servicio_;
    std::mutex mutex_; // guards credenciales_
    std::unique_ptr<oauth::CredencialesGoogle> credenciales_;
};

} // namespace tarvelin
