// The settings tab's account side: the session button, the account card and the disconnection
// of one or every cloud.
#include "core/aplicacion/nucleo_aplicacion.h"
#include "core/aplicacion/textos_motor.h"
#include "services/proveedores/gestor_proveedores.h"
#include "ui/components/cajas.h"
#include "ui/components/presentacion_nube.h"
#include "ui/cuentas/refresco_perfiles.h"
#include "ui/estilo/estilos.h"
#include "ui/estilo/tema.h"
#include "ui/iconos/iconos.h"
#include "ui/tabs/tab_ajustes.h"
#include "utils/formato.h"
#include "utils/i18n.h"

#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace tarvelin::ui {

namespace {

// Shows the connected cloud accounts on the settings tab and signs them out. The manager's
// provider list, filtered by its "autenticado" flag, decides what the session button says and
// does, unless a caller hands in its own list of accounts. With no session the button leads to
// account management, with one it asks about that account, and with several it opens a menu. Both
// sign-out paths redraw the card first and then ask the providers again, so the message to the
// user rests on their state after the attempt and not on the call having returned.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// An id for which habilidades_de finds nothing still gets an icon, the red sign-out one, so each
// row of the disconnection menu has a picture.
QIcon icono_menu_proveedor(const std::string& id) {
    if (habilidades_de(id)) {
        return icono_nube(id, 16);
    }
    return Iconos::logout(16, color_token("rojo_error"));
}

} // namespace

// --- Accounts ---------------------------------------------------------------------------------

void TabAjustes::actualizar_estado_sesion(const std::vector<Json>* cuentas) {
    // A null pointer means "ask the manager", and its entries are filtered by "autenticado". A
    // given list is taken as the connected accounts themselves: entries that are not objects or
    // have no id are dropped, but no session flag is checked. An empty list that is not null
    // therefore shows the signed-out state without a query.
    std::vector<Json> lista;
    if (cuentas) {
        for (const Json& c : *cuentas) {
            if (c.is_object() && c.contains("id")) {
                lista.push_back(c);
            }
        }
    } else {
        for (const Json& r : nucleo_.gestor_proveedores().listar_proveedores_disponibles()) {
            if (json_util::booleano(r, "autenticado")) {
                lista.push_back(r);
            }
        }
    }
    cuentas_conectadas_ = static_cast<int>(lista.size());
    if (lista.empty()) {
        // The card is reset field by field here because actualizar_info_cuenta does not run on
        // this branch. Without it the name and quota of the account that just left would stay on
        // screen.
        btn_sesion->setText(QStringLiteral(" ") + _t("btn_iniciar_sesion"));
        btn_sesion->setAccessibleName(_t("btn_iniciar_sesion"));
        btn_sesion->setIcon(Iconos::cloud(16, color_token("sobre_acento")));
        btn_sesion->setStyleSheet(boton_primario_style());
        lbl_usuario->setText(_t("cuenta_no_vinculada"));
        lbl_avatar->setPixmap(Iconos::user(26, color_token("gris_texto")).pixmap(26, 26));
        lbl_cuota_texto->setText(_t("almacenamiento_iniciar"));
        barra_cuota->setValue(0);
    } else {
        // One account is named on the button, several are only counted: a single entry gives its
        // "nombre" (or "Cuenta" if it has none), three entries give the plural text with cantidad
        // 3. The leading space only separates text from icon, which is why the accessible name
        // below is trimmed.
        const QString texto =
            lista.size() == 1
                ? QStringLiteral(" ") +
                      _t("ajustes_desconectar_cuenta",
                         {{"nombre", q(json_util::texto(lista.front(), "nombre", "Cuenta"))}})
                : QStringLiteral(" ") + _t("ajustes_desconectar_cuentas",
                                           {{"cantidad", static_cast<qlonglong>(lista.size())}});
        btn_sesion->setText(texto);
        btn_sesion->setAccessibleName(texto.trimmed());
        btn_sesion->setIcon(Iconos::logout(16, color_token("icono_salir")));
        btn_sesion->setStyleSheet(boton_peligro_style());
        actualizar_info_cuenta();
    }
    actualizar_resumen_multinube();
}

