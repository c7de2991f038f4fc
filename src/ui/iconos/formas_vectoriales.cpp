/*
 * Holds a table from icon name to a function that builds its outline, and runs the matching
 * function on request. Coordinates are on a 24 by 24 grid with y growing downwards, and most
 * shapes are several separate subpaths made by polilinea and Qt's ellipse and rectangle calls. The
 * paths carry no colour or pen width; the caller chooses both when it strokes them.
 */
#include "ui/iconos/formas_vectoriales.h"

#include <QHash>
#include <QLineF>
#include <QRectF>
#include <QTransform>

#include <cmath>
#include <functional>
#include <numbers>

namespace tarvelin::ui {
namespace {

using Trazo = QPainterPath;

double radianes(double grados) {
    return grados * std::numbers::pi / 180.0;
}

// Starts a new subpath, so the lines never join what `p` already held, and leaves it open; closed
// figures call closeSubpath afterwards. `puntos` needs at least one point, because the first is
// read without a check.
void polilinea(Trazo& p, std::initializer_list<QPointF> puntos) {
    auto it = puntos.begin();
    p.moveTo(*it);
    for (++it; it != puntos.end(); ++it) {
        p.lineTo(*it);
    }
}

// An arc of `barrido` degrees on `circulo` from `inicio` (Qt angles: counter-clockwise from three
// o'clock), ended by a right-angle arrow head pointing the way the arc runs.
void arco_con_flecha(Trazo& p, const QRectF& circulo, double inicio, double barrido) {
    // Moves to the start of the arc without drawing; arcTo alone would first draw a line from the
    // current position.
    p.arcMoveTo(circulo, inicio);
    p.arcTo(circulo, inicio, barrido);
    const QPointF punta = p.currentPosition();
    // The arrow's tail vector is the tangent reversed. For the arc from 40 over 135 degrees, fin
    // is 175 degrees and the vector is about (0.09, -1.0), so the tail lies above the tip and the
    // arrow points down the left side.
    const double fin = radianes(inicio + barrido);
    // Screen y grows downwards, so the counter-clockwise tangent is (-sin, -cos).
    const QLineF atras(punta, punta + QPointF(std::sin(fin), std::cos(fin)) * 3.2);
    QLineF ala1 = atras;
    QLineF ala2 = atras;
    // setAngle keeps the start point and length and moves only the far end, so both wings stay 3.2
    // long and meet at the tip, 45 degrees to each side.
    ala1.setAngle(atras.angle() + 45);
    ala2.setAngle(atras.angle() - 45);
    polilinea(p, {ala1.p2(), punta, ala2.p2()});
}

// Three bumps over a flat base from 5.5 to 18.5 at y 17; the outline of their union.
Trazo nube() {
    Trazo izquierda, centro, derecha, base;
    izquierda.addEllipse(QPointF(5.5, 13.5), 3.5, 3.5);
    centro.addEllipse(QPointF(11.5, 10), 5.8, 5.8);
    derecha.addEllipse(QPointF(18.5, 13.5), 3.5, 3.5);
    base.addRect(QRectF(5.5, 13.5, 13, 3.5));
    // Uniting the pieces removes the arcs inside the cloud, which would show as crossing lines
    // when stroked. The side bumps reach down to 13.5 + 3.5 = 17 but the middle one only to 15.8;
    // the rectangle fills that gap and gives the flat base.
    return izquierda.united(centro).united(derecha).united(base).simplified();
}

const QHash<QString, std::function<Trazo()>>& disenos() {
    // Built once, on the first call. It stores functions instead of paths, so a shape is computed
    // only when it is asked for.
    static const QHash<QString, std::function<Trazo()>> tabla{
        {QStringLiteral("home"),
         [] {
             Trazo p;
             polilinea(p, {{3, 9.5},
                           {12, 3},
                           {21, 9.5},
                           {19, 9.5},
                           {19, 20},
                           {15, 20},
                           {15, 13},
                           {9, 13},
                           {9, 20},
                           {5, 20},
                           {5, 9.5}});
             // Draws the last eave, from (5, 9.5) back to (3, 9.5).
             p.closeSubpath();
             return p;
         }},
        {QStringLiteral("schedule"),
         [] {
             Trazo p;
             p.addEllipse(QRectF(3, 3, 18, 18));
             polilinea(p, {{12, 7}, {12, 12}, {16, 14}});
             return p;
         }},
        {QStringLiteral("sync"),
         [] {
             Trazo p;
             // The two arcs are half a turn apart. They end at 175 and 355 degrees, which leaves a
             // gap of 45 degrees before the start of the next one for the arrow heads.
             arco_con_flecha(p, QRectF(3, 3, 18, 18), 40, 135);
             arco_con_flecha(p, QRectF(3, 3, 18, 18), 220, 135);
             return p;
         }},
        {QStringLiteral("console"),
         [] {
             Trazo p;
             p.addRoundedRect(QRectF(2.5, 3.5, 19, 17), 2, 2);
             polilinea(p, {{7, 9.5}, {10, 12}, {7, 14.5}});
             polilinea(p, {{12.5, 15}, {17, 15}});
             return p;
         }},
        {QStringLiteral("settings"),
         [] {
             Trazo p;
             p.addEllipse(QPointF(12, 12), 3.5, 3.5);
             for (int i = 0; i < 8; ++i) {
                 Trazo diente;
                 // The tooth is centred on the origin so that the rotation below turns it about
                 // its own middle.
                 diente.addRoundedRect(QRectF(-1.3, -1.3, 2.6, 2.6), 0.6, 0.6);
                 const double angulo = i * 45.0;
                 // QTransform applies the last call first: the tooth is rotated, then moved out to
                 // radius 8.5. For i = 2 the angle is 90 and the centre is (12, 20.5), the bottom
                 // of the wheel. Teeth span radii 7.2 to 9.8, clear of the hub of radius 3.5.
                 const QTransform colocar = QTransform()
                                                .translate(12 + 8.5 * std::cos(radianes(angulo)),
                                                           12 + 8.5 * std::sin(radianes(angulo)))
                                                .rotate(angulo);
                 p.addPath(colocar.map(diente));
             }
             return p;
         }},
        {QStringLiteral("folder"),
         [] {
             Trazo p;
             polilinea(p, {{3, 5.5}, {9, 5.5}, {11, 7.5}, {21, 7.5}, {21, 18.5}, {3, 18.5}});
             p.closeSubpath();
             polilinea(p, {{3, 10}, {21, 10}});
             return p;
         }},
        {QStringLiteral("cloud"), [] { return nube(); }},
        {QStringLiteral("rocket"),
         [] {
             Trazo p = nube();
             // Added after the union, so the arrow stays a set of open lines; its shaft starts at
             // y 19 and crosses the cloud's base at 17.
             polilinea(p, {{12, 19}, {12, 10}});
             polilinea(p, {{9, 13}, {12, 10}, {15, 13}});
             return p;
         }},
        {QStringLiteral("pause"),
         [] {
             Trazo p;
             p.addRoundedRect(QRectF(6, 4, 3.5, 16), 1.2, 1.2);
             p.addRoundedRect(QRectF(14.5, 4, 3.5, 16), 1.2, 1.2);
             return p;
         }},
        {QStringLiteral("stop"),
         [] {
             Trazo p;
             p.addRoundedRect(QRectF(5, 5, 14, 14), 2.5, 2.5);
             return p;
         }},
        {QStringLiteral("trash"),
         [] {
             Trazo p;
             polilinea(p, {{4, 6.5}, {20, 6.5}});
             polilinea(p, {{9, 6.5}, {9, 4}, {15, 4}, {15, 6.5}});
             polilinea(p, {{6, 6.5}, {7, 20}, {17, 20}, {18, 6.5}});
             polilinea(p, {{10, 10}, {10, 16.5}});
             polilinea(p, {{14, 10}, {14, 16.5}});
             return p;
         }},
        {QStringLiteral("user"),
         [] {
             Trazo p;
             p.addEllipse(QRectF(8, 3, 8, 8));
             // This is the point at 180 degrees on the circle below (centre 12, 21, radius 8), so
             // arcTo adds no joining line. The negative sweep runs clockwise over the top to (20,
             // 21); a positive one would pass through y 29, outside the grid.
             p.moveTo(4, 21);
             p.arcTo(QRectF(4, 13, 16, 16), 180, -180);
             return p;
         }},
        {QStringLiteral("logout"),
         [] {
             Trazo p;
             polilinea(p, {{10, 4}, {5, 4}, {5, 20}, {10, 20}});
             polilinea(p, {{10, 12}, {20, 12}});
             polilinea(p, {{16, 8}, {20, 12}, {16, 16}});
             return p;
         }},
        {QStringLiteral("file"),
         [] {
             Trazo p;
             polilinea(p, {{14, 3}, {6, 3}, {6, 21}, {18, 21}, {18, 7}});
             // The closing line from (18, 7) to (14, 3) is the cut corner; the next polyline adds
             // the fold inside it.
             p.closeSubpath();
             polilinea(p, {{14, 3}, {14, 7}, {18, 7}});
             return p;
         }},
        {QStringLiteral("external_link"),
         [] {
             Trazo p;
             polilinea(p, {{11, 5}, {5, 5}, {5, 19}, {19, 19}, {19, 13}});
             polilinea(p, {{12, 12}, {20, 4}});
             polilinea(p, {{14, 4}, {20, 4}, {20, 10}});
             return p;
         }},
        {QStringLiteral("search"),
         [] {
             Trazo p;
             p.addEllipse(QRectF(3.5, 3.5, 13, 13));
             // From the rim at 45 degrees down to the handle's end.
             const double borde = 10 + 6.5 * std::numbers::sqrt2 / 2;
             // The circle has centre 10 and radius 6.5, so borde is about 10 + 4.6 = 14.6 and the
             // handle touches the rim without entering the lens.
             polilinea(p, {{borde, borde}, {20.5, 20.5}});
             return p;
         }},
        {QStringLiteral("arrow_up"),
         [] {
             Trazo p;
             polilinea(p, {{12, 20}, {12, 4}});
             polilinea(p, {{6, 10}, {12, 4}, {18, 10}});
             return p;
         }},
        {QStringLiteral("arrow_right"),
         [] {
             Trazo p;
             polilinea(p, {{9, 18}, {15, 12}, {9, 6}});
             return p;
         }},
        {QStringLiteral("info"),
         [] {
             Trazo p;
             p.addEllipse(QRectF(3, 3, 18, 18));
             polilinea(p, {{12, 11}, {12, 16.5}});
             // A tiny ring that the pen's width turns into a dot.
             p.addEllipse(QPointF(12, 7.75), 0.3, 0.3);
             return p;
         }},
        {QStringLiteral("check"),
         [] {
             Trazo p;
             polilinea(p, {{4, 12}, {9, 17}, {20, 6}});
             return p;
         }},
        {QStringLiteral("plus"),
         [] {
             Trazo p;
             polilinea(p, {{12, 5}, {12, 19}});
             polilinea(p, {{5, 12}, {19, 12}});
             return p;
         }},
        {QStringLiteral("onedrive"),
         [] {
             Trazo p;
             // Unlike nube(), these circles are not united, so their overlapping arcs remain
             // visible. The outer two touch the base line, as 14.5 + 3.5 = 18, and the line runs
             // exactly from their left edge at 4 to their right edge at 20.5.
             p.addEllipse(QPointF(7.5, 14.5), 3.5, 3.5);
             p.addEllipse(QPointF(12.5, 11), 5, 5);
             p.addEllipse(QPointF(17, 14.5), 3.5, 3.5);
             polilinea(p, {{4, 18}, {20.5, 18}});
             return p;
         }},
        {QStringLiteral("dropbox"),
         [] {
             Trazo p;
             polilinea(p, {{12, 3}, {18, 7.5}, {12, 12}, {6, 7.5}});
             p.closeSubpath();
             polilinea(p, {{6, 13}, {12, 17}, {18, 13}});
             polilinea(p, {{12, 17}, {12, 21}});
             return p;
         }},
        {QStringLiteral("webdav"),
         [] {
             Trazo p;
             p.addRoundedRect(QRectF(4, 4, 16, 6), 1.5, 1.5);
             p.addRoundedRect(QRectF(4, 14, 16, 6), 1.5, 1.5);
             // Joins the bottom edge of the upper box (4 + 6 = 10) to the top edge of the lower
             // one (14).
             polilinea(p, {{12, 10}, {12, 14}});
             return p;
         }},
    };
    return tabla;
}

} // namespace

QPainterPath trazado_forma(const QString& tipo) {
    const auto& tabla = disenos();
    if (const auto it = tabla.find(tipo); it != tabla.end()) {
        // The first pair of parentheses fetches the stored function and the second runs it, so
        // each call returns a newly built path.
        return it.value()();
    }
    Trazo circulo;
    circulo.addEllipse(QRectF(4, 4, 16, 16));
    return circulo;
}

} // namespace tarvelin::ui
