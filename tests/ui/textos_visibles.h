// Collects the texts a user can read in a widget tree (labels, buttons, group boxes, combo items,
// placeholders, tab titles, table headers and cells, menus, tooltips, window titles, and what a
// screen reader says each widget is) and tells
// which of them the English catalogue does not hold, so a screen that still shows Spanish in
// English shows up by its text.
#pragma once

#include "utils/i18n.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextDocumentFragment>

#include <set>
#include <string>
#include <vector>

namespace tarvelin::prueba {

struct TextoVisible {
    QString texto;
    QString donde; // class and object name of the widget that shows it
};

// Leading and trailing decoration (blanks, bullets, arrows, emoji, brackets, quotes, an ellipsis)
// is not language.
inline QString sin_adornos(QString texto) {
    texto.remove(QLatin1Char('&'));
    const auto adorno = [](QChar c) {
        return c.isSpace() || c.isSymbol() || c.isSurrogate() || c == u'•' || c == u'·' ||
               c == u'.' || c == u'[' || c == u']' || c == u'«' || c == u'»' ||
               c.category() == QChar::Other_Format || c.category() == QChar::Mark_NonSpacing;
    };
    qsizetype inicio = 0;
    qsizetype fin = texto.size();
    while (inicio < fin && adorno(texto[inicio])) {
        ++inicio;
    }
    while (fin > inicio && adorno(texto[fin - 1])) {
        --fin;
    }
    return texto.mid(inicio, fin - inicio);
}

inline QString texto_plano(const QString& texto) {
    return Qt::mightBeRichText(texto) ? QTextDocumentFragment::fromHtml(texto).toPlainText()
                                      : texto;
}

inline bool oculto_bajo(const QWidget* w, const QWidget* raiz) {
    for (const QWidget* p = w; p && p != raiz; p = p->parentWidget()) {
        if (p->isHidden()) {
            return true;
        }
    }
    return false;
}

inline void recoger_menu(const QMenu* menu, std::vector<TextoVisible>& r) {
    if (!menu) {
        return;
    }
    r.push_back({menu->title(), QStringLiteral("QMenu")});
    for (QAction* a : menu->actions()) {
        if (!a->isVisible() || a->isSeparator()) {
            continue;
        }
        r.push_back({a->text(), QStringLiteral("QAction ") + menu->objectName()});
        recoger_menu(a->menu(), r);
    }
}

inline void recoger_vista(const QAbstractItemView* vista, const QString& donde,
                          std::vector<TextoVisible>& r) {
    const QAbstractItemModel* m = vista->model();
    if (!m) {
        return;
    }
    for (int c = 0; c < m->columnCount(); ++c) {
        r.push_back(
            {m->headerData(c, Qt::Horizontal).toString(), donde + QStringLiteral(" header")});
    }
    const int filas = std::min(m->rowCount(), 200);
    for (int f = 0; f < filas; ++f) {
        for (int c = 0; c < m->columnCount(); ++c) {
            const QModelIndex i = m->index(f, c);
            r.push_back({m->data(i, Qt::DisplayRole).toString(), donde + QStringLiteral(" cell")});
            r.push_back({m->data(i, Qt::ToolTipRole).toString(), donde + QStringLiteral(" tip")});
        }
    }
}

// Every text shown by `raiz` and the widgets under it that are not hidden.
inline std::vector<TextoVisible> textos_visibles(QWidget* raiz) {
    std::vector<TextoVisible> r;
    QList<QWidget*> widgets = raiz->findChildren<QWidget*>();
    widgets.prepend(raiz);
    for (QWidget* w : widgets) {
        if (oculto_bajo(w, raiz) || qobject_cast<QMenu*>(w)) {
            continue;
        }
        const QString donde =
            QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName();
        if (w->isWindow()) {
            r.push_back({w->windowTitle(), donde + QStringLiteral(" title")});
        }
        r.push_back({texto_plano(w->toolTip()), donde + QStringLiteral(" tooltip")});
        // What a screen reader says the widget is, as it asks at this moment.
        r.push_back({w->accessibleName(), donde + QStringLiteral(" accessible name")});
        if (auto* accesible = QAccessible::queryAccessibleInterface(w)) {
            r.push_back({accesible->text(QAccessible::Description),
                         donde + QStringLiteral(" accessible description")});
        }
        if (auto* l = qobject_cast<QLabel*>(w)) {
            r.push_back({texto_plano(l->text()), donde});
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            r.push_back({b->text(), donde});
            if (auto* pb = qobject_cast<QPushButton*>(w)) {
                recoger_menu(pb->menu(), r);
            }
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            r.push_back({g->title(), donde});
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < c->count(); ++i) {
                r.push_back({c->itemText(i), donde});
            }
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            r.push_back({e->placeholderText(), donde + QStringLiteral(" placeholder")});
        } else if (auto* t = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < t->count(); ++i) {
                r.push_back({t->tabText(i), donde});
                r.push_back({t->tabToolTip(i), donde});
            }
        } else if (auto* v = qobject_cast<QAbstractItemView*>(w);
                   v && !qobject_cast<QHeaderView*>(w) && !qobject_cast<QComboBox*>(w->parent())) {
            recoger_vista(v, donde, r);
        }
    }
    return r;
}