void TabAjustes::actualizar_info_cuenta() {
    // Only Google's profile feeds the name, address and quota of the card. When the core holds no
    // profile yet, the method returns before touching a widget, so the card keeps what it showed.
    const Json& perfil = nucleo_.obtener_info_cuenta_google();
    if (!perfil.is_object() || perfil.empty()) {
        return;
    }
    const std::string nombre =
        json_util::texto(perfil, "nombre", _t("ajustes_usuario_google").toStdString());
    std::string correo = json_util::texto(perfil, "correo");
    if (correo.empty()) {
        correo = json_util::texto(perfil, "email");
    }
    // The presence of the key decides, not its value: a profile with "uso_bytes" equal to 0 counts
    // as zero used and does not fall through to "usado_bytes".
    const std::int64_t usado = perfil.contains("uso_bytes")
                                   ? json_util::entero(perfil, "uso_bytes")
                                   : json_util::entero(perfil, "usado_bytes");
    const std::int64_t cuota = json_util::entero(perfil, "limite_bytes", 0);
    lbl_usuario->setText(texto_motor_en_idioma(q(nombre)) + QStringLiteral("  (") +
                         texto_motor_en_idioma(q(correo)) + QLatin1Char(')'));
    lbl_avatar->setPixmap(Iconos::user(26).pixmap(26, 26));
    // A limit of zero or less cannot be divided by, so that case shows the used amount alone. The
    // percentage is rounded down, so 99.9 reads as 99. Only the bar is clamped: 12 GB used of a 10
    // GB limit fills the bar to 100 while the text says 120.
    if (cuota > 0) {
        const auto porcentaje = static_cast<std::int64_t>(
            std::floor(static_cast<double>(usado) / static_cast<double>(cuota) * 100.0));
        barra_cuota->setValue(static_cast<int>(std::clamp<std::int64_t>(porcentaje, 0, 100)));
        lbl_cuota_texto->setText(
            _t("almacenamiento_usado", {{"usado", q(formatear_bytes(static_cast<double>(usado)))},
                                        {"limite", q(formatear_bytes(static_cast<double>(cuota)))},
                                        {"porcentaje", static_cast<qlonglong>(porcentaje)}}));
    } else {
        lbl_cuota_texto->setText(_t("ajustes_almacenamiento_solo_usado",
                                    {{"usado", q(formatear_bytes(static_cast<double>(usado)))}}));
    }
}

void TabAjustes::refrescar_cuota() {
    // The button stays off while the profiles are being queried, so a second click cannot start
    // another round. The callback checks bloqueado_ when it runs, not now: if the tab was locked
    // in the meantime, the button remains disabled.
    btn_actualizar_cuota->setEnabled(false);
    // Google's profile comes through the core's silent refresh; the other clouds through their
    // own profile queries. Both answer on the GUI thread and push the new state here.
    nucleo_.actualizar_perfil_google();
    refrescar_perfiles_en_segundo_plano(nucleo_, this, true,
                                        [this] { btn_actualizar_cuota->setEnabled(!bloqueado_); });
}

void TabAjustes::actualizar_resumen_multinube() {
    int n = 0;
    try {
        for (const Json& r : nucleo_.gestor_proveedores().listar_proveedores_disponibles()) {
            n += json_util::booleano(r, "autenticado") ? 1 : 0;
        }
    } catch (...) {
        // If the list cannot be read, the label keeps its last count instead of showing a wrong
        // zero.
        return;
    }
    lbl_multinube_resumen->setText(_t("ajustes_resumen_multinube", {{"vinculadas", n}}));
}

void TabAjustes::abrir_gestion_cuentas() {
    emit gestionar_cuentas_solicitado();
    actualizar_resumen_multinube();
}

void TabAjustes::gestionar_sesion() {
    // The list is read again rather than taken from cuentas_conectadas_, so the choice follows the
    // sessions of this moment even if the button's text was set earlier.
    std::vector<Json> conectados;
    for (const Json& r : nucleo_.gestor_proveedores().listar_proveedores_disponibles()) {
        if (json_util::booleano(r, "autenticado")) {
            conectados.push_back(r);
        }
    }
    if (conectados.empty()) {
        abrir_gestion_cuentas();
        return;
    }
    if (conectados.size() == 1) {
        const std::string id = json_util::texto(conectados.front(), "id");
        const QString nombre = q(json_util::texto(conectados.front(), "nombre", "Cuenta"));
        if (caja_pregunta(window(), _t("ajustes_titulo_desconectar"),
                          _t("ajustes_pregunta_desconectar_una", {{"nombre", nombre}}))) {
            desconectar_proveedor(id, nombre);
        }
        return;
    }
    mostrar_menu_desconexion();
}

