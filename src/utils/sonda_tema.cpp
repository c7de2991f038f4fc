#include "utils/sonda_tema.h"

#include "plataforma/tema_sistema.h"

#include <QMetaObject>
#include <QProcess>
#include <QTimer>

#include <optional>

namespace tarvelin {

namespace {

constexpr int LIMITE_COMANDO_MS = 1000;

// The lower-cased output of `gsettings get org.gnome.desktop.interface <clave>`: empty when the
// command is missing or fails, none when it takes longer than its second (the question ends
// there, as in the probe).
std::optional<QString> leer_gsettings(const QString& clave) {
    QProcess proceso;
    proceso.start(QStringLiteral("gsettings"),
                  {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"), clave});
    if (!proceso.waitForStarted(LIMITE_COMANDO_MS)) {
        return QString();
    }
    if (!proceso.waitForFinished(LIMITE_COMANDO_MS)) {
        proceso.kill();
        proceso.waitForFinished(LIMITE_COMANDO_MS);
        return std::nullopt;
    }
    if (proceso.exitStatus() != QProcess::NormalExit || proceso.exitCode() != 0) {
        return QString();
    }
    return QString::fromUtf8(proceso.readAllStandardOutput()).toLower();
}

} // namespace

bool detectar_modo_oscuro_sistema() {
    if (const auto registro = plataforma::leer_modo_oscuro_registro()) {
        return *registro;
    }
    const auto esquema = leer_gsettings(QStringLiteral("color-scheme"));
    if (!esquema) {
        return false;
    }
    if (esquema->contains(QLatin1String("prefer-dark"))) {
        return true;
    }
    return leer_gsettings(QStringLiteral("gtk-theme"))
        .value_or(QString())
        .contains(QLatin1String("dark"));
}

QString obtener_tema_efectivo(const QString& preferencia, bool sistema_oscuro) {
    if (preferencia == QLatin1String("oscuro")) {
        return QStringLiteral("oscuro");
    }
    if (preferencia == QLatin1String("claro")) {
        return QStringLiteral("claro");
    }
    return sistema_oscuro ? QStringLiteral("oscuro") : QStringLiteral("claro");
}

SondaTemaSistema::SondaTemaSistema(QObject* parent) : QObject(parent) {
    limite_ = new QTimer(this);
    limite_->setSingleShot(true);
    limite_->setInterval(LIMITE_COMANDO_MS);
    connect(limite_, &QTimer::timeout, this, [this] {
        abandonar_proceso();
        concluir(false);
    });
}

SondaTemaSistema::~SondaTemaSistema() {
    abandonar_proceso();
}

void SondaTemaSistema::consultar() {
    if (consultando_) {
        return;
    }
    consultando_ = true;
    if (const auto registro = plataforma::leer_modo_oscuro_registro()) {
        concluir(*registro);
        return;
    }
    lanzar(Paso::EsquemaColor);
}

void SondaTemaSistema::lanzar(Paso paso) {
    paso_ = paso;
    proceso_ = new QProcess(this);
    connect(proceso_, &QProcess::finished, this, [this](int codigo, QProcess::ExitStatus estado) {
        al_terminar_proceso(codigo, estado == QProcess::NormalExit);
    });
    connect(proceso_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A missing command never reaches `finished`; other errors are followed by it.
        if (error == QProcess::FailedToStart) {
            abandonar_proceso();
            concluir(false);
        }
    });
    const QString clave =
        paso == Paso::EsquemaColor ? QStringLiteral("color-scheme") : QStringLiteral("gtk-theme");
    limite_->start();
    proceso_->start(QStringLiteral("gsettings"),
                    {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"), clave});
}

void SondaTemaSistema::al_terminar_proceso(int codigo_salida, bool salida_normal) {
    limite_->stop();
    const QString salida = QString::fromUtf8(proceso_->readAllStandardOutput()).toLower();
    proceso_->deleteLater();
    proceso_ = nullptr;
    const bool valida = salida_normal && codigo_salida == 0;
    if (paso_ == Paso::EsquemaColor) {
        if (valida && salida.contains(QLatin1String("prefer-dark"))) {
            concluir(true);
            return;
        }
        // Desktops older than the colour-scheme key answer with an error here; their dark
        // choice is in the GTK theme's name.
        lanzar(Paso::TemaGtk);
        return;
    }
    concluir(valida && salida.contains(QLatin1String("dark")));
}

void SondaTemaSistema::abandonar_proceso() {
    limite_->stop();
    if (proceso_ == nullptr) {
        return;
    }
    QProcess* proceso = proceso_;
    proceso_ = nullptr;
    proceso->disconnect(this);
    if (proceso->state() != QProcess::NotRunning) {
        // Killed, not asked to stop: the answer is no longer wanted. The object goes once the
        // process has ended, so its destructor never waits on the GUI thread.
        connect(proceso, &QProcess::finished, proceso, &QObject::deleteLater);
        proceso->setParent(nullptr);
        proceso->kill();
    } else {
        proceso->deleteLater();
    }
}

void SondaTemaSistema::concluir(bool oscuro) {
    // Always from the event loop: a missing command fails inside QProcess::start, and the caller
    // of consultar() must not get the answer before that call returns.
    QMetaObject::invokeMethod(
        this,
        [this, oscuro] {
            consultando_ = false;
            emit resultado(oscuro);
        },
        Qt::QueuedConnection);
}

} // namespace tarvelin
