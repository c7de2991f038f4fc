// One folder's entries as the walk sees them, including entries whose type the file system does
// not report (some network and older file systems): a link to a folder must still be known as a
// link, so the walk never follows it out of the synchronised folder.
#include "fixtures/directorio_temporal.h"
#include "plataforma/directorio.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarvelin;
namespace fs = std::filesystem;

namespace {

class Directorio : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "carpeta");
        fs::create_directories(dir_ / "fuera");
        std::ofstream(dir_ / "carpeta" / "archivo.txt") << "hola";
        fs::create_directory_symlink(dir_ / "fuera", dir_ / "carpeta" / "enlace_carpeta");
        fs::create_symlink(dir_ / "carpeta" / "archivo.txt", dir_ / "carpeta" / "enlace_archivo");
        ASSERT_EQ(::mkfifo((dir_ / "carpeta" / "tubo").c_str(), 0600), 0);
        fd_ = ::open((dir_ / "carpeta").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override { ::close(fd_); }

    prueba::DirectorioTemporal dir_;
    int fd_ = -1;
};

TEST_F(Directorio, ElTipoDeCadaEntradaConOSinAyudaDelSistemaDeArchivos) {
    struct Caso {
        const char* nombre;
        unsigned char tipo_informado; // what a file system that reports types would give
        bool directorio, enlace, con_tamano;
    };
    const Caso casos[] = {
        {"archivo.txt", DT_REG, false, false, true},
        {"enlace_carpeta", DT_LNK, true, true, false},
        {"enlace_archivo", DT_LNK, false, true, true},
        {"tubo", DT_FIFO, false, false, true},
    };
    for (const Caso& c : casos) {
        for (const unsigned char tipo :
             {c.tipo_informado, static_cast<unsigned char>(DT_UNKNOWN)}) {
            const auto e = plataforma::detalle::leer_entrada(fd_, c.nombre, tipo, true);
            EXPECT_EQ(e.nombre, c.nombre);
            EXPECT_EQ(e.es_directorio, c.directorio) << c.nombre << " type " << int(tipo);
            EXPECT_EQ(e.es_enlace, c.enlace) << c.nombre << " type " << int(tipo);
            ASSERT_EQ(e.estado.has_value(), c.con_tamano) << c.nombre << " type " << int(tipo);
            if (e.estado) {
                EXPECT_EQ(e.estado->es_especial, std::string(c.nombre) == "tubo") << c.nombre;
            }
        }
    }
    const auto carpeta_propia = plataforma::detalle::leer_entrada(fd_, ".", DT_UNKNOWN, true);
    EXPECT_TRUE(carpeta_propia.es_directorio);
    EXPECT_FALSE(carpeta_propia.es_enlace);
}

TEST_F(Directorio, ListarDevuelveCadaEntradaUnaVez) {
    const auto entradas = plataforma::listar_directorio(dir_ / "carpeta", false);
    ASSERT_TRUE(entradas);
    EXPECT_EQ(entradas->size(), 4u);
    EXPECT_FALSE(plataforma::listar_directorio(dir_ / "no_existe", false));
}

} // namespace