void TabAjustes::mostrar_menu_desconexion() {
    // The menu lives on the stack, which works because exec below does not return until it closes,
    // and the actions run while it still exists. Changing exec to popup would destroy the menu as
    // soon as this method ends.
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("menu_desconexion"));
    menu.setStyleSheet(
        qss_con_paleta("QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: "
                       "8px; padding: 6px; font-family: %5; font-size: 12px; }QMenu::item { "
                       "padding: 8px 24px 8px 12px; border-radius: 6px; }QMenu::item:selected { "
                       "background: rgba(239, 68, 68, 0.12); color: @rojo_error; }QMenu::separator "
                       "{ height: 1px; background: %4; margin: 4px 6px; }")
            .arg(color_token("superficie_tarjeta"), color_token("texto_primario"),
                 color_token("borde_medio"), color_token("borde_sutil"), PILA_FUENTES));
    // The addresses come from the core's last account state: opening the menu never waits for
    // a cloud.
    for (const Json& c : nucleo_.cuentas_activas()) {
        const std::string id = json_util::texto(c, "id");
        const QString nombre = q(json_util::texto(c, "nombre", "Cuenta"));
        QString texto =
            QStringLiteral(" ") + _t("ajustes_desconectar_cuenta", {{"nombre", nombre}});
        const std::string correo = json_util::texto(c, "correo");
        if (!correo.empty()) {
            texto += QStringLiteral(" (") + q(correo) + QLatin1Char(')');
        }
        // The id and the name are captured by value because the loop's variables are gone by the
        // time an entry is chosen. The question comes before the sign-out, as in the
        // single-account case of gestionar_sesion.
        connect(menu.addAction(icono_menu_proveedor(id), texto), &QAction::triggered, this,
                [this, id, nombre] {
                    if (caja_pregunta(window(), _t("ajustes_titulo_desconectar"),
                                      _t("ajustes_pregunta_desconectar", {{"nombre", nombre}}))) {
                        desconectar_proveedor(id, nombre);
                    }
                });
    }
    menu.addSeparator();
    connect(menu.addAction(Iconos::logout(16, color_token("rojo_error")),
                           QStringLiteral(" ") + _t("ajustes_desconectar_todas")),
            &QAction::triggered, this, &TabAjustes::desconectar_todas);
    menu.addSeparator();
    connect(menu.addAction(Iconos::cloud(16, color_token("azul_accion")),
                           QStringLiteral(" ") + _t("ajustes_gestionar_multinube") +
                               QStringLiteral("...")),
            &QAction::triggered, this, &TabAjustes::abrir_gestion_cuentas);
    // The position is the button's lower left corner plus two pixels, turned into screen
    // coordinates, so the menu hangs just below the button.
    menu.exec(btn_sesion->mapToGlobal(QPoint(0, btn_sesion->height() + 2)));
}

void TabAjustes::desconectar_proveedor(const std::string& id, const QString& nombre) {
    // The provider is fetched before the sign-out because it is asked again afterwards. Google
    // goes through the core's own method; for the others the session is closed directly, and the
    // core is then told to refresh its account state.
    auto proveedor = nucleo_.gestor_proveedores().obtener_proveedor(id);
    if (id == ID_GOOGLE_DRIVE) {
        nucleo_.cerrar_sesion_google();
    } else {
        try {
            // An exception here is not the verdict. The method goes on to esta_autenticado below,
            // which decides between the error and the success message.
            proveedor->cerrar_sesion();
        } catch (...) {
        }
        nucleo_.actualizar_interfaz_estado_cuenta();
    }
    actualizar_estado_sesion();
    // Success is claimed only when the provider really holds no session any more.
    if (proveedor->esta_autenticado()) {
        nucleo_.log("[Error] No se pudo cerrar la sesión de " + nombre.toStdString() + ".");
        nucleo_.mostrar_toast(
            _t("toast_no_se_pudo_desconectar", {{"nombre", nombre}}).toStdString(), true);
        return;
    }
    nucleo_.mostrar_toast(_t("toast_cuenta_desconectada").toStdString());
}

void TabAjustes::desconectar_todas() {
    if (!caja_pregunta(window(), _t("ajustes_desconectar_todas"),
                       _t("ajustes_pregunta_desconectar_todas"))) {
        return;
    }
    auto& gestor = nucleo_.gestor_proveedores();
    for (const Json& r : gestor.listar_proveedores_disponibles()) {
        const std::string id = json_util::texto(r, "id");
        if (id == ID_GOOGLE_DRIVE) {
            continue; // signed out below, with the core's own bookkeeping
        }
        // Each provider has its own try block, so one that throws does not keep the rest
        // connected. Whatever fails shows up in the second pass over the list.
        try {
            gestor.obtener_proveedor(id)->cerrar_sesion();
        } catch (...) {
        }
    }
    nucleo_.cerrar_sesion_google();
    actualizar_estado_sesion();
    // The list is read a second time after the sign-outs, and the names still marked as
    // authenticated are collected. The log receives them joined by commas, for example "A, B",
    // while the toast only says that some could not be disconnected.
    std::vector<std::string> quedan;
    for (const Json& r : gestor.listar_proveedores_disponibles()) {
        if (json_util::booleano(r, "autenticado")) {
            quedan.push_back(json_util::texto(r, "nombre"));
        }
    }
    if (!quedan.empty()) {
        std::string lista;
        for (const auto& n : quedan) {
            lista += (lista.empty() ? "" : ", ") + n;
        }
        nucleo_.log("[Error] Siguen conectadas: " + lista);
        nucleo_.mostrar_toast(_t("toast_no_se_pudieron_desconectar").toStdString(), true);
        return;
    }
    nucleo_.mostrar_toast(_t("toast_todas_desconectadas").toStdString());
}

} // namespace tarvelin::ui
