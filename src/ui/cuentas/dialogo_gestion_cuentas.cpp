/*
 * Shows one card per cloud and links or unlinks accounts from it. Cards are not edited in place:
 * cargar_tarjetas_proveedores throws them away and rebuilds them from the current state after a
 * change. A click on a card goes through conectar_proveedor to the core, the WebDAV form or a
 * browser sign-in thread, whose signals come back to the dialog and, separately, to the core,
 * which outlives it. The newest thread of each cloud sits in a map shared by all instances of the
 * dialog, so a sign-in left by a closed one can still be given up. A new thread must be fully
 * connected before arrancar_inicio, which may start it at once.
 */
#include "ui/cuentas/dialogo_gestion_cuentas.h"

#include "core/aplicacion/nucleo_aplicacion.h"
#include "core/aplicacion/textos_motor.h"
#include "core/autenticacion/hilos_autenticacion_proveedores.h"
#include "services/proveedores/gestor_proveedores.h"
#include "ui/components/cajas.h"
#include "ui/components/presentacion_nube.h"
#include "ui/cuentas/dialogo_configuracion_webdav.h"
#include "ui/cuentas/refresco_perfiles.h"
#include "ui/estilo/estilos.h"
#include "ui/estilo/tema.h"
#include "ui/iconos/iconos.h"
#include "utils/formato.h"

#include "utils/i18n.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <initializer_list>
#include <map>
#include <memory>

namespace tarvelin::ui {

namespace {

// The newest browser sign-in of each cloud, also once its dialog has closed: it keeps waiting
// for the browser (and its loopback port) until it ends, until a new sign-in of the same cloud
// needs that port, or until the program quits.
std::map<std::string, QPointer<HiloAutenticacionProveedor>>& inicios_pendientes() {
    // Every dialog sees this same map. No lock guards it, so it must be touched from the GUI
    // thread only.
    static std::map<std::string, QPointer<HiloAutenticacionProveedor>> pendientes;
    // The initialiser runs once, on the first call, so the quit handler is connected a single time
    // however often the map is asked for. The application object must exist by then.
    static const bool al_salir = [] {
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
            for (auto& [id, hilo] : pendientes) {
                // A worker that has ended deletes itself, which leaves a null QPointer in the map;
                // such entries stay there and are skipped.
                if (hilo && hilo->isRunning()) {
                    hilo->cancelar();
                    // cancelar() has to come first: wait() has no time limit here and blocks the
                    // exit until the thread has returned.
                    hilo->wait();
                }
            }
        });
        return true;
    }();
    (void)al_salir;
    return pendientes;
}

// Starts `hilo` as the sign-in of `id`. An older one of the same cloud still waiting holds the
// same fixed port: it is given up, and `hilo` starts once it has let the port go.
void arrancar_inicio(const std::string& id, HiloAutenticacionProveedor* hilo) {
    // Copied before the next line overwrites the slot, or the older thread would be lost. For the
    // first sign-in of a cloud operator[] creates a null entry, which counts as nothing to wait
    // for.
    QPointer<HiloAutenticacionProveedor> anterior = inicios_pendientes()[id];
    inicios_pendientes()[id] = hilo;
    if (!anterior || anterior == hilo || anterior->isFinished() || !anterior->isRunning()) {
        hilo->start();
        return;
    }
    // The start can be reached by two ways, the finished signal and the direct check below. The
    // flag is shared by every copy of the lambda, so whichever comes second does nothing.
    auto arrancado = std::make_shared<bool>(false);
    auto arrancar = [hilo = QPointer<HiloAutenticacionProveedor>(hilo), arrancado] {
        if (hilo && !*arrancado) {
            *arrancado = true;
            hilo->start();
        }
    };
    // With `hilo` as the context object the start runs in the thread that owns `hilo`, not in the
    // worker that is ending, and is dropped if `hilo` is destroyed first. Connecting before
    // cancelar() keeps a quick end from being missed.
    QObject::connect(anterior, &QThread::finished, hilo, arrancar);
    anterior->cancelar();
    // Catches a worker that ended between the isRunning() test and the connect: its signal has
    // already gone by, and without this check `hilo` would never start.
    if (anterior->isFinished()) {
        arrancar();
    }
}

