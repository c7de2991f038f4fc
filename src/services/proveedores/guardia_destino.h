// Where the program may write or delete in a cloud: only inside the destination of the run,
// and only through names that address one item. A server's listing is not trusted to say so: a
// member named ".." or "a%2Fb" would otherwise make a deletion address the folder above, or a
// different item than the one listed. Every provider checks the names it lists and the paths it
// sends here, and the engine checks every deletion and replacement against the destination.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "services/proveedores/registros_nube.h"

namespace tarvelin::guardia {

// A name fit to address one item below a folder: not empty, not "." or "..", free of "/", "\"
// and NUL. Names are taken decoded (an href "a%2Fb.txt" is the name "a/b.txt", refused); a name
// that holds percent text of its own ("100%2F") is a name like any other and is encoded again
// whenever it goes into a URL.
bool nombre_valido(std::string_view nombre);

// A path of item names joined by "/": empty segments (leading, trailing or doubled "/") are
// dropped, and the path is refused (none) when any segment is not a valid name: dot segments are
// refused, never resolved. "root", "" and "/" give "" (the top of the account).
std::optional<std::string> normalizar_ruta(std::string_view ruta);

// True when `ruta` lies strictly below `raiz`, both read as above (the top "" holds every
// non-empty path). A path that cannot be normalised is never inside.
bool ruta_dentro_de(std::string_view raiz, std::string_view ruta);

// An opaque id (Drive, Graph) fit to go into a request: a valid name that is not "root".
bool id_opaco_valido(std::string_view id);

// The listed name of a Drive item and its id are usable (see above).
bool entrada_drive_valida(const Json& entrada);

// One console line saying that a listed name of `nube` is skipped. Control characters are
// shown escaped and the name is cut to a few hundred characters; after many such lines in one
// process the rest are counted, not printed.
void avisar_nombre_omitido(std::string_view nube, std::string_view nombre);

// Where those lines go: standard output until a front end that shows console lines elsewhere
// sets its own.
void establecer_receptor_avisos(std::function<void(const std::string&)> receptor);

} // namespace tarvelin::guardia
