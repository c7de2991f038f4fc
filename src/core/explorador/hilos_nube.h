// One-shot background workers for the pickers and the explorer: a folder listing, a listing of
// files and folders, and a folder creation, each calling one provider on its own thread and
// reporting through a signal delivered to the thread that owns the object (the GUI thread).
// Listings report page by page as the cloud delivers them (`pagina_cargada`, none or more), then
// end with either `listado_completo` or `error_ocurrido`.
//
// A worker is never destroyed while it runs: a screen that goes away while its worker is still
// inside a provider call hands it to `entregar_hilo`, which cuts its signals, asks a listing to
// stop after its current page and deletes the worker once it has finished.
#pragma once

#include "services/proveedores/proveedor_nube.h"

#include <QString>
#include <QThread>

#include <memory>
#include <string>
#include <vector>

namespace tarvelin {

using ListaEntradas = std::vector<Json>;

class HiloCargarCarpetasDrive : public QThread {
    Q_OBJECT
public:
    // `proveedor` may be null (reported as an error); `nombre_visual` names it in messages.
    HiloCargarCarpetasDrive(std::shared_ptr<ProveedorNube> proveedor, std::string nombre_visual,
                            std::string id_padre = std::string(ID_RAIZ), QObject* padre = nullptr);
signals:
    void pagina_cargada(const tarvelin::ListaEntradas& carpetas);
    void listado_completo();
    void error_ocurrido(const QString& mensaje);

protected:
    void run() override;

private:
    std::shared_ptr<ProveedorNube> proveedor_;
    const std::string nombre_visual_;
    const std::string id_padre_;
};

class HiloCrearCarpetaDrive : public QThread {
    Q_OBJECT
public:
    HiloCrearCarpetaDrive(std::shared_ptr<ProveedorNube> proveedor, std::string nombre_visual,
                          std::string nombre, std::string id_padre = std::string(ID_RAIZ),
                          QObject* padre = nullptr);
signals:
    void carpeta_creada(const tarvelin::Json& resultado);
    void error_ocurrido(const QString& mensaje);

protected:
    void run() override;

private:
    std::shared_ptr<ProveedorNube> proveedor_;
    const std::string nombre_visual_;
    const std::string nombre_;
    const std::string id_padre_;
};

class HiloExploradorNube : public QThread {
    Q_OBJECT
public:
    HiloExploradorNube(std::shared_ptr<ProveedorNube> proveedor, std::string nombre_visual,
                       std::string id_carpeta = std::string(ID_RAIZ), std::string filtro = {},
                       QObject* padre = nullptr);
signals:
    void pagina_cargada(const tarvelin::ListaEntradas& entradas);
    void listado_completo();
    void error_ocurrido(const QString& mensaje);

protected:
    void run() override;

private:
    std::shared_ptr<ProveedorNube> proveedor_;
    const std::string nombre_visual_;
    const std::string id_carpeta_;
    const std::string filtro_;
};

// The explorer's folder actions; "crear" is the only one.
class HiloAccionCarpeta : public QThread {
    Q_OBJECT
public:
    HiloAccionCarpeta(std::shared_ptr<ProveedorNube> proveedor, std::string nombre_visual,
                      std::string accion, std::string nombre,
                      std::string id_padre = std::string(ID_RAIZ), QObject* padre = nullptr);
signals:
    void accion_exitosa(const QString& mensaje);
    void error_ocurrido(const QString& mensaje);

protected:
    void run() override;

private:
    std::shared_ptr<ProveedorNube> proveedor_;
    const std::string nombre_visual_;
    const std::string accion_;
    const std::string nombre_;
    const std::string id_padre_;
};

// Takes over a worker whose screen is going away: its signals are cut (no late result reaches
// anyone) and it deletes itself when it has finished (at once when it is not running).
void entregar_hilo(QThread* hilo);

} // namespace tarvelin
