#include "ui/actualizacion/dialogo_actualizacion.h"

#include "core/actualizador/hilo_descarga_actualizacion.h"
#include "core/actualizador/instalador.h"
#include "core/actualizador/version.h"
#include "plataforma/navegador.h"
#include "ui/components/estado_vivo.h"
#include "ui/estilo/estilos.h"
#include "ui/estilo/tema.h"
#include "ui/iconos/iconos.h"
#include "utils/i18n.h"
#include "utils/rutas_utf8.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tarvelin::ui {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

QString mb(qint64 bytes) {
    return QString::number(static_cast<double>(bytes) / 1048576.0, 'f', 1);
}

} // namespace

DialogoActualizacion::DialogoActualizacion(const Json& datos, QWidget* padre, Opciones opciones)
    : QDialog(padre), opciones_(std::move(opciones)) {
    version_remota = actualizador::version_manifiesto(datos);
    if (datos.is_object() && datos.contains("build_date") && datos["build_date"].is_string()) {
        build_date = datos["build_date"].get<std::string>();
    }
    const std::string url = actualizador::url_instalador_manifiesto(datos);
    // Only an https installer address is downloaded; anything else sends the user to the page.
    download_url = url.rfind("https://", 0) == 0 ? url : std::string();
    changelog = actualizador::cambios_manifiesto(datos);
    if (!opciones_.salir) {
        opciones_.salir = [] { QApplication::quit(); };
    }
    if (!opciones_.instalar) {
        opciones_.instalar = [](const std::filesystem::path& ruta) {
            return actualizador::ejecutar_instalador_y_reiniciar(ruta);
        };
    }
    if (!opciones_.abrir_pagina) {
        opciones_.abrir_pagina = [](const std::string& u) { return plataforma::abrir_url(u); };
    }
    construir();
}

DialogoActualizacion::~DialogoActualizacion() {
    detener_descarga();
}

