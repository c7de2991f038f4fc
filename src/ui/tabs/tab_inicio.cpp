/*
 * Shows the synchronised folders and files as cards, with buttons to add, remove, resynchronise,
 * pause and stop, and opens the connected clouds on the web. The tab does no synchronisation
 * itself: clicks and drops become calls on the core, and the core's lists come in through
 * actualizar_elementos_sincronizados, which keeps copies and has reconstruir build every card
 * again. The copied lists, the lock flag, the run state and the last known accounts together
 * decide what is enabled, so whatever changes one of them must also refresh the buttons that
 * depend on it. Cards carry only an index into the lists, which is valid just as long as the tab
 * and the core hold them in the same order. Dropped paths go through a queue that is worked off
 * one at a time after the drop event has returned.
 */
#include "ui/tabs/tab_inicio.h"

#include "core/aplicacion/nucleo_aplicacion.h"
#include "core/aplicacion/textos_motor.h"
#include "core/explorador/nombres_remotos.h"
#include "core/explorador/paginas_web.h"
#include "services/oauth/navegador.h"
#include "services/proveedores/gestor_proveedores.h"
#include "ui/components/presentacion_nube.h"
#include "ui/estilo/estilos.h"
#include "ui/estilo/tema.h"
#include "ui/estilo/widgets_base.h"
#include "ui/iconos/iconos.h"
#include "utils/formato.h"
#include "utils/i18n.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace tarvelin::ui {

