// Every icon of the catalogue as the window gets it (each strip at each of its sizes, tinted and
// in its own colours, at density 1 and 2, plus the style sheet marks and the tray icon), written to
// a folder, or compared pixel by pixel with a folder written by another build. Run on Linux and
// under Wine, it shows that both systems draw the same icons.
//   volcar_iconos CARPETA              writes CARPETA/*.png
//   volcar_iconos CARPETA --comparar   compares with CARPETA/*.png; exit 1 on any difference
#include "ui/iconos/iconos.h"
#include "ui/iconos/tiras_iconos.h"

#include <QApplication>
#include <QDir>
#include <QImage>

#include <cstdio>
#include <cstring>
#include <functional>

namespace tiras = tarvelin::ui::tiras;
using tarvelin::ui::Iconos;

namespace {

QString texto(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Each image under its file name.
void cada_imagen(const std::function<void(const QString&, const QImage&)>& hacer) {
    for (const tiras::Tira& tira : tiras::TIRAS) {
        const QString nombre = texto(tira.nombre);
        for (const int lado : tiras::lados(tira)) {
            for (const QString& tinte : {QString(), QStringLiteral("#10b981")}) {
                const auto icono = Iconos::desde_tira(nombre, lado, tinte);
                for (const qreal densidad : {1.0, 2.0}) {
                    const QString archivo = QStringLiteral("%1_%2_%3_%4x.png")
                                                .arg(nombre)
                                                .arg(lado)
                                                .arg(tinte.isEmpty() ? "propio" : "tenido")
                                                .arg(int(densidad));
                    hacer(archivo,
                          icono ? icono->pixmap(QSize(lado, lado), densidad).toImage() : QImage());
                }
            }
        }
    }
    for (const tiras::Suelta& suelta : tiras::SUELTAS) {
        for (const char* variante : {"", "@2x"}) {
            const QString archivo = texto(suelta.salida) + variante + ".png";
            hacer("estilo_" + archivo, QImage(":/iconos/" + archivo));
        }
    }
    const QIcon bandeja = Iconos::tray_icon();
    for (const QSize& tamano : bandeja.availableSizes()) {
        hacer(QStringLiteral("bandeja_%1.png").arg(tamano.width()),
              bandeja.pixmap(tamano, 1.0).toImage());
    }
}

QImage normalizada(const QImage& imagen) {
    return imagen.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

int main(int argc, char** argv) {
    QApplication aplicacion(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "Uso: volcar_iconos CARPETA [--comparar]\n");
        return 2;
    }
    const QDir carpeta(QString::fromLocal8Bit(argv[1]));
    const bool comparar = argc > 2 && std::strcmp(argv[2], "--comparar") == 0;
    if (!comparar && !QDir().mkpath(carpeta.path())) {
        return 1;
    }
    int total = 0;
    int distintas = 0;
    cada_imagen([&](const QString& archivo, const QImage& imagen) {
        ++total;
        if (!comparar) {
            if (imagen.isNull() || !imagen.save(carpeta.filePath(archivo))) {
                std::printf("sin imagen: %s\n", qPrintable(archivo));
                ++distintas;
            }
            return;
        }
        const QImage otra(carpeta.filePath(archivo));
        if (imagen.isNull() || otra.isNull() || normalizada(imagen) != normalizada(otra)) {
            std::printf("distinta: %s\n", qPrintable(archivo));
            ++distintas;
        }
    });
    std::printf("%d imagenes, %d %s\n", total, distintas,
                comparar ? "distintas" : "que no se pudieron escribir");
    return distintas == 0 ? 0 : 1;
}