void DialogoActualizacion::construir() {
    setObjectName(QStringLiteral("DialogoActualizacion"));
    setWindowTitle(_t("actualizacion_ventana_titulo", {{"version", q(version_remota)}}));
    setFixedSize(560, 460);
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    const QString secundario = COLOR_TEXTO_SECUNDARIO;
    const QString borde = color_token("borde_sutil");
    const QString fondo_tarjeta = color_token("superficie_recuadro");
    setStyleSheet(QStringLiteral("QDialog#DialogoActualizacion { background: %1; } "
                                 "QLabel { color: %2; font-family: %3; background: transparent; }")
                      .arg(color_token("superficie_dialogo"), COLOR_TEXTO_PRIMARIO, PILA_FUENTES));

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 22, 24, 20);
    col->setSpacing(14);

    // Header.
    auto* cabecera = new QHBoxLayout();
    cabecera->setSpacing(14);
    auto* tile = new QLabel(this);
    tile->setFixedSize(44, 44);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(Iconos::cloud(24, color_token("azul_accion")).pixmap(24, 24));
    tile->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: 10px;")
                            .arg(color_token("fondo_insignia"), borde));
    cabecera->addWidget(tile);
    auto* titulos = new QVBoxLayout();
    titulos->setSpacing(3);
    auto* titulo = new QLabel(_t("actualizacion_titulo"), this);
    titulo->setObjectName(QStringLiteral("lbl_titulo_actualizacion"));
    titulo->setStyleSheet(QStringLiteral("font-family: 'Segoe UI Variable Display', %1; "
                                         "font-size: 13pt; font-weight: 600;")
                              .arg(PILA_FUENTES));
    QString sub = QStringLiteral("Tarvelin Enterprise v") + q(version_remota);
    if (!build_date.empty()) {
        sub += QStringLiteral(" • ") + _t("actualizacion_compilacion", {{"fecha", q(build_date)}});
    }
    auto* subtitulo = new QLabel(sub, this);
    subtitulo->setTextFormat(Qt::PlainText);
    subtitulo->setStyleSheet(QStringLiteral("font-size: 9pt; color: %1;").arg(secundario));
    titulos->addWidget(titulo);
    titulos->addWidget(subtitulo);
    cabecera->addLayout(titulos, 1);
    auto* pildora =
        new QLabel(QStringLiteral("v%1 ➜ v%2")
                       .arg(QString::fromUtf8(actualizador::VERSION_ACTUAL), q(version_remota)),
                   this);
    pildora->setTextFormat(Qt::PlainText);
    pildora->setStyleSheet(
        QStringLiteral("font-size: 8pt; font-weight: 600; background: %1; color: %2; "
                       "border: 1px solid %3; border-radius: 6px; padding: 4px 10px;")
            .arg(color_token("azul_aviso_fondo"), color_token("azul_enlace"),
                 color_token("azul_aviso_borde")));
    cabecera->addWidget(pildora, 0, Qt::AlignTop);
    col->addLayout(cabecera);

    // Changes.
    auto* tarjeta = new QFrame(this);
    tarjeta->setObjectName(QStringLiteral("tarjeta_cambios"));
    tarjeta->setStyleSheet(QStringLiteral("QFrame#tarjeta_cambios { background: %1; border: 1px "
                                          "solid %2; border-radius: 10px; }")
                               .arg(fondo_tarjeta, borde));
    auto* col_tarjeta = new QVBoxLayout(tarjeta);
    col_tarjeta->setContentsMargins(16, 12, 16, 12);
    col_tarjeta->setSpacing(8);
    auto* titulo_cambios = new QLabel(_t("actualizacion_cambios"), tarjeta);
    titulo_cambios->setStyleSheet(QStringLiteral("font-size: 9pt; font-weight: 600;"));
    col_tarjeta->addWidget(titulo_cambios);
    auto* area = new QScrollArea(tarjeta);
    area->setObjectName(QStringLiteral("area_cambios"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }") +
                        scrollbar_style(6));
    auto* lista = new QWidget(area);
    lista->setObjectName(QStringLiteral("lista_cambios"));
    lista->setStyleSheet(QStringLiteral("QWidget#lista_cambios { background: transparent; }"));
    auto* filas = new QVBoxLayout(lista);
    filas->setContentsMargins(0, 0, 0, 0);
    filas->setSpacing(6);
    if (changelog.empty()) {
        auto* vacio = new QLabel(_t("actualizacion_sin_notas"), lista);
        vacio->setWordWrap(true);
        vacio->setStyleSheet(QStringLiteral("font-size: 9pt; color: %1;").arg(secundario));
        filas->addWidget(vacio);
    }
    for (const std::string& cambio : changelog) {
        auto* fila = new QHBoxLayout();
        fila->setSpacing(8);
        auto* vineta = new QLabel(QStringLiteral("•"), lista);
        vineta->setObjectName(QStringLiteral("vineta_cambio"));
        vineta->setStyleSheet(QStringLiteral("font-size: 11pt; font-weight: bold; color: %1;")
                                  .arg(color_token("acento_texto")));
        auto* texto = new QLabel(q(cambio), lista);
        texto->setTextFormat(Qt::PlainText); // server text, never markup
        texto->setWordWrap(true);
        texto->setStyleSheet(QStringLiteral("font-size: 9pt;"));
        fila->addWidget(vineta, 0, Qt::AlignTop);
        fila->addWidget(texto, 1);
        filas->addLayout(fila);
    }
    filas->addStretch(1);
    area->setWidget(lista);
    col_tarjeta->addWidget(area, 1);
    col->addWidget(tarjeta, 1);

    // Progress.
    panel_progreso = new QFrame(this);
    panel_progreso->setObjectName(QStringLiteral("panel_progreso"));
    panel_progreso->setStyleSheet(
        QStringLiteral("QFrame#panel_progreso { background: %1; border-radius: 8px; }")
            .arg(fondo_tarjeta));
    auto* col_prog = new QVBoxLayout(panel_progreso);
    col_prog->setContentsMargins(14, 10, 14, 10);
    col_prog->setSpacing(6);
    auto* fila_estado = new QHBoxLayout();
    lbl_estado = new QLabel(panel_progreso);
    marcar_estado_vivo(lbl_estado, "papel_estado_descarga");
    lbl_estado->setStyleSheet(QStringLiteral("font-size: 9pt; font-weight: 500;"));
    lbl_velocidad = new QLabel(panel_progreso);
    lbl_velocidad->setStyleSheet(QStringLiteral("font-size: 8pt; font-weight: 500; color: %1;")
                                     .arg(color_token("azul_enlace")));
    fila_estado->addWidget(lbl_estado, 1);
    fila_estado->addWidget(lbl_velocidad);
    col_prog->addLayout(fila_estado);
    barra = new QProgressBar(panel_progreso);
    barra->setObjectName(QStringLiteral("barra_descarga"));
    barra->setAccessibleName(_t("actualizacion_progreso_descarga"));
    barra->setRange(0, 100);
    barra->setValue(0);
    barra->setTextVisible(false);
    barra->setFixedHeight(6);
    barra->setStyleSheet(
        qss_con_paleta("QProgressBar { background: %1; border: none; border-radius: 3px; } "
                       "QProgressBar::chunk { background: @azul_accion; border-radius: 3px; }")
            .arg(borde));
    col_prog->addWidget(barra);
    lbl_metricas = new QLabel(panel_progreso);
    lbl_metricas->setTextFormat(Qt::PlainText);
    lbl_metricas->setWordWrap(true);
    lbl_metricas->setStyleSheet(QStringLiteral("font-size: 8pt; color: %1;").arg(secundario));
    col_prog->addWidget(lbl_metricas);
    panel_progreso->hide();
    col->addWidget(panel_progreso);

    lbl_error = new QLabel(this);
    lbl_error->setObjectName(QStringLiteral("lbl_error_actualizacion"));
    lbl_error->setTextFormat(Qt::PlainText);
    lbl_error->setWordWrap(true);
    lbl_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbl_error->setStyleSheet(
        qss_con_paleta("font-size: 8pt; color: @rojo_error; font-weight: 500;"));
    lbl_error->hide();
    col->addWidget(lbl_error);

    // Buttons.
    auto* botones = new QHBoxLayout();
    botones->setSpacing(10);
    btn_cerrar = new QPushButton(_t("btn_cerrar"), this);
    btn_cerrar->setObjectName(QStringLiteral("btn_cerrar_actualizacion"));
    btn_cerrar->setAccessibleName(
        opciones_.instalador_disponible ? _t("actualizacion_cerrar_y_salir") : _t("btn_cerrar"));
    btn_cerrar->setFixedSize(100, 36);
    btn_cerrar->setStyleSheet(boton_secundario_style());
    btn_cerrar->setAutoDefault(false);
    connect(btn_cerrar, &QPushButton::clicked, this, &DialogoActualizacion::al_pulsar_cerrar);
    btn_actualizar = new QPushButton(this);
    btn_actualizar->setObjectName(QStringLiteral("btn_actualizar_version"));
    btn_actualizar->setFixedHeight(36);
    btn_actualizar->setStyleSheet(boton_destacado_style());
    btn_actualizar->setCursor(Qt::PointingHandCursor);
    if (!download_url.empty()) {
        btn_actualizar->setText(QStringLiteral(" ") +
                                _t("actualizacion_actualizar_a", {{"version", q(version_remota)}}));
        btn_actualizar->setAccessibleName(
            _t("actualizacion_actualizar_a", {{"version", q(version_remota)}}));
        btn_actualizar->setIcon(Iconos::sync(14, color_token("sobre_acento")));
        connect(btn_actualizar, &QPushButton::clicked, this,
                &DialogoActualizacion::iniciar_descarga);
    } else {
        // No installer named: the vendor's page, never that page saved as an installer.
        btn_actualizar->setText(QStringLiteral(" ") + _t("actualizacion_abrir_pagina"));
        btn_actualizar->setAccessibleName(_t("actualizacion_abrir_pagina"));
        btn_actualizar->setIcon(Iconos::external_link(14, color_token("sobre_acento")));
        const std::string pagina = actualizador::pagina_fabricante();
        btn_actualizar->setEnabled(!pagina.empty());
        connect(btn_actualizar, &QPushButton::clicked, this,
                [this, pagina] { opciones_.abrir_pagina(pagina); });
    }
    botones->addWidget(btn_cerrar);
    botones->addStretch(1);
    botones->addWidget(btn_actualizar);
    col->addLayout(botones);
}

