#include "ui/iconos/icono_doble_densidad.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>

#include <cmath>

namespace tarvelin::ui {
namespace {

class MotorDobleDensidad : public QIconEngine {
public:
    MotorDobleDensidad(const QPixmap& sencillo, const QPixmap& doble)
        : sencillo_(sencillo), doble_(doble) {}

    QIconEngine* clone() const override { return new MotorDobleDensidad(*this); }
    QString key() const override { return QStringLiteral("tarvelin_doble_densidad"); }
    bool isNull() override { return sencillo_.isNull(); }

    // Like a single image: its own size, made smaller to fit, never larger.
    QSize actualSize(const QSize& tamano, QIcon::Mode, QIcon::State) override {
        QSize propio = sencillo_.size();
        if (propio.width() > tamano.width() || propio.height() > tamano.height()) {
            propio.scale(tamano, Qt::KeepAspectRatio);
        }
        return propio;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {sencillo_.size()}; }

    QPixmap pixmap(const QSize& tamano, QIcon::Mode modo, QIcon::State estado) override {
        return scaledPixmap(tamano, modo, estado, 1.0);
    }

    // `tamano` is in device pixels. At a density above 1 the image keeps the size it has at
    // density 1 (never more than asked), drawn from the double image and centred in a canvas of
    // the size asked for, because QIcon gives the result a density of result size over size asked.
    QPixmap scaledPixmap(const QSize& tamano, QIcon::Mode modo, QIcon::State,
                         qreal escala) override {
        QPixmap resultado;
        if (escala <= 1.0 || doble_.isNull()) {
            resultado = a_medida(sencillo_, actualSize(tamano, {}, {}));
        } else {
            const QSize pedido(qRound(tamano.width() / escala), qRound(tamano.height() / escala));
            const QSize propio = actualSize(pedido, {}, {});
            const QSize dispositivo(qRound(propio.width() * escala),
                                    qRound(propio.height() * escala));
            resultado = a_medida(doble_, dispositivo);
            if (propio != pedido) {
                QPixmap lienzo(tamano);
                lienzo.fill(Qt::transparent);
                QPainter pintor(&lienzo);
                pintor.drawPixmap((tamano.width() - dispositivo.width()) / 2,
                                  (tamano.height() - dispositivo.height()) / 2, resultado);
                pintor.end();
                resultado = lienzo;
            }
        }
        return con_modo(resultado, modo);
    }

    void paint(QPainter* pintor, const QRect& rect, QIcon::Mode modo,
               QIcon::State estado) override {
        const qreal escala = pintor->device()->devicePixelRatio();
        pintor->drawPixmap(rect, scaledPixmap(rect.size() * escala, modo, estado, escala));
    }

private:
    static QPixmap a_medida(const QPixmap& imagen, const QSize& tamano) {
        if (imagen.size() == tamano || tamano.isEmpty()) {
            return imagen;
        }
        return imagen.scaled(tamano, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    // Disabled, active and selected looks come from the style, as for any other icon.
    static QPixmap con_modo(const QPixmap& imagen, QIcon::Mode modo) {
        if (modo == QIcon::Normal || qobject_cast<QApplication*>(qApp) == nullptr) {
            return imagen;
        }
        const QString clave = QStringLiteral("tarvelin_icono_%1_%2_%3")
                                  .arg(imagen.cacheKey())
                                  .arg(int(modo))
                                  .arg(QGuiApplication::palette().cacheKey());
        QPixmap generado;
        if (QPixmapCache::find(clave, &generado)) {
            return generado;
        }
        QStyleOption opcion;
        opcion.palette = QGuiApplication::palette();
        generado = QApplication::style()->generatedIconPixmap(modo, imagen, &opcion);
        if (generado.isNull()) {
            generado = imagen;
        }
        QPixmapCache::insert(clave, generado);
        return generado;
    }

    QPixmap sencillo_;
    QPixmap doble_;
};

} // namespace

QIcon icono_doble_densidad(const QPixmap& sencillo, const QPixmap& doble) {
    return QIcon(new MotorDobleDensidad(sencillo, doble));
}

} // namespace tarvelin::ui
