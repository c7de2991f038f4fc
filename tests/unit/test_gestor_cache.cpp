#include "core/gestor_cache.h"
#include "utils/archivos.h"

#include "fixtures/directorio_temporal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

using namespace tarvelin;
using prueba::DirectorioTemporal;

namespace {

struct Rutas {
    // Must stay the first member: the two paths below are initialised from it, and members are
    // built in order of declaration.
    DirectorioTemporal dir;
    std::filesystem::path cache = dir / "sync_cache.json";
    std::filesystem::path carpetas = dir / "sync_folders.json";
};

// Looks at the direct children of the folder, which is where the saves put their temporary files.
bool hay_temporales(const std::filesystem::path& carpeta) {
    for (const auto& e : std::filesystem::directory_iterator(carpeta)) {
        if (e.path().extension() == ".tmp") {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(GestorCache, IdaYVueltaExactaDeValoresDificiles) {
    Rutas r;
    const std::vector<std::pair<std::string, EntradaCache>> entradas = {
        {"/home/ana/fotos/año nuevo/ñandú €.jpg",
         {1700000000.123456789, 1234, "abc", "0123456789abcdef0123456789abcdef"}},
        {"/datos/comillas \"y\" barra \\ #1.txt", {0.1, 0, "id2", std::nullopt}},
        {"/datos/sin_id.bin", {1700000000.0, 7, std::nullopt, std::nullopt}},
        {"/datos/nanos.bin", {1699999999.999999999, 1LL << 40, "x", "y"}},
        {"/datos/con_ctime.bin", {1700000000.5, 2, "w", "v", 1700000100.123456789}},
        // The remote revision a full run confirmed, itself quoted as an ETag is.
        {"/datos/con_remoto.bin", {1.5, 3, "r", "m", std::nullopt, "\"6b39c9a7\""}},
        {"/datos/remoto_y_ctime.bin", {2.5, 4, "r2", std::nullopt, 99.25, "Tue, 01 Jan 2030"}},
        {"/datos/ctrl\t\n.txt", {std::nextafter(1.0e9, 2.0e9), 1, "z", std::nullopt}},
    };
    {
        GestorCache cache(r.cache, r.carpetas);
        for (const auto& [ruta, e] : entradas) {
            cache.actualizar_archivo(ruta, e);
        }
        cache.actualizar_carpeta("/home/ana/fotos", "1AbC");
        cache.actualizar_carpeta("/home/ana/fotos/año nuevo", "/fotos/año nuevo");
        EXPECT_TRUE(cache.guardar_todo());
    }
    EXPECT_FALSE(hay_temporales(r.dir.ruta()));

    GestorCache leida(r.cache, r.carpetas);
    ASSERT_EQ(leida.cantidad_archivos(), entradas.size());
    for (const auto& [ruta, e] : entradas) {
        auto obtenida = leida.obtener_archivo(ruta);
        ASSERT_TRUE(obtenida) << ruta;
        EXPECT_EQ(*obtenida, e) << ruta;
        // Bit for bit: the engine compares mtime with ==.
        EXPECT_EQ(std::memcmp(&obtenida->mtime, &e.mtime, sizeof(double)), 0) << ruta;
    }
    EXPECT_EQ(leida.obtener_id_carpeta("/home/ana/fotos/año nuevo"), "/fotos/año nuevo");
}

TEST(GestorCache, FormatoCompactoEnOrdenDeInsercion) {
    Rutas r;
    GestorCache cache(r.cache, r.carpetas);
    cache.actualizar_archivo("/z/ñ.txt", {1700000000.5, 3, "id1", std::nullopt});
    cache.actualizar_archivo("/a.txt", {12.0, 1, std::nullopt, "m"});
    // Replacing an entry keeps its place.
    cache.actualizar_archivo("/z/ñ.txt", {1700000000.25, 4, "id1", "h"});
    cache.actualizar_carpeta("/z", "root2");
    ASSERT_TRUE(cache.guardar_todo());
    // The whole text is compared, so spacing and field order count. An absent id is written as
    // null, 12.0 keeps its decimal point, and an unknown change time adds no field at all.
    // "/z/ñ.txt" stays ahead of "/a.txt" because entries are not sorted.
    EXPECT_EQ(DirectorioTemporal::leer(r.cache),
              "{\"/z/ñ.txt\": {\"mtime\": 1700000000.25, \"size\": 4, \"id\": \"id1\", "
              "\"md5\": \"h\"}, \"/a.txt\": {\"mtime\": 12.0, \"size\": 1, \"id\": null, "
              "\"md5\": \"m\"}}");
    EXPECT_EQ(DirectorioTemporal::leer(r.carpetas), "{\"/z\": \"root2\"}");
}

// The change time is an optional extra field: written only when known, and a cache written
// before it existed loads with none.
TEST(GestorCache, TiempoDeCambioOpcional) {
    Rutas r;
    {
        GestorCache cache(r.cache, r.carpetas);
        cache.actualizar_archivo("/a.txt", {12.0, 1, "i", "m", 13.5});
        ASSERT_TRUE(cache.guardar_todo());
    }
    EXPECT_EQ(DirectorioTemporal::leer(r.cache),
              "{\"/a.txt\": {\"mtime\": 12.0, \"size\": 1, \"id\": \"i\", \"md5\": \"m\", "
              "\"ctime\": 13.5}}");
    r.dir.escribir("sync_cache.json",
                   "{\"/b.txt\": {\"mtime\": 12.0, \"size\": 1, \"id\": null, \"md5\": null}}");
    GestorCache antigua(r.cache, r.carpetas);
    ASSERT_TRUE(antigua.obtener_archivo("/b.txt"));
    EXPECT_FALSE(antigua.obtener_archivo("/b.txt")->ctime);

    using C = GestorCache::Coincidencia;
    // Loads "/b.txt", which has no change time, from the file written above and adds "/c.txt",
    // which has one. The cases below need both kinds.
    GestorCache cache(r.cache, r.carpetas);
    cache.actualizar_archivo("/c.txt", {12.0, 1, "i", "m", 13.5});
    struct Caso {
        const char* ruta;
        double mtime;
        std::optional<double> ctime;
        C esperada;
    };
    // The modification time decides first: 12.5 against the stored 12.0 is distinta even though
    // the change time agrees. With equal times, 14.0 against 13.5 gives cambio_ctime, and a caller
    // that knows no change time gets igual. sin_ctime means that the stored entry lacks the value,
    // and an unknown path such as "/z.txt" is distinta.
    for (const Caso& c :
         {Caso{"/c.txt", 12.0, 13.5, C::igual}, Caso{"/c.txt", 12.0, std::nullopt, C::igual},
          Caso{"/c.txt", 12.0, 14.0, C::cambio_ctime}, Caso{"/c.txt", 12.5, 13.5, C::distinta},
          Caso{"/b.txt", 12.0, 14.0, C::sin_ctime}, Caso{"/z.txt", 12.0, 14.0, C::distinta}}) {
        EXPECT_EQ(cache.comparar_archivo(c.ruta, c.mtime, 1, c.ctime), c.esperada)
            << c.ruta << " " << c.mtime;
    }
}

TEST(GestorCache, ArchivosFaltantesCorruptosOExtranos) {
    struct Caso {
        const char* nombre;
        std::optional<std::string> contenido_cache;
        std::size_t esperadas;
    };
    // Damage to the file as a whole gives an empty cache instead of an error. The 200000 nested
    // brackets would exhaust the stack of a parser that recurses once per level. In the last case
    // the damage is local: "/a" is kept without id or md5, "/b" is dropped, and one entry remains.
    const Caso casos[] = {
        {"falta", std::nullopt, 0},
        {"json invalido", std::string("{\"/a\": {\"mtime\": 1, "), 0},
        {"lista", std::string("[1, 2]"), 0},
        {"vacio", std::string(""), 0},
        {"anidado sin fin", "{\"/a\": " + std::string(200000, '[') + std::string(200000, ']') + "}",
         0},
        {"entrada sin id ni md5 y otra que no es objeto",
         std::string(R"({"/a": {"mtime": 5, "size": 2}, "/b": 3})"), 1},
    };
    for (const auto& c : casos) {
        // A new folder for each case, so no saved file carries over to the next.
        Rutas r;
        if (c.contenido_cache) {
            r.dir.escribir("sync_cache.json", *c.contenido_cache);
        }
        GestorCache cache(r.cache, r.carpetas);
        EXPECT_EQ(cache.cantidad_archivos(), c.esperadas) << c.nombre;
        // A broken file is replaced at the next save.
        cache.actualizar_archivo("/nuevo", {1.5, 1, "i", std::nullopt});
        EXPECT_TRUE(cache.guardar_todo()) << c.nombre;
        // Entries that survived loading are saved along with the new one: the last case goes from
        // 1 to 2.
        EXPECT_EQ(GestorCache(r.cache, r.carpetas).cantidad_archivos(), c.esperadas + 1)
            << c.nombre;
    }
    Rutas r;
    r.dir.escribir("sync_cache.json", R"({"/a": {"mtime": 5, "size": 2}})");
    auto e = GestorCache(r.cache, r.carpetas).obtener_archivo("/a");
    ASSERT_TRUE(e);
    // The file holds the integer 5, which must load as a double. Fields that are missing come back
    // empty.
    EXPECT_EQ(e->mtime, 5.0);
    EXPECT_FALSE(e->id);
    EXPECT_FALSE(e->md5);
}

// Files this program did not write in its own form (other spacing, escapes, fields of other
// kinds, shapes the quick reader leaves to the general one) load entry for entry as before.
TEST(GestorCache, ArchivosDeOtraFormaSeLeenIgual) {
    using E = EntradaCache;
    struct Caso {
        const char* nombre;
        std::string contenido;
        std::vector<std::pair<std::string, E>> esperadas;
    };
    std::vector<Caso> casos = {
        {"sangrado de otra herramienta",
         "{\n    \"/a\": {\n        \"mtime\": 1.5,\n\t\"size\": 3,\r\n        \"id\": \"x\",\n"
         "        \"md5\": null\n    }\n}\n",
         {{"/a", E{1.5, 3, "x", std::nullopt}}}},
        {"escapes y pares sustitutos",
         R"({"C:\\datos\\\"q\"\/\u00f1\ud83d\ude00\t": {"mtime": 2, "size": 0, "id": "\u20ac"}})",
         {{"C:\\datos\\\"q\"/ñ😀\t", E{2.0, 0, "€", std::nullopt}}}},
        {"campos de otro tipo, desconocidos y repetidos",
         R"({"/b": {"mtime": "x", "size": 12.0, "id": 7, "md5": true, "otro": [], "ctime": 1e3,)"
         R"( "size": -0, "mtime": 4E-1}})",
         {{"/b", E{0.4, 0, std::nullopt, std::nullopt, 1000.0}}}},
        {"clave repetida: el último valor en el primer lugar",
         R"({"/c": {"size": 1}, "/d": {"size": 2}, "/c": {"size": 3}})",
         {{"/c", E{0.0, 3}}, {"/d", E{0.0, 2}}}},
        {"una entrada que no es objeto y otra anidada",
         R"({"/e": 5, "/f": {"size": 1, "x": {"y": 1}}, "/g": {"size": 2}})",
         {{"/f", E{0.0, 1}}, {"/g", E{0.0, 2}}}},
        {"tamaño más allá de 64 bits",
         R"({"/h": {"size": 1e300, "mtime": 3}})",
         {{"/h", E{3.0, 0}}}},
        {"vacío con espacios", " { } ", {}},
        {"sustituto suelto", R"({"/i": {"id": "\ud800"}})", {}},
        {"texto tras el objeto", R"({"/j": {"size": 1}} x)", {}},
        {"número mal formado", R"({"/k": {"size": 01}})", {}},
    };
    // The file is read a piece at a time (1 MiB): a string, an escape or a number cut by a
    // piece's end must read as if whole.
    for (std::size_t relleno = (std::size_t{1} << 20) - 60; relleno < (std::size_t{1} << 20);
         relleno += 7) {
        casos.push_back({"cortada entre piezas",
                         "{" + std::string(relleno, ' ') +
                             R"("/ññ": {"mtime": 1700000000.125, "size": 3, "id": "x"}})",
                         {{"/ññ", E{1700000000.125, 3, "x", std::nullopt}}}});
    }
    for (const auto& c : casos) {
        Rutas r;
        r.dir.escribir("sync_cache.json", c.contenido);
        GestorCache cache(r.cache, r.carpetas);
        EXPECT_EQ(cache.cantidad_archivos(), c.esperadas.size()) << c.nombre;
        for (const auto& [ruta, e] : c.esperadas) {
            EXPECT_EQ(cache.obtener_archivo(ruta), e) << c.nombre << ": " << ruta;
        }
    }
}

// A cache of many pieces (folders sharing their parts, ids that are paths or not, escapes) loads
// entry for entry and saves again byte for byte; one damaged entry late in it leaves the file to
// the general reader, which keeps what it can read.
TEST(GestorCache, ArchivoGrandeIdaYVueltaByteAByte) {
    Rutas r;
    std::vector<std::pair<std::string, EntradaCache>> entradas;
    for (int i = 0; i < 30000; ++i) {
        const std::string carpeta = "/datos/árbol \"" + std::to_string(i / 20) + "\"/";
        EntradaCache e{1700000000.0 + i / 7.0, i, std::nullopt, std::nullopt};
        if (i % 3 != 0) {
            e.id =
                i % 3 == 1 ? "/dav" + carpeta + "f" + std::to_string(i) : "1Ab" + std::to_string(i);
        }
        if (i % 4 == 0) {
            e.md5 = std::string(32, 'a' + static_cast<char>(i % 6));
        }
        if (i % 5 == 0) {
            e.ctime = 1700000100.0 + i;
            e.remoto = "\"" + std::to_string(i) + "-etag\"";
        }
        entradas.emplace_back(carpeta + "f\t" + std::to_string(i) + ".dat", e);
    }
    {
        GestorCache cache(r.cache, r.carpetas);
        for (const auto& [ruta, e] : entradas) {
            cache.actualizar_archivo(ruta, e);
        }
        ASSERT_TRUE(cache.guardar_todo());
    }
    const std::string guardado = DirectorioTemporal::leer(r.cache);
    ASSERT_GT(guardado.size(), std::size_t{3} << 20);
    {
        GestorCache leida(r.cache, r.carpetas);
        ASSERT_EQ(leida.cantidad_archivos(), entradas.size());
        for (const auto& [ruta, e] : entradas) {
            EXPECT_EQ(leida.obtener_archivo(ruta), e) << ruta;
        }
        ASSERT_TRUE(leida.guardar_todo());
        EXPECT_EQ(DirectorioTemporal::leer(r.cache), guardado);
    }
    // A key the quick reader refuses (a bare control character), past the first pieces.
    std::string danado = guardado;
    const auto donde = danado.find("f\\t29990.dat");
    ASSERT_NE(donde, std::string::npos);
    danado.replace(donde + 1, 2, "\t");
    r.dir.escribir("sync_cache.json", danado);
    GestorCache leida(r.cache, r.carpetas);
    EXPECT_EQ(leida.cantidad_archivos(), 0u); // not JSON at all: nothing is trusted
}

TEST(GestorCache, GuardarEnCarpetaImposibleFallaSinTemporal) {
    DirectorioTemporal dir;
    // A path below a regular file cannot be created, even by root.
    auto archivo = dir.escribir("soy_un_archivo", "x");
    GestorCache cache(archivo / "sync_cache.json", archivo / "sync_folders.json");
    cache.actualizar_archivo("/a", {1.0, 1, "i", std::nullopt});
    EXPECT_FALSE(cache.guardar_todo());
    EXPECT_FALSE(hay_temporales(dir.ruta()));
    EXPECT_EQ(DirectorioTemporal::leer(archivo), "x");

    // A target that is a folder cannot be replaced: the temporary file must go away again.
    std::filesystem::create_directory(dir / "sync_cache.json");
    GestorCache otra(dir / "sync_cache.json", dir / "sync_folders.json");
    otra.actualizar_archivo("/a", {1.0, 1, "i", std::nullopt});
    // The failure comes late here: the folder itself is writable, so the temporary file can be
    // created, and it is the final replacement that cannot succeed.
    EXPECT_FALSE(otra.guardar_todo());
    EXPECT_FALSE(hay_temporales(dir.ruta()));
}

// The file cache is written in pieces; a write that fails after the first piece (here a full
// disk) must leave the saved file as it was and no temporary file behind.
TEST(GestorCache, EscrituraFallidaDejaElArchivoAnterior) {
    // /dev/full is a Linux device on which writes fail as if the disk had no space left. Systems
    // without it skip the test.
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    Rutas r;
    GestorCache cache(r.cache, r.carpetas);
    cache.actualizar_archivo("/a", {1.0, 1, "i", std::nullopt});
    ASSERT_TRUE(cache.guardar_todo());
    // Taken after a good save, so that the failed one can be compared with it byte for byte.
    const std::string antes = DirectorioTemporal::leer(r.cache);
    // Several pieces' worth of entries.
    for (int i = 0; i < 20000; ++i) {
        // At over 100 bytes an entry, this comes to about two megabytes of JSON.
        cache.actualizar_archivo("/datos/archivo numero " + std::to_string(i),
                                 {1.5, i, "id" + std::to_string(i), std::string(32, 'f')});
    }
    // The test relies on the name the save gives its temporary file, the target plus ".tmp". With
    // a link to the full device waiting there, the writes go to the device and fail. If that name
    // changes, this test must change with it.
    auto temporal = r.cache;
    temporal += ".tmp";
    std::filesystem::create_symlink("/dev/full", temporal);
    EXPECT_FALSE(cache.guardar_todo());
    EXPECT_EQ(DirectorioTemporal::leer(r.cache), antes);
    // symlink_status looks at the link itself instead of following it to the device, which exists
    // in either case.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporal)));

    // Once the disk has room again, the next save writes everything.
    EXPECT_TRUE(cache.guardar_si_hay_cambios());
    EXPECT_EQ(GestorCache(r.cache, r.carpetas).cantidad_archivos(), 20001u);
}

TEST(GestorCache, EliminarPurgarYLimpiar) {
    Rutas r;
    GestorCache cache(r.cache, r.carpetas);
    // Removing an unknown folder gives an empty result and must not create an entry on the way.
    // For a known folder the result is the id it had.
    EXPECT_FALSE(cache.eliminar_carpeta("/no/esta"));
    EXPECT_EQ(cache.cantidad_carpetas(), 0u);

    cache.actualizar_archivo("/a", {1.0, 1, "i", std::nullopt});
    cache.actualizar_carpeta("/c", "id");
    EXPECT_EQ(cache.eliminar_carpeta("/c"), "id");
    cache.actualizar_carpeta("/c", "id");
    // Puts the cache file on disk, so that its disappearance after the purge proves something.
    ASSERT_TRUE(cache.guardar_todo());

    // A false result goes with a purge that worked: the file is gone and the entries in memory
    // too.
    EXPECT_FALSE(cache.purgar_cache_archivos());
    EXPECT_FALSE(std::filesystem::exists(r.cache));
    EXPECT_EQ(cache.cantidad_archivos(), 0u);
    EXPECT_EQ(cache.obtener_id_carpeta("/c"), "id") << "the purge keeps the folder map";

    cache.actualizar_archivo("/b", {2.0, 2, "j", std::nullopt});
    // The effect reaches beyond memory: the folder map saved above was still on disk, yet a second
    // cache on the same paths finds no folders.
    cache.limpiar_memoria();
    GestorCache leida(r.cache, r.carpetas);
    EXPECT_EQ(leida.cantidad_archivos(), 0u);
    EXPECT_EQ(leida.cantidad_carpetas(), 0u);
}

TEST(GestorCache, TiempoDeModificacionConNanosegundos) {
    DirectorioTemporal dir;
    auto ruta = dir.escribir("f.txt", "x");
    // The first element is the access time and the second the modification time, each as seconds
    // and nanoseconds.
    struct timespec tiempos[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, ruta.c_str(), tiempos, 0), 0);
    auto mtime = tiempo_modificacion(ruta);
    ASSERT_TRUE(mtime);
    // Near 1.7e9 neighbouring doubles lie about 2.4e-7 apart, so the last digits are lost. The
    // expected value is built with the same sum to allow an exact comparison.
    EXPECT_EQ(*mtime, 1700000000.0 + 123456789 * 1e-9);

    Rutas r;
    GestorCache cache(r.cache, r.carpetas);
    cache.actualizar_archivo(ruta.string(), {*mtime, 1, "i", std::nullopt});
    ASSERT_TRUE(cache.guardar_todo());
    // An untouched file must still compare equal after its time has been through the JSON text, or
    // it would look modified.
    EXPECT_EQ(GestorCache(r.cache, r.carpetas).obtener_archivo(ruta.string())->mtime,
              *tiempo_modificacion(ruta));
}

TEST(GestorCache, EstadoDeCambiosOpcionalYOlvidadoConLaCarpeta) {
    Rutas r;
    // The constructor is not given this third path; the cache keeps the feed state beside the
    // folder map.
    const auto ruta_estado = r.carpetas.parent_path() / "sync_changes.json";
    {
        // Older data folders have no feed state at all: everything else loads as before.
        GestorCache cache(r.cache, r.carpetas);
        cache.actualizar_carpeta("/a", "id-a");
        ASSERT_TRUE(cache.guardar_todo());
        EXPECT_FALSE(cache.estado_cambios().obtener("/a"));
        EXPECT_FALSE(std::filesystem::exists(ruta_estado)) << "nothing to store, nothing written";

        EstadoFeed e{"dropbox", "/destino", "cursor-1", 2, {}};
        // Listings are held in memory as text, so the array is converted here and parsed again
        // when it is checked after loading.
        e.listados["c:/destino/sub"] =
            texto_de_lista(Json::array({Json{{"id", "/destino/sub/x"}, {"name", "x"}}}));
        cache.estado_cambios().establecer("/a", e);
        cache.estado_cambios().establecer("/a/dentro", e);
        cache.estado_cambios().establecer("/ab", e);
        // Since guardar_todo above only the feed state has changed, so this save must count it as
        // a change.
        ASSERT_TRUE(cache.guardar_si_hay_cambios());
        // The stored listings are written as JSON arrays of their entries.
        const Json escrito = Json::parse(DirectorioTemporal::leer(ruta_estado));
        EXPECT_EQ(escrito["/a"]["listados"]["c:/destino/sub"][0]["id"], "/destino/sub/x");
        EXPECT_EQ(escrito["/ab"]["posicion"], "cursor-1");
    }
    {
        GestorCache cache(r.cache, r.carpetas);
        auto e = cache.estado_cambios().obtener("/a");
        ASSERT_TRUE(e);
        EXPECT_EQ(e->posicion, "cursor-1");
        EXPECT_EQ(e->ejecuciones, 2);
        EXPECT_EQ(Json::parse(e->listados.at("c:/destino/sub"))[0]["name"], "x");
        EXPECT_EQ(cache.obtener_id_carpeta("/a"), "id-a");

        // Forgetting the folder (its destination changed) takes its feed state and that of the
        // folders below it, not that of a sibling whose name begins alike.
        cache.olvidar_carpeta("/a");
        EXPECT_FALSE(cache.estado_cambios().obtener("/a"));
        EXPECT_FALSE(cache.estado_cambios().obtener("/a/dentro"));
        EXPECT_TRUE(cache.estado_cambios().obtener("/ab"));
        // Forgetting is a change as well. Without this save the old state would come back from
        // disk in the cache opened next.
        ASSERT_TRUE(cache.guardar_si_hay_cambios());
    }
    EXPECT_FALSE(GestorCache(r.cache, r.carpetas).estado_cambios().obtener("/a"));

    // A damaged file, or an entry without a position, is no state: the next run lists in full.
    for (const char* texto : {"{no es json", "[]", R"({"/ab": {"proveedor": "dropbox"}})"}) {
        // "/ab" still had a valid state on disk, so replacing the file also shows that nothing of
        // it is kept elsewhere.
        ASSERT_TRUE(escribir_archivo_atomico(ruta_estado, texto));
        GestorCache cache(r.cache, r.carpetas);
        EXPECT_FALSE(cache.estado_cambios().obtener("/ab")) << texto;
        // The folder id of "/a" went with olvidar_carpeta and stays away after a reload.
        EXPECT_EQ(cache.obtener_id_carpeta("/a"), std::nullopt);
    }
}