bool DialogoActualizacion::descargando() const {
    return hilo_descarga && hilo_descarga->isRunning();
}

void DialogoActualizacion::iniciar_descarga() {
    if (descargando() || download_url.empty()) {
        return;
    }
    lbl_error->hide();
    btn_actualizar->setEnabled(false);
    btn_actualizar->setText(QStringLiteral(" ") + _t("actualizacion_descargando"));
    btn_cerrar->setEnabled(false);
    panel_progreso->show();
    lbl_estado->setText(_t("actualizacion_descargando_version", {{"version", q(version_remota)}}));
    lbl_metricas->setText(_t("actualizacion_conectando"));
    lbl_velocidad->clear();
    barra->setValue(0);
    auto* hilo = new actualizador::HiloDescargaActualizacion(
        download_url, actualizador::nombre_archivo_instalador(version_remota), this);
    if (opciones_.archivo_ca) {
        hilo->establecer_archivo_ca(*opciones_.archivo_ca);
    }
    connect(hilo, &actualizador::HiloDescargaActualizacion::progreso_descarga, this,
            &DialogoActualizacion::_on_progreso);
    connect(hilo, &actualizador::HiloDescargaActualizacion::descarga_completada, this,
            &DialogoActualizacion::_on_completada);
    connect(hilo, &actualizador::HiloDescargaActualizacion::error_descarga, this,
            &DialogoActualizacion::_on_error);
    connect(hilo, &QThread::finished, hilo, &QObject::deleteLater);
    hilo_descarga = hilo;
    hilo->start();
}

