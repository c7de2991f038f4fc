#include "ui/actualizacion/integracion_escritorio.h"

#include "core/actualizador/hilo_verificador_actualizaciones.h"
#include "core/actualizador/version.h"
#include "plataforma/escritorio.h"
#include "plataforma/ventana.h"
#include "ui/actualizacion/dialogo_actualizacion.h"
#include "ui/estilo/tema.h"
#include "ui/iconos/iconos.h"
#include "ui/ventana/ventana_principal.h"
#include "utils/rutas_utf8.h"

#include <QPixmap>
#include <QString>

namespace tarvelin::ui {

namespace fs = std::filesystem;

IntegracionEscritorio::IntegracionEscritorio(VentanaPrincipal& ventana, fs::path ruta_datos)
    : QObject(nullptr), ventana_(ventana), ruta_datos_(std::move(ruta_datos)) {
    marcas_.setMaxThreadCount(1);
    ventana_.establecer_abridor_actualizacion([this](const Json& datos) {
        DialogoActualizacion::Opciones opciones;
        opciones.instalador_disponible = plataforma::instalador_disponible();
        DialogoActualizacion dialogo(datos, &ventana_, std::move(opciones));
        dialogo.exec();
    });
}

IntegracionEscritorio::~IntegracionEscritorio() {
    timer_ota_.stop();
    if (hilo_actualizador_) {
        hilo_actualizador_->cancelar();
        hilo_actualizador_->wait();
    }
    // Marks already asked for are still written (a removal left undone would keep the mark).
    marcas_.waitForDone();
}

void IntegracionEscritorio::arrancar() {
    plataforma::registrar_menu_contextual(true);
    if (actualizador::url_manifiesto().empty()) {
        return;
    }
    QTimer::singleShot(PRIMERA_COMPROBACION_MS, this,
                       &IntegracionEscritorio::verificar_actualizaciones_segundo_plano);
    timer_ota_.setInterval(INTERVALO_COMPROBACION_MS);
    connect(&timer_ota_, &QTimer::timeout, this,
            &IntegracionEscritorio::verificar_actualizaciones_segundo_plano);
    timer_ota_.start();
}

void IntegracionEscritorio::verificar_actualizaciones_segundo_plano() {
    if (actualizador::url_manifiesto().empty() || hilo_actualizador_) {
        return;
    }
    auto* hilo = new actualizador::HiloVerificadorActualizaciones(this);
    connect(hilo, &actualizador::HiloVerificadorActualizaciones::actualizacion_disponible,
            &ventana_, &VentanaPrincipal::_al_detectar_actualizacion);
    connect(hilo, &QThread::finished, hilo, &QObject::deleteLater);
    hilo_actualizador_ = hilo;
    hilo->start();
}

fs::path IntegracionEscritorio::archivo_icono() {
    const char* formato = plataforma::formato_icono_carpeta();
    const fs::path ruta = ruta_datos_ / ruta_qt(QStringLiteral("icono_carpeta.") +
                                                QString::fromLatin1(formato).toLower());
    std::error_code ec;
    if (!fs::exists(ruta, ec)) {
        const QPixmap imagen =
            Iconos::cloud(256, color_token("azul_accion"), true).pixmap(256, 256);
        imagen.save(texto_qt(ruta), formato);
    }
    return ruta;
}

void IntegracionEscritorio::aplicar_icono_carpeta(const std::string& carpeta) {
    // The icon is drawn here: pixmaps belong to the window's thread.
    marcas_.start([carpeta = ruta_utf8(carpeta), icono = archivo_icono()] {
        try {
            plataforma::aplicar_icono_carpeta(carpeta, icono);
        } catch (...) {
        }
    });
}

void IntegracionEscritorio::reparar_icono_carpeta(const std::string& carpeta) {
    marcas_.start([carpeta = ruta_utf8(carpeta)] {
        try {
            plataforma::reparar_icono_carpeta(carpeta);
        } catch (...) {
        }
    });
}

void IntegracionEscritorio::configurar_inicio_windows(bool activar) {
    plataforma::configurar_inicio_windows(activar);
}

} // namespace tarvelin::ui