namespace {

// Reads the bytes as UTF-8, so paths and names from the core must be in that encoding; toStdString
// makes the opposite trip with the same encoding.
QString q(const std::string& t) {
    return QString::fromStdString(t);
}

// The size is in points, not pixels, so it follows the screen's resolution. Where the family isn't
// installed, Qt picks a substitute and keeps size and weight.
QFont fuente(const char* familia, int puntos, QFont::Weight peso = QFont::Normal) {
    QFont f(QString::fromUtf8(familia), puntos);
    f.setWeight(peso);
    return f;
}

QString color_cuentas() {
    return color_token("acento_texto");
}

// Sets only what the tab's buttons share. Text, icon and style come later from the caller or from
// the refresh methods, which is why several buttons are created with an empty accessible name.
QPushButton* boton(const QString& nombre_objeto, const QString& accesible, int alto,
                   QWidget* padre) {
    auto* b = new QPushButton(padre);
    b->setObjectName(nombre_objeto);
    b->setAccessibleName(accesible);
    b->setFixedHeight(alto);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The declarations have no selector, so they apply straight to the label they are set on; the
// explicit background and border keep it from taking those of the card around it.
QString texto_etiqueta(const QString& color) {
    return QStringLiteral("color: %1; background: transparent; border: none;").arg(color);
}

} // namespace

// Creates the widgets that live as long as the tab; the cards are left to reconstruir, which the
// refresh calls at the end trigger. Qt's parent ownership frees everything, so there is nothing to
// delete by hand.
TabInicio::TabInicio(NucleoAplicacion& nucleo, PreguntasUsuario& interfaz, QWidget* padre)
    : Pestana(padre), nucleo_(nucleo), interfaz_(interfaz) {
    setObjectName(QStringLiteral("tab_inicio"));
    // Without this Qt would not deliver dragEnterEvent and dropEvent to the tab.
    setAcceptDrops(true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(36, 36, 36, 36);
    col->setSpacing(18);

    auto* fila_titulo = new QHBoxLayout();
    titulo_ = new QLabel(this);
    titulo_->setObjectName(QStringLiteral("lbl_titulo_inicio"));
    titulo_->setFont(fuente("Segoe UI Variable Display", 26, QFont::DemiBold));
    btn_ver_nube =
        boton(QStringLiteral("btn_ver_nube"), QStringLiteral("Ver en la Nube"), 34, this);
    connect(btn_ver_nube, &QPushButton::clicked, this, &TabInicio::abrir_ver_nube);
    fila_titulo->addWidget(titulo_);
    fila_titulo->addStretch(1);
    fila_titulo->addWidget(btn_ver_nube);
    col->addLayout(fila_titulo);

    descripcion_ = new QLabel(this);
    descripcion_->setFont(fuente("Segoe UI", 10));
    descripcion_->setWordWrap(true);
    col->addWidget(descripcion_);

    banner_conexion = new TarjetaConFranjaSuperior(QStringLiteral("BannerConexion"), this);
    auto* fila_banner = new QHBoxLayout(banner_conexion);
    fila_banner->setContentsMargins(18, 14, 18, 14);
    fila_banner->setSpacing(12);
    auto* icono_banner = new QLabel(banner_conexion);
    icono_banner->setPixmap(Iconos::cloud(20, color_token("azul_accion")).pixmap(20, 20));
    texto_banner_ = new QLabel(banner_conexion);
    texto_banner_->setWordWrap(true);
    btn_banner = boton(QStringLiteral("btn_banner_conectar"), QString(), 36, banner_conexion);
    btn_banner->setIcon(Iconos::cloud(14, color_token("sobre_acento")));
    connect(btn_banner, &QPushButton::clicked, this, [this] { nucleo_.mostrar_dialogo_cuentas(); });
    fila_banner->addWidget(icono_banner);
    fila_banner->addWidget(texto_banner_, 1);
    fila_banner->addWidget(btn_banner);
    // The banner starts hidden and from here on follows establecer_bloqueado alone, which shows it
    // exactly while the tab is locked.
    banner_conexion->hide();
    col->addWidget(banner_conexion);

    area_ = new QScrollArea(this);
    area_->setObjectName(QStringLiteral("area_elementos"));
    area_->setFrameShape(QFrame::NoFrame);
    // Lets the scroll area stretch the container to the width of the viewport; otherwise the
    // container would keep its own size and the cards would not follow the window.
    area_->setWidgetResizable(true);
    contenedor_lista = new QWidget(area_);
    contenedor_lista->setObjectName(QStringLiteral("contenedor_elementos"));
    col_lista_ = new QVBoxLayout(contenedor_lista);
    // The 10 pixels on the right keep the cards clear of the vertical scroll bar.
    col_lista_->setContentsMargins(0, 0, 10, 0);
    col_lista_->setSpacing(16);
    area_->setWidget(contenedor_lista);
    col->addWidget(area_, 1);

    auto* fila_botones = new QHBoxLayout();
    fila_botones->setSpacing(10);
    btn_add_carpeta = boton(QStringLiteral("btn_add_carpeta"), QString(), 38, this);
    btn_add_archivo = boton(QStringLiteral("btn_add_archivo"), QString(), 38, this);
    btn_cuentas = boton(QStringLiteral("btn_cuentas_nube"), QString(), 38, this);
    btn_pausar = boton(QStringLiteral("btn_pausar"), QString(), 38, this);
    btn_detener = boton(QStringLiteral("btn_detener"), QString(), 38, this);
    btn_sincronizar = boton(QStringLiteral("btn_sincronizar"), QString(), 38, this);
    btn_add_carpeta->setIcon(Iconos::folder_add(16, color_token("azul_accion")));
    btn_add_archivo->setIcon(Iconos::file(16, color_token("azul_accion")));
    btn_pausar->setIcon(Iconos::pause(16, color_token("naranja_pausa")));
    btn_detener->setIcon(Iconos::stop(16, color_token("rojo_suave")));
    btn_sincronizar->setIcon(Iconos::rocket(16, color_token("sobre_acento")));
    // There is nothing to pause or stop before a run; mostrar_estado_ejecucion turns both on when
    // a run can be controlled.
    btn_pausar->setEnabled(false);
    btn_detener->setEnabled(false);
    fila_botones->addWidget(btn_add_carpeta);
    fila_botones->addWidget(btn_add_archivo);
    fila_botones->addWidget(btn_cuentas);
    fila_botones->addStretch(1);
    fila_botones->addWidget(btn_pausar);
    fila_botones->addWidget(btn_detener);
    fila_botones->addWidget(btn_sincronizar);
    col->addLayout(fila_botones);

    connect(btn_add_carpeta, &QPushButton::clicked, this, &TabInicio::seleccionar_carpeta);
    connect(btn_add_archivo, &QPushButton::clicked, this, &TabInicio::seleccionar_archivo);
    connect(btn_cuentas, &QPushButton::clicked, this,
            [this] { nucleo_.mostrar_dialogo_cuentas(); });
    connect(btn_pausar, &QPushButton::clicked, this, [this] { nucleo_.pausar_reanudar(); });
    connect(btn_detener, &QPushButton::clicked, this, [this] { nucleo_.detener_sincronizacion(); });
    connect(btn_sincronizar, &QPushButton::clicked, this,
            [this] { nucleo_.iniciar_sincronizacion(true); });

    // These calls come last because they touch nearly all the widgets created above. The first two
    // reuse the stored account list, and only the last one, called without an argument, asks the
    // provider manager which accounts are connected.
    refrescar_textos_idioma();
    refrescar_estilos_tema();
    actualizar_boton_ver_nube();
}

// --- Item list -----------------------------------------------------------------------------------

void TabInicio::actualizar_elementos_sincronizados(const std::vector<CarpetaSincronizada>& carpetas,
                                                   const std::vector<ArchivoIndividual>& archivos) {
    // Copies are kept so that a change of theme or language can rebuild the cards without asking
    // the core. A card's position here is the index later sent to the core, so the lists must
    // arrive in the core's own order, unsorted and unfiltered.
    carpetas_ = carpetas;
    archivos_ = archivos;
    reconstruir();
}

void TabInicio::actualizar_lista_carpetas(const std::vector<CarpetaSincronizada>& carpetas) {
    // Only the folders come from the caller; the files are read again from the core, so both
    // sections are redrawn from current data.
    actualizar_elementos_sincronizados(carpetas, nucleo_.archivos_config());
}

// Throws away the whole list and creates it again rather than updating single cards, since the
// index is baked into each card's names and click handlers. Removing folder 0 of three, for
// example, turns the old cards 1 and 2 into 0 and 1.
void TabInicio::reconstruir() {
    // takeAt hands over the layout item but not its widget, so the two are released separately.
    // The final stretch is an item without a widget, hence the inner test.
    while (QLayoutItem* item = col_lista_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // Detaching takes the old card out of the container at once, so establecer_bloqueado
            // no longer finds its buttons. The deletion itself waits for the event loop, because a
            // rebuild can start from a click on a button inside that very card.
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    // The heading appears even for an empty list, as the section name followed by \" (0)\", with
    // the notice below it in place of cards.
    col_lista_->addWidget(crear_cabecera_seccion(
        Iconos::folder(16, color_token("azul_accion")),
        _t("seccion_carpetas") + QStringLiteral(" (%1)").arg(carpetas_.size())));
    if (carpetas_.empty()) {
        col_lista_->addWidget(crear_aviso_vacio(_t("msg_no_carpetas")));
    }
    for (std::size_t i = 0; i < carpetas_.size(); ++i) {
        col_lista_->addWidget(crear_tarjeta_carpeta(static_cast<int>(i), carpetas_[i]));
    }
    auto* divisor = new QFrame(contenedor_lista);
    divisor->setObjectName(QStringLiteral("divisor_secciones"));
    // The height is the sum of what the style draws: 6 pixels of margin, 1 of line and 6 of margin
    // make 13.
    divisor->setFixedHeight(13);
    divisor->setStyleSheet(QStringLiteral("QFrame#divisor_secciones { border: none; border-top: "
                                          "1px solid %1; margin: 6px 0px; }")
                               .arg(color_token("surco")));
    col_lista_->addWidget(divisor);
    col_lista_->addWidget(crear_cabecera_seccion(
        Iconos::file(16, color_token("azul_accion")),
        _t("seccion_archivos") + QStringLiteral(" (%1)").arg(archivos_.size())));
    if (archivos_.empty()) {
        col_lista_->addWidget(crear_aviso_vacio(_t("msg_no_archivos")));
    }
    for (std::size_t i = 0; i < archivos_.size(); ++i) {
        col_lista_->addWidget(crear_tarjeta_archivo(static_cast<int>(i), archivos_[i]));
    }
    // A stretch keeps the cards at their own height, at the top.
    col_lista_->addStretch(1);
    // The start button depends on whether there is anything in the lists, which may just have
    // changed.
    aplicar_estado_botones();
}

// The label takes all the spare width, which keeps the icon and the text together at the left
// edge.
QWidget* TabInicio::crear_cabecera_seccion(const QIcon& icono, const QString& texto) {
    auto* fila = new QWidget(contenedor_lista);
    auto* h = new QHBoxLayout(fila);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto* ico = new QLabel(fila);
    ico->setPixmap(icono.pixmap(16, 16));
    auto* lbl = etiqueta_plana(texto, fila);
    lbl->setFont(fuente("Segoe UI Variable Text", 12, QFont::DemiBold));
    lbl->setStyleSheet(texto_etiqueta(color_token("texto_fuerte")));
    h->addWidget(ico);
    h->addWidget(lbl, 1);
    return fila;
}

QWidget* TabInicio::crear_aviso_vacio(const QString& texto) {
    auto* aviso = etiqueta_plana(texto, contenedor_lista);
    aviso->setObjectName(QStringLiteral("aviso_vacio"));
    aviso->setAlignment(Qt::AlignCenter);
    aviso->setWordWrap(true);
    // The selector names the label set above, so the object name and the style text must change
    // together or the dashed frame disappears.
    aviso->setStyleSheet(
        QStringLiteral("QLabel#aviso_vacio { border: 1px dashed %1; border-radius: 8px; padding: "
                       "20px; color: %2; background: transparent; }")
            .arg(color_token("borde_control"), color_token("texto_secundario")));
    return aviso;
}

// The index goes into the object names of the card and its buttons, which keeps them distinct, and
// into the click handlers. The record itself is used only while the card is being built; nothing
// in the card keeps a reference to it.
QWidget* TabInicio::crear_tarjeta_carpeta(int indice, const CarpetaSincronizada& carpeta) {
    const QString nombre = QStringLiteral("Card_Carpeta_%1").arg(indice);
    auto* tarjeta = new QFrame(contenedor_lista);
    tarjeta->setObjectName(nombre);
    // The style is produced for this exact object name, so it has to receive the same string that
    // was set on the frame.
    tarjeta->setStyleSheet(get_glass_style(nombre));
    apply_shadow(tarjeta, 12, 3, 15);
    auto* h = new QHBoxLayout(tarjeta);
    h->setContentsMargins(18, 14, 18, 14);
    auto* izq = new QVBoxLayout();
    izq->setSpacing(8);

    auto* fila1 = new QHBoxLayout();
    fila1->setSpacing(8);
    auto* ico = new QLabel(tarjeta);
    ico->setPixmap(Iconos::folder(16, color_token("azul_accion")).pixmap(16, 16));
    auto* lbl_local =
        etiqueta_plana(_t("card_local") + QStringLiteral(": ") + q(carpeta.ruta_local), tarjeta);
    lbl_local->setObjectName(QStringLiteral("lbl_local"));
    lbl_local->setFont(fuente("Segoe UI Variable Text", 11, QFont::DemiBold));
    lbl_local->setStyleSheet(texto_etiqueta(color_token("texto_primario")));
    // The tooltip repeats the full path for when the card is too narrow to show it.
    lbl_local->setToolTip(q(carpeta.ruta_local));
    fila1->addWidget(ico);
    fila1->addWidget(lbl_local, 1);
    izq->addLayout(fila1);

    const std::string proveedor = carpeta.proveedor;
    const QString etiqueta = etiqueta_tarjeta_nube(proveedor);
    auto* fila2 = new QHBoxLayout();
    fila2->setSpacing(8);
    auto* ico_prov = new QLabel(tarjeta);
    ico_prov->setPixmap(icono_nube(proveedor, 15).pixmap(15, 15));
    auto* lbl_prov = etiqueta_plana(etiqueta + QStringLiteral(":"), tarjeta);
    lbl_prov->setStyleSheet(texto_etiqueta(color_token("texto_secundario")));
    const std::string visual = ruta_visual_carpeta(carpeta);
    auto* lbl_destino = etiqueta_plana(ruta_remota_en_idioma(q(visual)), tarjeta);
    lbl_destino->setObjectName(QStringLiteral("lbl_destino"));
    QFont f_destino = lbl_destino->font();
    f_destino.setWeight(QFont::DemiBold);
    lbl_destino->setFont(f_destino);
    lbl_destino->setStyleSheet(texto_etiqueta(color_token("azul_accion")));
    const QString elegir = _t("inicio_elegir_carpeta_en", {{"nube", etiqueta}});
    auto* btn_destino =
        boton(QStringLiteral("btn_cambiar_destino_%1").arg(indice), elegir, 28, tarjeta);
    btn_destino->setText(QStringLiteral(" ") + elegir + QStringLiteral("..."));
    btn_destino->setIcon(icono_nube(proveedor, 14));
    btn_destino->setStyleSheet(boton_carpeta_drive_style());
    // Cards can be rebuilt while the tab is locked, and establecer_bloqueado reaches only the
    // buttons that exist when it runs, so each new button must take the lock state for itself.
    btn_destino->setEnabled(!bloqueado_);
    // Captures the index and not the record: the record sits in a vector that the next update
    // replaces, which would leave a reference dangling.
    connect(btn_destino, &QPushButton::clicked, this,
            [this, indice] { cambiar_destino_drive(indice); });
    fila2->addWidget(ico_prov);
    fila2->addWidget(lbl_prov);
    fila2->addWidget(lbl_destino);
    fila2->addWidget(btn_destino);
    fila2->addStretch(1);
    izq->addLayout(fila2);
    h->addLayout(izq, 1);

    auto* btn_quitar =
        boton(QStringLiteral("btn_quitar_carpeta_%1").arg(indice), _t("btn_quitar"), 34, tarjeta);
    btn_quitar->setText(QStringLiteral(" ") + _t("btn_quitar"));
    btn_quitar->setIcon(Iconos::trash(14, color_token("rojo_suave")));
    btn_quitar->setStyleSheet(boton_peligro_style());
    btn_quitar->setEnabled(!bloqueado_);
    // Only the record goes; the remote copy stays.
    connect(btn_quitar, &QPushButton::clicked, this, [this, indice] {
        // The removal waits until the click handler has returned, since it can lead to a rebuild
        // that discards the button being clicked. The core is the timer's context and the only
        // object captured, so the call does not depend on the tab still existing and is dropped if
        // the core goes first.
        QTimer::singleShot(0, &nucleo_, [n = &nucleo_, indice] { n->eliminar_carpeta(indice); });
    });
    h->addWidget(btn_quitar, 0, Qt::AlignVCenter);
    return tarjeta;
}

// Follows the folder card's pattern: the index in names and handlers, the lock state applied at
// creation, and the removal deferred. The second row shows the cloud, the size and, if there is
// one, the date.
QWidget* TabInicio::crear_tarjeta_archivo(int indice, const ArchivoIndividual& archivo) {
    const QString nombre_obj = QStringLiteral("Card_Archivo_%1").arg(indice);
    auto* tarjeta = new QFrame(contenedor_lista);
    tarjeta->setObjectName(nombre_obj);
    tarjeta->setStyleSheet(get_glass_style(nombre_obj));
    apply_shadow(tarjeta, 12, 3, 15);
    auto* h = new QHBoxLayout(tarjeta);
    h->setContentsMargins(18, 14, 18, 14);
    auto* izq = new QVBoxLayout();
    izq->setSpacing(6);

    auto* fila1 = new QHBoxLayout();
    fila1->setSpacing(8);
    auto* ico = new QLabel(tarjeta);
    ico->setPixmap(Iconos::file(18, color_token("azul_accion")).pixmap(18, 18));
    // A record without a name gets a generic translated title, so the row never starts blank; the
    // path beside it still tells which file it is.
    auto* lbl_nombre = etiqueta_plana(
        archivo.nombre.empty() ? _t("inicio_archivo_individual") : q(archivo.nombre), tarjeta);
    lbl_nombre->setObjectName(QStringLiteral("lbl_nombre_archivo"));
    lbl_nombre->setFont(fuente("Segoe UI", 11, QFont::DemiBold));
    lbl_nombre->setStyleSheet(texto_etiqueta(color_token("texto_primario")));
    auto* lbl_ruta = etiqueta_plana(QStringLiteral("• ") + q(archivo.local), tarjeta);
    lbl_ruta->setFont(fuente("Segoe UI", 9));
    lbl_ruta->setStyleSheet(texto_etiqueta(color_token("texto_secundario")));
    lbl_ruta->setToolTip(q(archivo.local));
    // A label normally refuses to shrink below the width of its text, so a long path would push
    // the card wider than the view. The explicit minimum lets the layout squeeze it, and the
    // tooltip keeps the full path within reach.
    lbl_ruta->setMinimumWidth(40);
    fila1->addWidget(ico);
    fila1->addWidget(lbl_nombre);
    fila1->addWidget(lbl_ruta, 1);
    izq->addLayout(fila1);

    auto* fila2 = new QHBoxLayout();
    fila2->setSpacing(12);
    auto* ico_prov = new QLabel(tarjeta);
    ico_prov->setPixmap(icono_nube(archivo.proveedor, 14).pixmap(14, 14));
    auto* lbl_prov = etiqueta_plana(etiqueta_tarjeta_nube(archivo.proveedor), tarjeta);
    QFont f_prov = lbl_prov->font();
    f_prov.setWeight(QFont::DemiBold);
    lbl_prov->setFont(f_prov);
    lbl_prov->setStyleSheet(texto_etiqueta(color_token("azul_accion")));
    // A size of zero or less counts as unknown and shows a dash, so an empty file shows the dash
    // as well. A size of 2048 goes through formatear_bytes instead.
    auto* lbl_tamano = etiqueta_plana(
        QStringLiteral("• ") + (archivo.tamano > 0
                                    ? q(formatear_bytes(static_cast<double>(archivo.tamano)))
                                    : QStringLiteral("—")),
        tarjeta);
    lbl_tamano->setObjectName(QStringLiteral("lbl_tamano"));
    lbl_tamano->setStyleSheet(texto_etiqueta(color_token("texto_secundario")));
    fila2->addWidget(ico_prov);
    fila2->addWidget(lbl_prov);
    fila2->addWidget(lbl_tamano);
    // An empty date adds no label at all, so code that looks up lbl_fecha must be ready not to
    // find it.
    if (!archivo.fecha.empty()) {
        auto* lbl_fecha = etiqueta_plana(
            QStringLiteral("• ") + _t("inicio_sincronizado", {{"fecha", q(archivo.fecha)}}),
            tarjeta);
        lbl_fecha->setObjectName(QStringLiteral("lbl_fecha"));
        lbl_fecha->setStyleSheet(texto_etiqueta(color_token("texto_secundario")));
        fila2->addWidget(lbl_fecha);
    }
    fila2->addStretch(1);
    izq->addLayout(fila2);
    h->addLayout(izq, 1);

    auto* btn_resync = boton(QStringLiteral("btn_resincronizar_%1").arg(indice),
                             _t("btn_resincronizar"), 30, tarjeta);
    btn_resync->setText(QStringLiteral(" ") + _t("btn_resincronizar"));
    btn_resync->setIcon(Iconos::sync(12, color_token("azul_accion")));
    btn_resync->setStyleSheet(boton_secundario_style());
    btn_resync->setEnabled(!bloqueado_);
    connect(btn_resync, &QPushButton::clicked, this,
            [this, indice] { nucleo_.resincronizar_archivo(indice); });
    auto* btn_quitar =
        boton(QStringLiteral("btn_quitar_archivo_%1").arg(indice), _t("btn_quitar"), 30, tarjeta);
    btn_quitar->setText(QStringLiteral(" ") + _t("btn_quitar"));
    btn_quitar->setIcon(Iconos::trash(12, color_token("rojo_suave")));
    btn_quitar->setStyleSheet(boton_peligro_style());
    btn_quitar->setEnabled(!bloqueado_);
    // Deferred to the core for the same reason as in the folder card: this button may be discarded
    // by the rebuild that its own click causes.
    connect(btn_quitar, &QPushButton::clicked, this, [this, indice] {
        QTimer::singleShot(0, &nucleo_,
                           [n = &nucleo_, indice] { n->eliminar_archivo_config(indice); });
    });
    h->addWidget(btn_resync, 0, Qt::AlignVCenter);
    h->addWidget(btn_quitar, 0, Qt::AlignVCenter);
    return tarjeta;
}

// --- Lock and run buttons ------------------------------------------------------------------------

void TabInicio::establecer_bloqueado(bool bloqueado) {
    // Stored before anything else, because aplicar_estado_botones at the end, and any card built
    // later, read the flag and not the argument.
    bloqueado_ = bloqueado;
    // With at least one known account the button still works under the lock, since viewing a cloud
    // on the web needs only the account. Locked with no accounts it is off; locked with one it is
    // on. actualizar_boton_ver_nube applies the same rule, so the two must be changed together.
    btn_ver_nube->setEnabled(!bloqueado || cuentas_boton_.size() >= 1);
    btn_add_carpeta->setEnabled(!bloqueado);
    btn_add_archivo->setEnabled(!bloqueado);
    // Stays usable under the lock, because the accounts dialog is where the user can connect the
    // account that is lacking.
    btn_cuentas->setEnabled(true);
    // Locking turns both off, but unlocking doesn't turn them on: that depends on the run, and
    // mostrar_estado_ejecucion decides it.
    if (bloqueado) {
        btn_pausar->setEnabled(false);
        btn_detener->setEnabled(false);
    }
    banner_conexion->setVisible(bloqueado);
    // The search goes through all levels below the container, so it reaches the buttons inside
    // every card without a separate list of them.
    for (auto* b : contenedor_lista->findChildren<QPushButton*>()) {
        b->setEnabled(!bloqueado);
    }
    aplicar_estado_botones();
}

void TabInicio::aplicar_estado_botones() {
    // One folder or one file is enough to start. With no folders and one file, unlocked and idle,
    // the button is on; as soon as a run begins it goes off, which keeps a second start from being
    // requested here.
    const bool hay_elementos = !carpetas_.empty() || !archivos_.empty();
    btn_sincronizar->setEnabled(!bloqueado_ && hay_elementos &&
                                estado_ == EstadoEjecucion::inactiva);
}

void TabInicio::mostrar_estado_ejecucion(EstadoEjecucion estado) {
    // Keeps the state so that a later rebuild or change of language can apply it again. Pause and
    // stop are enabled only for a running or paused run; in any other state, even an active one,
    // both stay off.
    estado_ = estado;
    const bool activa = estado != EstadoEjecucion::inactiva;
    const bool controlable =
        estado == EstadoEjecucion::en_curso || estado == EstadoEjecucion::en_pausa;
    btn_pausar->setEnabled(controlable && !bloqueado_);
    btn_detener->setEnabled(controlable && !bloqueado_);
    if (estado == EstadoEjecucion::en_pausa) {
        btn_pausar->setText(QStringLiteral(" ") + _t("inicio_reanudar"));
    } else if (activa) {
        btn_pausar->setText(QStringLiteral(" ") + _t("btn_pausar"));
    } else {
        btn_pausar->setText(QStringLiteral(" ") + _t("btn_pausar"));
    }
    // The leading space in the text only separates it from the icon, so it is trimmed from what a
    // screen reader says.
    btn_pausar->setAccessibleName(btn_pausar->text().trimmed());
    aplicar_estado_botones();
}

// --- View in cloud -------------------------------------------------------------------------------

std::vector<std::pair<Json, std::string>> TabInicio::paginas_conectadas() {
    // Asks the provider manager anew on each call and pairs each signed-in provider with its web
    // page. The list is declared outside the try block, so if a query throws, the pairs collected
    // up to then are still returned, and with none the callers treat it as no account connected.
    std::vector<std::pair<Json, std::string>> paginas;
    try {
        auto& gestor = nucleo_.gestor_proveedores();
        for (const Json& p : gestor.listar_proveedores_disponibles()) {
            if (json_util::booleano(p, "autenticado")) {
                const std::string id = json_util::texto(p, "id");
                paginas.emplace_back(p, pagina_web_proveedor(id, direccion_servidor(gestor, id)));
            }
        }
    } catch (...) {
    }
    return paginas;
}

// A given list is taken as it is, while no argument means asking the manager. The refresh methods
// pass cuentas_boton_ itself, which spares the query; building the optional copies it first, so
// the assignment does not read from its own target. The number of accounts then picks the look:
// generic, named after the one cloud, or with an arrow for a menu.
void TabInicio::actualizar_boton_ver_nube(const std::optional<std::vector<Json>>& cuentas) {
    if (cuentas) {
        cuentas_boton_ = *cuentas;
    } else {
        cuentas_boton_.clear();
        // Only the provider records are kept, for the button's look. The pages are looked up again
        // on the click, so a stale button cannot open an outdated address.
        for (auto& [p, pagina] : paginas_conectadas()) {
            cuentas_boton_.push_back(p);
        }
    }
    if (cuentas_boton_.empty()) {
        btn_ver_nube->setText(QStringLiteral(" ") + _t("inicio_ver_en_la_nube"));
        btn_ver_nube->setIcon(Iconos::cloud(16, color_cuentas()));
        btn_ver_nube->setEnabled(!bloqueado_);
    } else if (cuentas_boton_.size() == 1) {
        const Json& c = cuentas_boton_.front();
        btn_ver_nube->setText(QStringLiteral(" ") +
                              _t("inicio_ver_en", {{"nube", q(json_util::texto(c, "nombre"))}}));
        btn_ver_nube->setIcon(icono_nube(json_util::texto(c, "id"), 16));
        // A connected account makes the button usable whatever the lock says, as in
        // establecer_bloqueado.
        btn_ver_nube->setEnabled(true);
    } else {
        btn_ver_nube->setText(QStringLiteral(" ") + _t("inicio_ver_en_la_nube") +
                              QStringLiteral(" ▾"));
        btn_ver_nube->setIcon(Iconos::cloud(16, color_cuentas(), true));
        btn_ver_nube->setEnabled(true);
    }
    btn_ver_nube->setAccessibleName(btn_ver_nube->text().trimmed());
}

// Works from a fresh query and not from the accounts stored for the button's look, so the click
// follows what is connected now. None or one opens a page straight away; two or more bring up a
// menu with an entry for each and one that opens them all.
void TabInicio::abrir_ver_nube() {
    const auto paginas = paginas_conectadas();
    if (paginas.size() <= 1) {
        // With no account connected, the default cloud's page (an unknown id stands for it).
        abrir_navegador(paginas.empty() ? pagina_web_proveedor({}, {}) : paginas.front().second);
        return;
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("menu_ver_nube"));
    // Each click creates a new menu whose parent is the tab. Without this attribute the closed
    // ones would pile up until the tab is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(
        QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: "
                       "8px; padding: 6px; font-size: 12px; }"
                       "QMenu::item { padding: 8px 24px 8px 12px; border-radius: 6px; }"
                       "QMenu::item:selected { background: %4; color: %5; }")
            .arg(color_token("superficie_tarjeta"), color_token("texto_primario"),
                 color_token("borde_medio"), color_token("superficie_elevada"),
                 color_token("azul_accion")));
    for (const auto& [p, pagina] : paginas) {
        auto* accion =
            menu->addAction(icono_nube(json_util::texto(p, "id"), 16),
                            QStringLiteral(" ") +
                                _t("inicio_ver_en", {{"nube", q(json_util::texto(p, "nombre"))}}) +
                                QStringLiteral(" (Web)"));
        // The page is captured by value because popup returns at once, and the local list is gone
        // by the time the user picks an entry.
        connect(accion, &QAction::triggered, this, [pagina] { abrir_navegador(pagina); });
    }
    menu->addSeparator();
    auto* todas = menu->addAction(Iconos::external_link(14, color_token("azul_accion")),
                                  QStringLiteral(" ") + _t("inicio_abrir_todas"));
    connect(todas, &QAction::triggered, this, [paginas] {
        for (const auto& [p, pagina] : paginas) {
            // An account can lack a known page; it is skipped here and the others still open.
            if (!pagina.empty()) {
                abrir_navegador(pagina);
            }
        }
    });
    // Places the menu 2 pixels below the button's lower left corner, in screen coordinates as
    // popup expects. The call doesn't wait for a choice.
    menu->popup(btn_ver_nube->mapToGlobal(btn_ver_nube->rect().bottomLeft() + QPoint(0, 2)));
}

// --- Actions -------------------------------------------------------------------------------------

void TabInicio::seleccionar_carpeta() {
    // The button is disabled under the lock, but the method checks for itself, so a call from
    // elsewhere gets the message and no file dialog.
    if (bloqueado_) {
        nucleo_.mostrar_toast(_t("error_sin_cuenta").toStdString(), true);
        return;
    }
    const QString ruta =
        QFileDialog::getExistingDirectory(this, _t("dialogo_seleccionar_carpeta_local"));
    // An empty path means the dialog was cancelled, and then nothing is sent to the core.
    if (!ruta.isEmpty()) {
        nucleo_.sincronizar_carpeta_con_destino(ruta.toStdString());
    }
}

void TabInicio::seleccionar_archivo() {
    if (bloqueado_) {
        nucleo_.mostrar_toast(_t("error_sin_cuenta").toStdString(), true);
        return;
    }
    const QString ruta = QFileDialog::getOpenFileName(window(), _t("inicio_elegir_archivo"),
                                                      QString(), _t("inicio_todos_los_archivos"));
    if (!ruta.isEmpty()) {
        nucleo_.sincronizar_archivo_con_destino(ruta.toStdString());
    }
}

void TabInicio::cambiar_destino_drive(int indice) {
    // The index is checked against the core's current list, not the tab's copy, because the core's
    // record is the one about to be read and changed.
    if (bloqueado_ || indice < 0 || indice >= static_cast<int>(nucleo_.carpetas_config().size())) {
        return;
    }
    // Taken by value so that the record stays usable even if the core's list changes while the
    // picker is open.
    const CarpetaSincronizada carpeta = nucleo_.carpetas_config()[static_cast<std::size_t>(indice)];
    // Suggests the remote name already in use or, if there is none, the last part of the local
    // path: \"C:/datos/Fotos\" gives \"Fotos\".
    const std::string sugerido = carpeta.nombre_drive.empty()
                                     ? QFileInfo(q(carpeta.ruta_local)).fileName().toStdString()
                                     : carpeta.nombre_drive;
    const auto resultado = interfaz_.elegir_carpeta_nube(
        sugerido,
        carpeta.proveedor.empty() ? std::string(PROVEEDOR_POR_DEFECTO) : carpeta.proveedor);
    // No result means no destination was chosen, and the folder keeps the one it has.
    if (resultado) {
        nucleo_.actualizar_destino_carpeta(indice, *resultado);
    }
}

// --- Drops ---------------------------------------------------------------------------------------

void TabInicio::dragEnterEvent(QDragEnterEvent* evento) {
    // At this point it is only known that the drag carries addresses, which may be web links.
    // dropEvent sorts them out, so a drag of links alone is accepted and then queues nothing.
    if (!bloqueado_ && evento->mimeData()->hasUrls()) {
        evento->acceptProposedAction();
    } else {
        evento->ignore();
    }
}

void TabInicio::dropEvent(QDropEvent* evento) {
    // Drags are already refused under the lock when they enter, so this covers a lock that starts
    // while the drag is over the tab.
    if (bloqueado_) {
        nucleo_.mostrar_toast(_t("error_sin_cuenta").toStdString(), true);
        evento->ignore();
        return;
    }
    QStringList rutas;
    for (const QUrl& url : evento->mimeData()->urls()) {
        if (url.isLocalFile()) {
            rutas << url.toLocalFile();
        }
    }
    // The file manager gets its answer now; pickers open after the drop has returned.
    evento->acceptProposedAction();
    encolar_rutas(rutas);
}

void TabInicio::encolar_rutas(const QStringList& rutas) {
    // Adds to whatever is still waiting. The zero timer starts the work on the next turn of the
    // event loop, after the drop handler has returned to its caller.
    cola_rutas_ << rutas;
    QTimer::singleShot(0, this, &TabInicio::procesar_cola);
}

void TabInicio::procesar_cola() {
    if (procesando_cola_) {
        return; // the running loop takes the new paths too
    }
    // A picker opened for one path keeps events flowing, so another drop can fire procesar_cola
    // inside this loop. The flag makes that inner call return, which prevents two pickers at once.
    procesando_cola_ = true;
    while (!cola_rutas_.isEmpty()) {
        // The path leaves the queue before it is handled, so additions made meanwhile simply land
        // at the end. With A and B queued and C dropped while A is being handled, the order is A,
        // B, C.
        const QString ruta = cola_rutas_.takeFirst();
        const QFileInfo info(ruta);
        // The type is checked when the path's turn comes, not at the drop. A path that is neither
        // a file nor a folder by then, for example because it was deleted, is passed over without
        // a message.
        if (info.isFile()) {
            nucleo_.sincronizar_archivo_con_destino(ruta.toStdString());
        } else if (info.isDir()) {
            nucleo_.sincronizar_carpeta_con_destino(ruta.toStdString());
        }
    }
    procesando_cola_ = false;
}

// --- Theme and language --------------------------------------------------------------------------

void TabInicio::refrescar_estilos_tema() {
    // Colours are written into style strings and icons when these are made, so a new theme shows
    // only after they are set again. That is also why the method ends by rebuilding the cards.
    titulo_->setStyleSheet(estilo_titulo_pestana());
    descripcion_->setStyleSheet(estilo_texto_secundario());
    banner_conexion->actualizar_estilo();
    apply_shadow(banner_conexion, 12, 3, 15);
    texto_banner_->setStyleSheet(texto_etiqueta(color_token("texto_primario")));
    btn_banner->setStyleSheet(boton_llamativo_style());
    btn_ver_nube->setStyleSheet(boton_secundario_style());
    btn_add_carpeta->setStyleSheet(boton_destacado_style());
    btn_add_archivo->setStyleSheet(boton_secundario_style());
    btn_cuentas->setStyleSheet(boton_secundario_style());
    btn_cuentas->setIcon(Iconos::cloud(16, color_cuentas()));
    btn_pausar->setStyleSheet(boton_secundario_style());
    btn_detener->setStyleSheet(boton_peligro_style());
    btn_sincronizar->setStyleSheet(boton_llamativo_style());
    area_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }") +
                         scrollbar_style(7));
    contenedor_lista->setStyleSheet(
        QStringLiteral("QWidget#contenedor_elementos { background: transparent; }"));
    // The accounts don't change with the theme, so the stored list is passed and the provider
    // manager is not queried.
    actualizar_boton_ver_nube(cuentas_boton_);
    reconstruir();
}