void DialogoActualizacion::_on_progreso(int porcentaje, qint64 recibidos, qint64 total,
                                        double velocidad) {
    barra->setValue(porcentaje);
    if (total > 0) {
        lbl_metricas->setText(
            _t("actualizacion_megas_de",
               {{"recibidos", mb(recibidos)}, {"total", mb(total)}, {"porcentaje", porcentaje}}));
    } else {
        lbl_metricas->setText(
            _t("actualizacion_megas_descargados", {{"recibidos", mb(recibidos)}}));
    }
    lbl_velocidad->setText(
        velocidad > 0 ? QString::number(velocidad, 'f', 1) + QStringLiteral(" MB/s") : QString());
}

void DialogoActualizacion::_on_completada(const QString& ruta) {
    _actualizacion_completada = true;
    barra->setValue(100);
    lbl_velocidad->setText(QStringLiteral("Completado"));
    lbl_estado->setText(_t("actualizacion_instalando"));
    lbl_metricas->setText(_t("actualizacion_iniciando_instalador"));
    if (opciones_.instalar(ruta_qt(ruta))) {
        QTimer::singleShot(800, this, [this] { opciones_.salir(); });
        return;
    }
    lbl_error->setText(
        _t("actualizacion_error_instalador", {{"ruta", QDir::toNativeSeparators(ruta)}}));
    lbl_error->show();
    btn_cerrar->setEnabled(true);
}

void DialogoActualizacion::_on_error(const QString& error) {
    panel_progreso->hide();
    lbl_error->setText(_t("actualizacion_error_descarga", {{"error", error}}));
    lbl_error->show();
    btn_actualizar->setEnabled(true);
    btn_actualizar->setText(QStringLiteral(" ") +
                            _t("actualizacion_reintentar", {{"version", q(version_remota)}}));
    btn_cerrar->setEnabled(true);
}

void DialogoActualizacion::al_pulsar_cerrar() {
    if (opciones_.instalador_disponible) {
        opciones_.salir();
        return;
    }
    // Nothing here installs it: the program keeps working.
    reject();
}

void DialogoActualizacion::keyPressEvent(QKeyEvent* evento) {
    if (evento->key() == Qt::Key_Escape) {
        if (!descargando()) {
            al_pulsar_cerrar();
        }
        evento->accept();
        return;
    }
    QDialog::keyPressEvent(evento);
}

void DialogoActualizacion::detener_descarga() {
    if (!hilo_descarga) {
        return;
    }
    hilo_descarga->cancelar();
    // The download notices the flag within a moment; a thread object is never destroyed while
    // it runs, so past the short wait it is handed over to delete itself once finished.
    if (!hilo_descarga->wait(1000)) {
        auto* hilo = hilo_descarga.data();
        hilo->setParent(nullptr);
        disconnect(hilo, nullptr, this, nullptr);
    }
}

void DialogoActualizacion::closeEvent(QCloseEvent* evento) {
    if (!_actualizacion_completada && descargando()) {
        detener_descarga();
    }
    QDialog::closeEvent(evento);
}

} // namespace tarvelin::ui