// fromStdString reads the bytes as UTF-8, so the ids, names and messages passed here have to be
// UTF-8.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// `puntos` is a size in points, not in pixels like the fixed widget sizes in this dialog.
QFont fuente(const char* familia, int puntos, QFont::Weight peso = QFont::Normal) {
    QFont f(QString::fromUtf8(familia), puntos);
    f.setWeight(peso);
    return f;
}

QIcon icono_tarjeta(const std::string& id) {
    return icono_nube(id, 32);
}

} // namespace

// Builds the fixed frame of the window once: heading, scroll area and close button. Only the
// contents of `lista_` change afterwards, so `contenedor_` and `lista_` must exist before the
// first call to cargar_tarjetas_proveedores.
DialogoGestionCuentas::DialogoGestionCuentas(NucleoAplicacion& nucleo, QWidget* padre)
    : QDialog(padre), nucleo_(nucleo) {
    setObjectName(QStringLiteral("DialogoGestionCuentas"));
    setWindowTitle(_t("cuentas_ventana_titulo"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(700, 590);
    // Child dialogs inherit this sheet, since their parent is this window. The object name in the
    // selector keeps the background rule from also painting the WebDAV form and the message boxes.
    setStyleSheet(
        QStringLiteral("QDialog#DialogoGestionCuentas { background: %1; }"
                       "QDialog#DialogoGestionCuentas QLabel { color: %2; background: "
                       "transparent; font-family: %3; }")
            .arg(color_token("superficie_cabecera"), color_token("texto_primario"), PILA_FUENTES));

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(28, 24, 28, 20);
    col->setSpacing(14);

    auto* cabecera = new QHBoxLayout();
    cabecera->setSpacing(12);
    auto* icono = new QLabel(this);
    icono->setPixmap(Iconos::cloud(28, color_token("azul_accion")).pixmap(28, 28));
    auto* textos = new QVBoxLayout();
    textos->setSpacing(2);
    auto* titulo = new QLabel(_t("cuentas_titulo"), this);
    titulo->setFont(fuente("Segoe UI Variable Display", 16, QFont::DemiBold));
    auto* subtitulo = new QLabel(_t("cuentas_subtitulo"), this);
    subtitulo->setFont(fuente("Segoe UI", 9));
    subtitulo->setStyleSheet(QStringLiteral("color: %1;").arg(color_token("texto_secundario")));
    textos->addWidget(titulo);
    textos->addWidget(subtitulo);
    cabecera->addWidget(icono, 0, Qt::AlignTop);
    cabecera->addLayout(textos, 1);
    col->addLayout(cabecera);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scroll_cuentas"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the container follow the width of the viewport, so the detail lines wrap instead of
    // causing a horizontal scroll, and grow in height with the number of cards.
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }") +
                          scrollbar_style(7));
    contenedor_ = new QWidget(scroll);
    contenedor_->setObjectName(QStringLiteral("lista_tarjetas"));
    contenedor_->setStyleSheet(
        QStringLiteral("QWidget#lista_tarjetas { background: transparent; }"));
    lista_ = new QVBoxLayout(contenedor_);
    lista_->setSpacing(12);
    lista_->setContentsMargins(4, 4, 10, 4);
    scroll->setWidget(contenedor_);
    col->addWidget(scroll, 1);

    auto* pie = new QHBoxLayout();
    pie->addStretch(1);
    auto* cerrar = new QPushButton(_t("btn_cerrar"), this);
    cerrar->setObjectName(QStringLiteral("btn_cerrar_cuentas"));
    cerrar->setAccessibleName(_t("btn_cerrar"));
    cerrar->setFixedSize(100, 36);
    cerrar->setCursor(Qt::PointingHandCursor);
    cerrar->setStyleSheet(boton_secundario_style());
    connect(cerrar, &QPushButton::clicked, this, &QDialog::accept);
    pie->addWidget(cerrar);
    col->addLayout(pie);

    // The cards are drawn at once from what is already known, so the window does not open empty
    // while the clouds are asked.
    cargar_tarjetas_proveedores();
    // Addresses and quotas may be old: ask again off the GUI thread and redraw on the answer.
    refrescar_perfiles_en_segundo_plano(nucleo_, this, false,
                                        [this] { cargar_tarjetas_proveedores(); });
}

