// Answers the message boxes a widget opens with exec(), as a user would, and records what they
// said: each box that becomes the active modal widget gets the next queued answer (or its
// default when none is queued).
#pragma once

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <deque>
#include <string>
#include <vector>

namespace tarvelin::prueba {

struct CajaVista {
    std::string titulo;
    std::string texto;
};

class RespuestasModales {
public:
    RespuestasModales() {
        QObject::connect(&temporizador_, &QTimer::timeout, [this] { atender(); });
        temporizador_.start(20);
    }
    // Yes, No, Ok...: the button pressed in the next box.
    void encolar(QMessageBox::StandardButton boton) { respuestas_.push_back(boton); }
    const std::vector<CajaVista>& vistas() const { return vistas_; }
    bool vio(const std::string& titulo) const {
        for (const auto& v : vistas_) {
            if (v.titulo == titulo) {
                return true;
            }
        }
        return false;
    }

private:
    void atender() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->property("atendida").toBool()) {
            return;
        }
        auto* caja = qobject_cast<QMessageBox*>(modal);
        auto* dialogo = qobject_cast<QDialog*>(modal);
        // The window's own message dialog (one button): accepted and recorded by its title.
        if (!caja && dialogo && modal->objectName() != QStringLiteral("DialogoGestionCuentas") &&
            modal->objectName() != QStringLiteral("DialogoConfiguracionWebDAV")) {
            modal->setProperty("atendida", true);
            vistas_.push_back({modal->windowTitle().toStdString(), {}});
            QTimer::singleShot(0, dialogo, &QDialog::accept);
            return;
        }
        if (!caja) {
            return;
        }
        caja->setProperty("atendida", true);
        vistas_.push_back({caja->windowTitle().toStdString(), caja->text().toStdString()});
        QAbstractButton* boton = nullptr;
        if (!respuestas_.empty()) {
            boton = caja->button(respuestas_.front());
            respuestas_.pop_front();
        }
        if (!boton) {
            boton = caja->defaultButton() ? static_cast<QAbstractButton*>(caja->defaultButton())
                                          : caja->buttons().value(0);
        }
        QTimer::singleShot(0, boton, &QAbstractButton::click);
    }

    QTimer temporizador_;
    std::deque<QMessageBox::StandardButton> respuestas_;
    std::vector<CajaVista> vistas_;
};

} // namespace tarvelin::prueba
