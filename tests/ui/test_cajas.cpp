// The message and question boxes as a user sees them, opened from each dialog and from the
// window in both themes and both languages: the text is readable against the box's own
// background (measured on the rendered pixels), and the buttons speak the window's language.
#include "prueba_ventana.h"

#include "ui/components/dialogo_selector_carpeta_drive.h"
#include "ui/components/dialogo_selector_nube_destino.h"
#include "ui/cuentas/dialogo_configuracion_webdav.h"
#include "ui/cuentas/dialogo_gestion_cuentas.h"
#include "ui/estilo/tema.h"
#include "ui/tabs/tab_explorador_drive.h"

#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <map>

namespace tarvelin::prueba {
namespace {

// Relative luminance as WCAG defines it: each channel is made linear, then weighted by how bright
// the eye sees it. Black gives 0 and white gives 1.
double luminancia(QRgb c) {
    const auto canal = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * canal(qRed(c)) + 0.7152 * canal(qGreen(c)) + 0.0722 * canal(qBlue(c));
}

// The order of the colours does not matter, because the lighter one is always divided by the
// darker. Equal colours give 1, and black on white gives 1.05 / 0.05 = 21, the maximum.
double contraste(QRgb a, QRgb b) {
    const double la = luminancia(a);
    const double lb = luminancia(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the drawn text against its background in `zona`: the background is the
// commonest colour there, the text the pixel that stands out most from it.
double contraste_del_texto(const QImage& zona) {
    std::map<QRgb, int> cuenta;
    for (int y = 0; y < zona.height(); ++y) {
        for (int x = 0; x < zona.width(); ++x) {
            // Alpha is forced to opaque so that pixels differing only in transparency count as one
            // colour.
            ++cuenta[zona.pixel(x, y) | 0xff000000u];
        }
    }
    QRgb fondo = 0;
    int maximo = -1;
    for (const auto& [color, n] : cuenta) {
        if (n > maximo) {
            maximo = n;
            fondo = color;
        }
    }
    // Taking the maximum keeps the paler, smoothed edges of the letters from lowering the result.
    // An empty area, or one of a single colour, stays at 1.0, which is no contrast at all.
    double mejor = 1.0;
    for (const auto& [color, n] : cuenta) {
        mejor = std::max(mejor, contraste(color, fondo));
    }
    return mejor;
}

// `contraste` stays at 0 when the box has no text label, so the test's minimum rejects it.
// `botones` is kept sorted, so the order in which a platform lays out its buttons does not matter.
struct CajaMedida {
    QString titulo;
    double contraste = 0;
    QStringList botones;
};

// Measures each box that becomes the active modal widget, then answers it with No (or its only
// button).
class MedidorCajas {
public:
    // A modal box holds up the code that opened it until someone answers. The timer keeps firing
    // in the box's own event loop, and that is what lets the test go on.
    MedidorCajas() {
        QObject::connect(&temporizador_, &QTimer::timeout, [this] { atender(); });
        temporizador_.start(20);
    }
    std::vector<CajaMedida> medidas;

private:
    void atender() {
        auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The click is only queued below, so the timer may find the same box again before it
        // closes. The property makes sure it is measured and answered once.
        if (!caja || caja->property("medida").toBool()) {
            return;
        }
        caja->setProperty("medida", true);
        CajaMedida m;
        m.titulo = caja->windowTitle();
        const QImage imagen = caja->grab().toImage();
        auto* etiqueta = caja->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (etiqueta) {
            // The label's geometry is in logical pixels and the grabbed image in device pixels. At
            // a ratio of 2, a 100x30 label at (10, 20) is cut out as 200x60 at (20, 40).
            const QRect zona(etiqueta->mapTo(caja, QPoint(0, 0)), etiqueta->size());
            const qreal escala = imagen.devicePixelRatio();
            m.contraste = contraste_del_texto(
                imagen.copy(QRect(zona.topLeft() * escala, zona.size() * escala)));
        }
        for (QAbstractButton* b : caja->buttons()) {
            m.botones.push_back(b->text());
        }
        m.botones.sort();
        medidas.push_back(m);
        // Answering No keeps the question boxes from carrying out their action. A box without a No
        // button gives null here, and its first button is used instead.
        QAbstractButton* responder = caja->button(QMessageBox::No);
        if (!responder) {
            responder = caja->buttons().value(0);
        }
        // Queued so that the box closes after this handler has returned, not in the middle of it.
        QTimer::singleShot(0, responder, &QAbstractButton::click);
    }

    QTimer temporizador_;
};

class Cajas : public PruebaVentana {};

TEST_F(Cajas, LegiblesYEnElIdiomaDeLaVentanaDesdeCadaDialogo) {
    crear();
    onedrive->autenticado = true;
    // The flag changed after crear() had refreshed the accounts, so they are refreshed again.
    ventana->nucleo().actualizar_interfaz_estado_cuenta();
    // The expected labels are written in sorted order, to match the sorted list in CajaMedida.
    struct Idioma {
        const char* codigo;
        QStringList pregunta;
        QStringList aviso;
    };
    const std::vector<Idioma> idiomas = {
        {"es", {QStringLiteral("No"), QStringLiteral("Sí")}, {QStringLiteral("Aceptar")}},
        {"en", {QStringLiteral("No"), QStringLiteral("Yes")}, {QStringLiteral("OK")}},
    };
    for (const char* tema : {"claro", "oscuro"}) {
        for (const auto& idioma : idiomas) {
            establecer_idioma_global(idioma.codigo);
            ventana->aplicar_tema_interfaz(QString::fromLatin1(tema));
            const std::string caso = std::string(tema) + "/" + idioma.codigo;
            // A new one for each theme and language, so `medidas` starts empty and its indexes
            // line up with `aperturas`. It has to exist before the first box opens, because
            // nothing else here answers the boxes.
            MedidorCajas medidor;
            struct Apertura {
                QString titulo;
                bool pregunta;
            };
            // Entries must follow the order in which the boxes open, since the two lists are
            // compared by position. A new box needs its entry right after the call that opens it.
            std::vector<Apertura> aperturas;

            ui::DialogoGestionCuentas cuentas(ventana->nucleo(), ventana.get());
            cuentas.desvincular_proveedor("onedrive");
            aperturas.push_back(
                {_t("cuentas_desvincular_nube", {{"nube", QStringLiteral("Microsoft OneDrive")}}),
                 true});
            ui::DialogoConfiguracionWebDAV webdav_form(gestor, &cuentas);
            webdav_form.probar_y_guardar(); // empty fields
            aperturas.push_back({_t("webdav_campos_requeridos"), false});
            ui::DialogoSelectorCarpetaDrive carpeta(gestor, QStringLiteral("x"));
            carpeta.avisar(QStringLiteral("Aviso carpeta"), QStringLiteral("texto"));
            aperturas.push_back({QStringLiteral("Aviso carpeta"), false});
            carpeta.preguntar(QStringLiteral("Pregunta carpeta"), QStringLiteral("texto"));
            aperturas.push_back({QStringLiteral("Pregunta carpeta"), true});
            ui::DialogoSelectorNubeDestino destino(gestor, gestor.listar_proveedores_disponibles());
            destino.avisar(QStringLiteral("Aviso destino"), QStringLiteral("texto"));
            aperturas.push_back({QStringLiteral("Aviso destino"), false});
            ventana->explorador()->avisar(QStringLiteral("Aviso explorador"),
                                          QStringLiteral("texto"));
            aperturas.push_back({QStringLiteral("Aviso explorador"), false});
            ventana->show();
            ventana->confirmar("Pregunta ventana", "texto");
            aperturas.push_back({QStringLiteral("Pregunta ventana"), true});
            ventana->hide();

            // This has to stop the test on a mismatch, because the loop below indexes `medidas` by
            // the positions of `aperturas`.
            ASSERT_EQ(medidor.medidas.size(), aperturas.size()) << caso;
            for (std::size_t i = 0; i < aperturas.size(); ++i) {
                const CajaMedida& m = medidor.medidas[i];
                EXPECT_EQ(m.titulo, aperturas[i].titulo) << caso;
                // 4.5 is the WCAG AA minimum for text of normal size.
                EXPECT_GE(m.contraste, 4.5) << caso << " " << m.titulo.toStdString();
                EXPECT_EQ(m.botones, aperturas[i].pregunta ? idioma.pregunta : idioma.aviso)
                    << caso << " " << m.titulo.toStdString() << ": "
                    << m.botones.join(',').toStdString();
            }
            // The No answers left OneDrive connected.
            EXPECT_TRUE(onedrive->autenticado);
        }
    }
}

} // namespace
} // namespace tarvelin::prueba