// A sign-in still waiting for the browser goes on after the dialog closes (the user may still be
// in the browser); the thread is not owned here and deletes itself when it ends.
DialogoGestionCuentas::~DialogoGestionCuentas() = default;

// The search works by object name, so a card being replaced must lose its name first, as
// cargar_tarjetas_proveedores does. The pointer is good only until the next rebuild.
QFrame* DialogoGestionCuentas::tarjeta(const std::string& id) const {
    return contenedor_->findChild<QFrame*>(QStringLiteral("Card_") + q(id));
}

// Empties the layout and builds each card again in the order the registry lists the providers. It
// may be called at any moment on the GUI thread, also from the click handler of a button inside a
// card that is about to go.
void DialogoGestionCuentas::cargar_tarjetas_proveedores() {
    while (QLayoutItem* item = lista_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden at once, because deleteLater() leaves the widget alive until control returns
            // to the event loop and the old card would show through the new ones. Deleting it
            // directly could destroy the button whose click is still being handled.
            w->hide();
            w->setObjectName(QString()); // not found by name while it waits for deletion
            w->deleteLater();
        }
        // takeAt() hands over the layout item but not the widget in it, so the two are released
        // separately. The stretch at the end is an item without a widget.
        delete item;
    }
    for (const Json& resumen : nucleo_.gestor_proveedores().listar_proveedores_disponibles()) {
        lista_->addWidget(_construir_tarjeta_proveedor(json_util::texto(resumen, "id"), resumen));
    }
    // Takes up the spare height, so that a few cards stay together at the top instead of spreading
    // out.
    lista_->addStretch(1);
}

// Picks the line by priority: a refused session first, then the description for a cloud that is
// not linked, then address with quota, address alone, and the description again when there is no
// address. `cuenta` may be null.
QString DialogoGestionCuentas::linea_detalle(const Json& resumen, const Json* cuenta) {
    // The provider's own blurb, in the window's language when the catalogue has it.
    const std::string clave = "descripcion_" + json_util::texto(resumen, "id");
    // The Spanish catalogue is asked only whether the key exists; the text itself comes from _t. A
    // provider without an entry shows the description it brings in `resumen`.
    const QString descripcion =
        texto_catalogo("es", clave) ? _t(clave) : q(json_util::texto(resumen, "descripcion"));
    // Tested before the account, so that a stale address or quota cannot hide the fact that the
    // user has to sign in again.
    if (json_util::booleano(resumen, "requiere_sesion")) {
        return _t("cuentas_sesion_rechazada");
    }
    if (!cuenta || !json_util::booleano(resumen, "autenticado")) {
        return descripcion;
    }
    // The address, or the cloud's user name, which for an account without one is a default.
    const std::string correo = texto_motor_en_idioma(json_util::texto(*cuenta, "correo"));
    // A limit that is missing, null or not a number reads as 0, the same as an account without a
    // known quota. With "limite_bytes": null the quota branch is skipped and the address is shown
    // alone.
    const auto it = cuenta->find("limite_bytes");
    const std::int64_t limite =
        it != cuenta->end() && it->is_number() ? it->get<std::int64_t>() : 0;
    if (limite != 0) {
        return _t("cuentas_detalle_uso",
                  {{"correo", q(correo)},
                   {"usado", q(formatear_bytes(
                                 static_cast<double>(json_util::entero(*cuenta, "uso_bytes"))))},
                   {"limite", q(formatear_bytes(static_cast<double>(limite)))}});
    }
    if (!correo.empty()) {
        return _t("cuentas_cuenta_activa", {{"correo", q(correo)}});
    }
    return descripcion;
}

