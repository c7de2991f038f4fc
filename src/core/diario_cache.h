// The journal beside the file cache: every change to the caches since their last save, one line
// each, appended in small batches, so that a process killed in the middle of a run keeps what
// it finished without rewriting the whole cache after every upload. The caches' own files keep
// their format; the journal is folded into them by the next save and then removed.
//
// A line is a tag, a blank and a JSON text; the first line names the cache file the journal
// builds on (its size and modification time when the journal was started). A journal whose base
// is not the cache file on disk belongs to an older generation: that file was rewritten since,
// with everything the journal holds, so the journal is dropped instead of replayed over it. A
// last line without its line break (the process died while writing it) is ignored, and so is
// any line that does not read back.
//
// Not thread-safe: its owner's lock guards it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

namespace tarvelin {

class DiarioCache {
public:
    // The kinds of line.
    static constexpr char ARCHIVO = '+';         // {"ruta": {entry}}: a file entry set
    static constexpr char ARCHIVO_QUITADO = '-'; // "ruta": a file entry removed
    static constexpr char CARPETA = 'c';         // {"ruta": "id"}: a folder id set
    static constexpr char CARPETA_QUITADA = 'x'; // "ruta": a folder id removed

    // A batch is written once it holds this many lines, or once its first line waited this long.
    static constexpr std::size_t LINEAS_POR_LOTE = 16;
    static constexpr std::chrono::milliseconds ESPERA_MAXIMA_LOTE{100};

    // `ruta`: the journal itself; `ruta_base`: the cache file it builds on.
    DiarioCache(std::filesystem::path ruta, std::filesystem::path ruta_base);
    // Writes what is still pending.
    ~DiarioCache();
    DiarioCache(const DiarioCache&) = delete;
    DiarioCache& operator=(const DiarioCache&) = delete;

    // Replays the journal on disk through `aplicar(tipo, json)`, line by line, in order, when it
    // builds on the cache file as it is now; otherwise removes it. True when lines were replayed.
    // Later lines are appended to the same journal.
    bool reproducir(const std::function<void(char tipo, std::string_view json)>& aplicar);

    // Adds one line to the batch, writing the batch when it is full or old enough.
    void anotar(char tipo, std::string_view json);
    // Writes the batch when its first line waited long enough.
    void escribir_si_toca();
    // Writes the batch now. False when the journal could not be written: it then stops taking
    // lines until `descartar` (what it holds is an earlier state, never a wrong one).
    bool escribir_pendiente();
    // Removes the journal and forgets the batch: the caches were saved with everything in it.
    void descartar();

    // Bytes written to the journal so far (the batch not counted).
    std::uintmax_t bytes() const { return bytes_; }
    const std::filesystem::path& ruta() const { return ruta_; }

private:
    std::string cabecera() const;
    bool abrir();

    std::filesystem::path ruta_;
    std::filesystem::path ruta_base_;
    std::ofstream salida_;
    std::string lote_;
    std::size_t lineas_lote_ = 0;
    std::chrono::steady_clock::time_point inicio_lote_{};
    std::uintmax_t bytes_ = 0;
    bool existe_ = false;          // the file is there with its header
    bool sin_salto_final_ = false; // the file ends in a torn line: start on a new one
    bool roto_ = false;
};

} // namespace tarvelin
