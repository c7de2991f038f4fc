// Renders the SVG icons of assets/icons into the PNG images the program compiles in
// (src/ui/iconos/generados), laid out as tiras_iconos.h says. A host tool: it needs QtSvg, which
// the program itself does without, so a build without QtSvg (the Windows one) uses the committed
// images as they are.
//
//   generar_iconos_png <assets/icons folder> <output folder>
#include "ui/iconos/tiras_iconos.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <memory>

namespace tiras = tarvelin::ui::tiras;

namespace {

QString texto(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// One size as the window used to draw the SVG itself: into a transparent square, antialiased.
QImage renderizar(QSvgRenderer& svg, int lado) {
    QImage imagen(lado, lado, QImage::Format_ARGB32_Premultiplied);
    imagen.fill(Qt::transparent);
    QPainter pintor(&imagen);
    pintor.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    svg.render(&pintor, QRectF(0, 0, lado, lado));
    return imagen;
}

bool guardar(const QImage& imagen, const QString& ruta) {
    if (!imagen.save(ruta, "PNG")) {
        std::fprintf(stderr, "No se pudo escribir %s\n", qPrintable(ruta));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication aplicacion(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "Uso: generar_iconos_png <carpeta de SVG> <carpeta de salida>\n");
        return 2;
    }
    const QString origen = QString::fromLocal8Bit(argv[1]);
    const QString destino = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(destino)) {
        std::fprintf(stderr, "No se pudo crear %s\n", qPrintable(destino));
        return 1;
    }
    auto abrir = [&](std::string_view nombre) {
        auto svg = std::make_unique<QSvgRenderer>(origen + '/' + texto(nombre) + ".svg");
        if (!svg->isValid()) {
            std::fprintf(stderr, "SVG no valido: %s\n", qPrintable(texto(nombre)));
            svg.reset();
        }
        return svg;
    };

    int escritas = 0;
    for (const tiras::Tira& tira : tiras::TIRAS) {
        const auto svg = abrir(tira.nombre);
        if (!svg) {
            return 1;
        }
        const auto lados = tiras::lados(tira);
        QImage imagen(tiras::ancho(lados), tiras::alto(lados), QImage::Format_ARGB32_Premultiplied);
        imagen.fill(Qt::transparent);
        {
            // Each size is rendered on its own and copied in, so its pixels are exactly those of
            // a square of that size.
            QPainter pintor(&imagen);
            pintor.setCompositionMode(QPainter::CompositionMode_Source);
            for (const int lado : lados) {
                pintor.drawImage(tiras::desplazamiento(lados, lado), 0, renderizar(*svg, lado));
            }
        }
        if (!guardar(imagen, destino + '/' + texto(tira.nombre) + ".png")) {
            return 1;
        }
        ++escritas;
    }
    for (const tiras::Suelta& suelta : tiras::SUELTAS) {
        const auto svg = abrir(suelta.nombre);
        if (!svg) {
            return 1;
        }
        const QString base = destino + '/' + texto(suelta.salida);
        if (!guardar(renderizar(*svg, suelta.lado), base + ".png") ||
            !guardar(renderizar(*svg, 2 * suelta.lado), base + "@2x.png")) {
            return 1;
        }
        escritas += 2;
    }
    std::printf("%d imagenes en %s\n", escritas, qPrintable(destino));
    return 0;
}