// Builds a card from a snapshot of the state; nothing in it updates itself later. The caller puts
// the returned frame into the layout, while `contenedor_` owns it as its parent.
QFrame* DialogoGestionCuentas::_construir_tarjeta_proveedor(const std::string& id,
                                                            const Json& resumen) {
    const bool conectado = json_util::booleano(resumen, "autenticado");
    const QString nombre = q(json_util::texto(resumen, "nombre"));
    const QString nombre_objeto = QStringLiteral("Card_") + q(id);

    auto* t = new QFrame(contenedor_);
    // The same name goes into the style sheet below, whose rule matches this frame by name and so
    // leaves the labels inside it without a border. It is also the name tarjeta() looks for.
    t->setObjectName(nombre_objeto);
    t->setStyleSheet(get_glass_style(nombre_objeto));
    // With an opacity of 12 the shadow has alpha 12 in the light theme and 3 * 12 = 36 in the dark
    // one.
    apply_shadow(t, 8, 2, 12);
    auto* fila = new QHBoxLayout(t);
    fila->setContentsMargins(16, 14, 16, 14);
    fila->setSpacing(14);

    auto* icono = new QLabel(t);
    icono->setFixedSize(36, 36);
    icono->setAlignment(Qt::AlignCenter);
    icono->setPixmap(icono_tarjeta(id).pixmap(32, 32));
    fila->addWidget(icono);

    auto* textos = new QVBoxLayout();
    textos->setSpacing(3);
    auto* fila_nombre = new QHBoxLayout();
    auto* lbl_nombre = new QLabel(nombre, t);
    // Plain text keeps a name containing markup characters from being rendered as rich text.
    lbl_nombre->setTextFormat(Qt::PlainText);
    lbl_nombre->setFont(fuente("Segoe UI", 11, QFont::DemiBold));
    // Connected, refused (the stored sign-in no longer works) or not linked.
    const bool caducada = !conectado && json_util::booleano(resumen, "requiere_sesion");
    auto* insignia = new QLabel(conectado  ? _t("chip_conectado")
                                : caducada ? _t("cuentas_sesion_caducada")
                                           : _t("cuentas_no_vinculado"),
                                t);
    insignia->setObjectName(QStringLiteral("insignia_estado"));
    insignia->setFont(fuente("Segoe UI", 8, QFont::Bold));
    // One colour triple serves twice in the sheet below, at 0.15 for the fill and 0.35 for the
    // border, so the two always share a hue. The order of the tests matches the badge text:
    // connected, then refused, then not linked.
    const char* rgb = conectado ? "16, 185, 129" : caducada ? "245, 158, 11" : "148, 163, 184";
    const QString texto = conectado  ? color_token("verde_vivo")
                          : caducada ? color_token("ambar")
                                     : color_token("gris_medio");
    insignia->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1, 0.15); color: %2; "
                                           "border: 1px solid rgba(%1, 0.35); border-radius: "
                                           "4px; padding: 2px 8px; }")
                                .arg(QLatin1String(rgb), texto));
    fila_nombre->addWidget(lbl_nombre);
    fila_nombre->addWidget(insignia);
    fila_nombre->addStretch(1);
    textos->addLayout(fila_nombre);

    // Stays null when the core has no active account with this id, and linea_detalle then has no
    // address or quota to show.
    const Json* cuenta = nullptr;
    for (const Json& c : nucleo_.cuentas_activas()) {
        if (json_util::texto(c, "id") == id) {
            cuenta = &c;
        }
    }
    auto* detalle = new QLabel(linea_detalle(resumen, cuenta), t);
    detalle->setObjectName(QStringLiteral("detalle"));
    // The address or user name comes from the cloud, so it too is shown literally and not as
    // markup.
    detalle->setTextFormat(Qt::PlainText);
    detalle->setWordWrap(true);
    detalle->setFont(fuente("Segoe UI", 9));
    detalle->setStyleSheet(QStringLiteral("color: %1;").arg(color_token("texto_secundario")));
    textos->addWidget(detalle);
    fila->addLayout(textos, 1);

    auto* accion = new QPushButton(t);
    accion->setObjectName(QStringLiteral("btn_accion"));
    accion->setFixedHeight(32);
    accion->setCursor(Qt::PointingHandCursor);
    if (conectado) {
        accion->setText(QStringLiteral(" ") + _t("cuentas_desvincular"));
        accion->setAccessibleName(_t("cuentas_desvincular_nube", {{"nube", nombre}}));
        accion->setIcon(Iconos::trash(13, color_token("rojo_peligro")));
        accion->setStyleSheet(boton_secundario_style());
        // `id` is captured by value: the parameter is a reference that will be gone when the
        // button is clicked.
        connect(accion, &QPushButton::clicked, this, [this, id] { desvincular_proveedor(id); });
    } else {
        accion->setText(QStringLiteral(" ") + _t("btn_conectar"));
        accion->setAccessibleName(_t("cuentas_conectar_nube", {{"nube", nombre}}));
        accion->setIcon(Iconos::external_link(13, color_token("sobre_acento")));
        accion->setStyleSheet(boton_llamativo_style());
        connect(accion, &QPushButton::clicked, this, [this, id] { conectar_proveedor(id); });
        // One browser sign-in per cloud at a time.
        const bool en_curso = (id == ID_ONEDRIVE && hilo_onedrive && hilo_onedrive->isRunning()) ||
                              (id == ID_DROPBOX && hilo_dropbox && hilo_dropbox->isRunning()) ||
                              (hilos_otras_nubes.contains(id) && hilos_otras_nubes.at(id) &&
                               hilos_otras_nubes.at(id)->isRunning());
        // A worker that has deleted itself leaves a null pointer, which reads as not running, and
        // contains() guards at(), which would throw for a missing key. The pointers belong to this
        // dialog, so a sign-in left waiting by an earlier one does not disable the button; a click
        // then replaces it through arrancar_inicio.
        accion->setEnabled(!en_curso);
    }
    fila->addWidget(accion, 0, Qt::AlignVCenter);
    return t;
}

