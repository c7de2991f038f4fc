// The operating system's light or dark choice, and the user's theme preference resolved against
// it. Qt Core only: the window asks, the answer arrives as a signal.
#pragma once

#include <QObject>
#include <QString>

class QProcess;
class QTimer;

namespace tarvelin {

// "oscuro" and "claro" are kept as they are; anything else (normally "sistema") follows the
// system: "oscuro" when `sistema_oscuro`, else "claro". The comparison is exact.
QString obtener_tema_efectivo(const QString& preferencia, bool sistema_oscuro);

// The same question as SondaTemaSistema, answered before returning: at most two commands of one
// second each. For start-up only, where the window must know its theme before it is built.
bool detectar_modo_oscuro_sistema();

// Asks the system whether applications should be dark without ever blocking the caller's
// thread. On Windows the answer is the registry value, read at once; elsewhere the desktop is
// asked with `gsettings get org.gnome.desktop.interface color-scheme` and, unless that says
// "prefer-dark", with `... gtk-theme` (dark when the theme's name contains "dark"). Each command
// gets one second; a command that is missing, hangs or fails counts as "not dark". Nothing is
// logged: the window polls every few seconds.
class SondaTemaSistema : public QObject {
    Q_OBJECT
public:
    explicit SondaTemaSistema(QObject* parent = nullptr);
    ~SondaTemaSistema() override;

    // Starts one query; `resultado` follows from the event loop, never inside this call. A call
    // while a query is running is ignored (that query's answer serves both).
    void consultar();
    bool consultando() const { return consultando_; }

signals:
    void resultado(bool oscuro);

private:
    enum class Paso { EsquemaColor, TemaGtk };

    void lanzar(Paso paso);
    void al_terminar_proceso(int codigo_salida, bool salida_normal);
    void abandonar_proceso();
    void concluir(bool oscuro);

    bool consultando_ = false;
    Paso paso_ = Paso::EsquemaColor;
    QProcess* proceso_ = nullptr;
    QTimer* limite_ = nullptr;
};

} // namespace tarvelin