// Whether `texto` is one text of the English catalogue, its placeholders filled with values that
// are themselves known (names, numbers, paths, other catalogue texts).
class CatalogoIngles {
public:
    CatalogoIngles() {
        for (const auto clave : claves_catalogo("en")) {
            const QString texto = sin_adornos(texto_plano(*texto_catalogo("en", clave)));
            exactos_.insert(texto);
            exactos_.insert(texto.toUpper()); // card titles show their text in capitals
            if (texto.contains(u'{')) {
                QString patron = QRegularExpression::escape(texto);
                patron.replace(QRegularExpression(QStringLiteral(R"(\\\{[a-z_0-9]+\\\})")),
                               QStringLiteral("(.+?)"));
                patrones_.emplace_back(QRegularExpression::anchoredPattern(patron),
                                       QRegularExpression::DotMatchesEverythingOption);
            }
        }
    }
    // Names the clouds, the test or the platform give (accounts, files, folders, products).
    void aceptar(const QString& nombre) { ajenos_.insert(sin_adornos(nombre)); }

    bool contiene(const QString& bruto) const {
        const QString texto = sin_adornos(bruto);
        if (texto.isEmpty() || exactos_.count(texto) || ajenos_.count(texto)) {
            return true;
        }
        // Numbers, sizes, times, dates, percentages and multipliers carry no language.
        static const QRegularExpression cifras(QStringLiteral(
            R"(^x?[\d\s.,:%/()+\-–—v➜]*(B|KB|MB|GB|TB|B/s|KB/s|MB/s|GB/s|ms)?[\s()%]*$)"));
        if (cifras.match(texto).hasMatch()) {
            return true;
        }
        // File paths.
        static const QRegularExpression ruta(QStringLiteral(R"(^([A-Za-z]:)?[/\\][^\n]*$)"));
        if (ruta.match(texto).hasMatch()) {
            return true;
        }
        // A catalogue text with its placeholders filled, each value itself one of the above: a
        // Spanish reason inside an English sentence is still Spanish.
        for (const auto& p : patrones_) {
            const auto m = p.match(texto);
            bool valores_conocidos = m.hasMatch();
            for (int i = 1; valores_conocidos && i <= m.lastCapturedIndex(); ++i) {
                valores_conocidos = contiene(m.captured(i));
            }
            if (valores_conocidos) {
                return true;
            }
        }
        // A known text and a known aside: "Monitored Folders (2)", "Google Drive  (ana@x)".
        static const QRegularExpression aparte(QStringLiteral(R"(^(.+?)\s+\((.+)\)$)"));
        if (const auto m = aparte.match(texto); m.hasMatch()) {
            if (contiene(m.captured(1)) && contiene(m.captured(2))) {
                return true;
            }
        }
        // A known name and a version: "Tarvelin Enterprise v1.2.0".
        static const QRegularExpression version(QStringLiteral(R"(^(.+) v\d+(\.\d+)*$)"));
        if (const auto m = version.match(texto); m.hasMatch() && contiene(m.captured(1))) {
            return true;
        }
        // Known parts joined by a bullet or a path's separator: "New Folder • Google Drive",
        // "My Drive / Fotos".
        for (const QString& separador : {QStringLiteral(" • "), QStringLiteral(" / ")}) {
            if (!texto.contains(separador)) {
                continue;
            }
            const auto partes = texto.split(separador);
            if (std::all_of(partes.begin(), partes.end(),
                            [&](const QString& p) { return contiene(p); })) {
                return true;
            }
        }
        // A label: "Account:".
        if (texto.endsWith(u':') && texto.size() > 1 && contiene(texto.chopped(1))) {
            return true;
        }
        // A known label and its value: "Status: Schedule paused".
        if (const qsizetype dos_puntos = texto.indexOf(QStringLiteral(": ")); dos_puntos > 0) {
            if ((contiene(texto.left(dos_puntos)) || contiene(texto.left(dos_puntos + 1))) &&
                contiene(texto.mid(dos_puntos + 2))) {
                return true;
            }
        }
        // A multi-line text whose every line is known (a catalogue text and a cloud name).
        if (texto.contains(u'\n')) {
            const auto lineas = texto.split(u'\n');
            return std::all_of(lineas.begin(), lineas.end(),
                               [&](const QString& l) { return contiene(l); });
        }
        return false;
    }

    // The texts of `vistos` that are not English, one per line with where they were seen.
    std::string ajenos_al_catalogo(const std::vector<TextoVisible>& vistos) const {
        std::set<std::string> r;
        for (const auto& v : vistos) {
            if (!contiene(v.texto)) {
                r.insert("\"" + v.texto.toStdString() + "\"  (" + v.donde.toStdString() + ")");
            }
        }
        std::string salida;
        for (const auto& l : r) {
            salida += l + "\n";
        }
        return salida;
    }

private:
    std::set<QString> exactos_;
    std::set<QString> ajenos_;
    std::vector<QRegularExpression> patrones_;
};

} // namespace tarvelin::prueba