// Chooses the sign-in route by id. An id that fits none of the branches does nothing.
void DialogoGestionCuentas::conectar_proveedor(const std::string& id) {
    if (id == ID_GOOGLE_DRIVE) {
        // The core runs this sign-in by itself and no worker is kept here, so the dialog can close
        // right away.
        nucleo_.iniciar_autenticacion_google();
        accept();
    } else if (id == ID_ONEDRIVE) {
        conectar_onedrive();
    } else if (id == ID_DROPBOX) {
        conectar_dropbox();
    } else if (id == ID_WEBDAV) {
        DialogoConfiguracionWebDAV dialogo(nucleo_.gestor_proveedores(), this);
        // exec() blocks until the form closes, so the form can live on the stack. Cards are
        // redrawn and the change announced only when it was accepted and really saved something;
        // cancelling leaves all as it was.
        if (dialogo.exec() == QDialog::Accepted && dialogo.datos_guardados) {
            cargar_tarjetas_proveedores();
            emit cuenta_actualizada(QStringLiteral("webdav"));
        }
    } else if (habilidades_de(id)) {
        conectar_nube(id);
    }
}

// `id` must be known to the registry, because the provider is dereferenced without a test. Success
// shows no message box, unlike OneDrive and Dropbox; the redrawn card is the only answer.
void DialogoGestionCuentas::conectar_nube(const std::string& id) {
    // A reference to the map's own slot, created null on first use, so assigning to `actual` below
    // stores the thread. Nodes of a std::map do not move, so it stays valid if other clouds are
    // added.
    QPointer<HiloAutenticacionProveedor>& actual = hilos_otras_nubes[id];
    if (actual && actual->isRunning()) {
        return;
    }
    auto* hilo = new HiloAutenticacionNube(id, nullptr, &nucleo_.gestor_proveedores());
    actual = hilo;
    const QString nombre = q(nucleo_.gestor_proveedores().obtener_proveedor(id)->nombre_visual());
    // With `this` as context the handler is disconnected when the dialog is destroyed, so a late
    // answer cannot reach a dead window.
    connect(hilo, &HiloAutenticacionProveedor::exito, this, [this, id] {
        cargar_tarjetas_proveedores();
        emit cuenta_actualizada(q(id));
    });
    connect(hilo, &HiloAutenticacionProveedor::error, this, [this, nombre](const QString& m) {
        caja_mensaje(
            this, QMessageBox::Critical, _t("explorador_error_en", {{"nube", nombre}}),
            _t("cuentas_error_conexion", {{"nube", nombre}, {"error", texto_motor_en_idioma(m)}}));
    });
    // A second receiver for the same signal, with the core as context: it still runs after the
    // dialog has closed.
    connect(hilo, &HiloAutenticacionProveedor::exito, &nucleo_,
            [nucleo = &nucleo_] { nucleo->actualizar_interfaz_estado_cuenta(); });
    // `finished` also follows a failed or cancelled sign-in, which gives no success to redraw on.
    // isRunning() is already false by then, so the new card has its button enabled again.
    connect(hilo, &QThread::finished, this, [this] { cargar_tarjetas_proveedores(); });
    // The thread has no parent, so this is what frees it. The QPointers that watch it turn null at
    // that moment.
    connect(hilo, &QThread::finished, hilo, &QObject::deleteLater);
    arrancar_inicio(id, hilo);
    cargar_tarjetas_proveedores();
}