// Sets the fixed texts again and then calls the methods that own the variable ones: the run state
// for the pause button, the accounts for the cloud button, and the rebuild for the cards, whose
// texts are translated when they are created.
void TabInicio::refrescar_textos_idioma() {
    titulo_->setText(_t("tab_inicio_titulo"));
    descripcion_->setText(_t("tab_inicio_desc"));
    texto_banner_->setText(_t("banner_conexion_desc"));
    btn_banner->setText(QStringLiteral(" ") + _t("banner_conexion_btn"));
    btn_banner->setAccessibleName(_t("banner_conexion_btn"));
    btn_add_carpeta->setText(QStringLiteral(" ") + _t("btn_add_carpeta"));
    btn_add_carpeta->setAccessibleName(_t("btn_add_carpeta"));
    btn_add_archivo->setText(QStringLiteral(" ") + _t("btn_add_archivo"));
    btn_add_archivo->setAccessibleName(_t("btn_add_archivo"));
    if (estado_ == EstadoEjecucion::inactiva) {
        btn_pausar->setText(QStringLiteral(" ") + _t("btn_pausar"));
        btn_pausar->setAccessibleName(_t("btn_pausar"));
    }
    btn_detener->setText(QStringLiteral(" ") + _t("btn_detener"));
    btn_detener->setAccessibleName(_t("btn_detener"));
    btn_sincronizar->setText(QStringLiteral(" ") + _t("btn_sincronizar_ahora"));
    btn_sincronizar->setAccessibleName(_t("btn_sincronizar_ahora"));
    btn_cuentas->setText(QStringLiteral(" ") + _t("inicio_cuentas_nube"));
    btn_cuentas->setAccessibleName(_t("inicio_cuentas_nube"));
    // Chooses the pause button's label from the current state, so a paused run still offers to
    // resume after the language changes. It also restores the enabled state of pause, stop and
    // start.
    mostrar_estado_ejecucion(estado_);
    actualizar_boton_ver_nube(cuentas_boton_);
    reconstruir();
}

} // namespace tarvelin::ui