void DialogoGestionCuentas::conectar_onedrive() {
    if (hilo_onedrive && hilo_onedrive->isRunning()) {
        return;
    }
    // Parentless: closing the dialog must never destroy a running thread.
    auto* hilo = new HiloAutenticacionOneDrive(nullptr, &nucleo_.gestor_proveedores());
    // Stored before the cards are rebuilt below, since the card reads this pointer to decide
    // whether its button is enabled.
    hilo_onedrive = hilo;
    connect(hilo, &HiloAutenticacionProveedor::exito, this,
            &DialogoGestionCuentas::on_exito_onedrive);
    connect(hilo, &HiloAutenticacionProveedor::error, this,
            &DialogoGestionCuentas::on_error_onedrive);
    // A sign-in that completes after the dialog closed still reaches the window's state.
    connect(hilo, &HiloAutenticacionProveedor::exito, &nucleo_,
            [nucleo = &nucleo_] { nucleo->actualizar_interfaz_estado_cuenta(); });
    connect(hilo, &QThread::finished, this, [this] { cargar_tarjetas_proveedores(); });
    connect(hilo, &QThread::finished, hilo, &QObject::deleteLater);
    // Comes after all the connections, so that no signal of a thread that starts and fails quickly
    // is lost.
    arrancar_inicio(std::string(ID_ONEDRIVE), hilo);
    cargar_tarjetas_proveedores();
}

// Follows the same steps and order as conectar_onedrive, with its own worker class, pointer and
// handlers.
void DialogoGestionCuentas::conectar_dropbox() {
    if (hilo_dropbox && hilo_dropbox->isRunning()) {
        return;
    }
    auto* hilo = new HiloAutenticacionDropbox(nullptr, &nucleo_.gestor_proveedores());
    hilo_dropbox = hilo;
    connect(hilo, &HiloAutenticacionProveedor::exito, this,
            &DialogoGestionCuentas::on_exito_dropbox);
    connect(hilo, &HiloAutenticacionProveedor::error, this,
            &DialogoGestionCuentas::on_error_dropbox);
    // A sign-in that completes after the dialog closed still reaches the window's state.
    connect(hilo, &HiloAutenticacionProveedor::exito, &nucleo_,
            [nucleo = &nucleo_] { nucleo->actualizar_interfaz_estado_cuenta(); });
    connect(hilo, &QThread::finished, this, [this] { cargar_tarjetas_proveedores(); });
    connect(hilo, &QThread::finished, hilo, &QObject::deleteLater);
    arrancar_inicio(std::string(ID_DROPBOX), hilo);
    cargar_tarjetas_proveedores();
}

// Greets by name, or by address when the profile has no name.
void DialogoGestionCuentas::on_exito_onedrive(const Json& perfil) {
    std::string quien = json_util::texto(perfil, "nombre");
    if (quien.empty()) {
        quien = json_util::texto(perfil, "correo");
    }
    // The state first, so the cards and the window are right while the box is open; the
    // address and quota follow when the profile query answers.
    nucleo_.actualizar_interfaz_estado_cuenta();
    cargar_tarjetas_proveedores();
    refrescar_perfiles_en_segundo_plano(nucleo_, this, false,
                                        [this] { cargar_tarjetas_proveedores(); });
    // Announced before the message box, so listeners do not have to wait for the user to close it.
    emit cuenta_actualizada(QStringLiteral("onedrive"));
    caja_mensaje(this, QMessageBox::Information, _t("cuentas_onedrive_conectado"),
                 _t("cuentas_onedrive_conectado_para", {{"quien", q(quien)}}));
}

void DialogoGestionCuentas::on_error_onedrive(const QString& mensaje) {
    caja_mensaje(this, QMessageBox::Critical,
                 _t("explorador_error_en", {{"nube", QStringLiteral("OneDrive")}}),
                 _t("cuentas_error_conexion", {{"nube", QStringLiteral("OneDrive")},
                                               {"error", texto_motor_en_idioma(mensaje)}}));
}

void DialogoGestionCuentas::on_exito_dropbox(const Json& perfil) {
    std::string quien = json_util::texto(perfil, "nombre");
    if (quien.empty()) {
        // The last resort is a generic, translated user label, passed as the default for a missing
        // address, so the message does not end without a name.
        quien = json_util::texto(perfil, "correo", _t("cuentas_usuario_dropbox").toStdString());
    }
    // Called here although the core has its own connection to `exito`: that one was made after
    // this slot's and would come too late for the cards drawn on the next line.
    nucleo_.actualizar_interfaz_estado_cuenta();
    cargar_tarjetas_proveedores();
    refrescar_perfiles_en_segundo_plano(nucleo_, this, false,
                                        [this] { cargar_tarjetas_proveedores(); });
    emit cuenta_actualizada(QStringLiteral("dropbox"));
    caja_mensaje(this, QMessageBox::Information, _t("cuentas_dropbox_conectado"),
                 _t("cuentas_dropbox_vinculado", {{"quien", q(quien)}}));
}

void DialogoGestionCuentas::on_error_dropbox(const QString& mensaje) {
    caja_mensaje(this, QMessageBox::Critical,
                 _t("explorador_error_en", {{"nube", QStringLiteral("Dropbox")}}),
                 _t("cuentas_error_conexion", {{"nube", QStringLiteral("Dropbox")},
                                               {"error", texto_motor_en_idioma(mensaje)}}));
}

// `id` must be known to the registry, as the provider is used without a test. Nothing changes
// until the user confirms.
void DialogoGestionCuentas::desvincular_proveedor(const std::string& id) {
    auto proveedor = nucleo_.gestor_proveedores().obtener_proveedor(id);
    const QString nombre = q(proveedor->nombre_visual());
    if (!caja_pregunta(this, _t("cuentas_desvincular_nube", {{"nube", nombre}}),
                       _t("cuentas_pregunta_desvincular", {{"nube", nombre}}))) {
        return;
    }
    if (id == ID_GOOGLE_DRIVE) {
        nucleo_.cerrar_sesion_google();
    } else {
        // An exception must not escape into the event loop from a click handler. Whether the
        // sign-out worked is judged below by asking the provider, not by how this call ended.
        try {
            proveedor->cerrar_sesion();
        } catch (...) {
        }
        nucleo_.actualizar_interfaz_estado_cuenta();
    }
    // Checked for both routes. A provider that still reports a session is logged and shown as a
    // failure in a toast.
    if (proveedor->esta_autenticado()) {
        nucleo_.log("[Error] No se pudo cerrar la sesión de " + nombre.toStdString() + ".");
        nucleo_.mostrar_toast(
            _t("toast_no_se_pudo_desconectar", {{"nombre", nombre}}).toStdString(), true);
    }
    // Runs after a failure too: the card is rebuilt from the actual state, so an account that is
    // still linked keeps its unlink button.
    cargar_tarjetas_proveedores();
    emit cuenta_actualizada(q(id));
}

} // namespace tarvelin::ui
