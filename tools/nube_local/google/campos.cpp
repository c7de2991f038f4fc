/*
 * Parses a field selection such as "files(id,name)" into a tree of Campos nodes and cuts JSON
 * values down to it. A node is either complete, taking its value whole, or lists the children
 * wanted. analizar builds the tree through the recursive leer_lista, validar checks the names of
 * one level against one of the sets here, hijo steps down to a nested level, and aplicar does the
 * cutting.
 */
#include "campos.h"

#include <cctype>

#include "errores.h"

namespace tarvelin::nube_local::google {

// These are the names a client may ask for, not those the emulator fills in. "description", for
// one, passes validar although recurso does not produce it, and is then simply absent from the
// answer.
const std::set<std::string> kCamposArchivo = {"kind",
                                              "id",
                                              "name",
                                              "mimeType",
                                              "description",
                                              "starred",
                                              "trashed",
                                              "explicitlyTrashed",
                                              "trashingUser",
                                              "trashedTime",
                                              "parents",
                                              "properties",
                                              "appProperties",
                                              "spaces",
                                              "version",
                                              "webContentLink",
                                              "webViewLink",
                                              "iconLink",
                                              "hasThumbnail",
                                              "thumbnailLink",
                                              "thumbnailVersion",
                                              "viewedByMe",
                                              "viewedByMeTime",
                                              "createdTime",
                                              "modifiedTime",
                                              "modifiedByMeTime",
                                              "modifiedByMe",
                                              "sharedWithMeTime",
                                              "sharingUser",
                                              "owners",
                                              "teamDriveId",
                                              "driveId",
                                              "lastModifyingUser",
                                              "shared",
                                              "ownedByMe",
                                              "capabilities",
                                              "viewersCanCopyContent",
                                              "copyRequiresWriterPermission",
                                              "writersCanShare",
                                              "permissions",
                                              "permissionIds",
                                              "hasAugmentedPermissions",
                                              "folderColorRgb",
                                              "originalFilename",
                                              "fullFileExtension",
                                              "fileExtension",
                                              "md5Checksum",
                                              "sha1Checksum",
                                              "sha256Checksum",
                                              "size",
                                              "quotaBytesUsed",
                                              "headRevisionId",
                                              "contentHints",
                                              "imageMediaMetadata",
                                              "videoMediaMetadata",
                                              "isAppAuthorized",
                                              "exportLinks",
                                              "shortcutDetails",
                                              "contentRestrictions",
                                              "resourceKey",
                                              "linkShareMetadata",
                                              "labelInfo"};

const std::set<std::string> kCamposLista = {"kind", "nextPageToken", "incompleteSearch", "files"};

const std::set<std::string> kCamposAbout = {"kind",
                                            "user",
                                            "storageQuota",
                                            "maxUploadSize",
                                            "importFormats",
                                            "exportFormats",
                                            "maxImportSizes",
                                            "appInstalled",
                                            "folderColorPalette",
                                            "driveThemes",
                                            "canCreateDrives",
                                            "canCreateTeamDrives",
                                            "teamDriveThemes"};

namespace {
// Marked noreturn so that callers may end on it without a return statement.
[[noreturn]] void mal_formado(const std::string& texto) {
    throw ErrorDrive(400, "invalidParameter", "Invalid field selection " + texto, "fields");
}
} // namespace

Campos Campos::analizar(const std::string& texto) {
    Campos c;
    // An empty text is refused too, since leer_lista needs at least one name. "files(id)" and
    // "files/id" build the same tree: files incomplete, with id complete below it.
    if (c.leer_lista(texto, 0, 0) != texto.size()) {
        mal_formado(texto);
    }
    return c;
}

Campos Campos::todos() {
    Campos c;
    // A complete node without children: aplicar returns its input unchanged and validar has
    // nothing to check.
    c.completo_ = true;
    return c;
}

// Reads "item, item(...), a/b" until the end or a closing parenthesis; returns where it stopped.
std::size_t Campos::leer_lista(const std::string& t, std::size_t i, int profundidad) {
    for (;;) {
        while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) {
            ++i;
        }
        // Each item of the list starts again from this node, and the inner loop then goes one
        // level down per slash.
        Campos* nodo = this;
        bool leyo = false;
        for (;;) {
            std::size_t inicio = i;
            while (i < t.size() && (std::isalnum(static_cast<unsigned char>(t[i])) || t[i] == '_' ||
                                    t[i] == '*' || t[i] == '.')) {
                ++i;
            }
            // Catches every place where a name is missing: "a,,b", "a/", "a()" and a comma at the
            // end.
            if (i == inicio) {
                mal_formado(t);
            }
            // An existing child is reused, so "a/b,a/c" collects b and c under one a. In "a,a(b)"
            // the node a stays complete from its first mention and is returned whole.
            nodo = &nodo->hijos_[t.substr(inicio, i - inicio)];
            leyo = true;
            if (i < t.size() && t[i] == '/') {
                ++i;
                continue;
            }
            break;
        }
        while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) {
            ++i;
        }
        if (i < t.size() && t[i] == '(') {
            // The nested call stops on the closing parenthesis without consuming it. It is checked
            // and skipped here, so "a(b" fails inside the call, where the text ends at a depth
            // above 0.
            i = nodo->leer_lista(t, i + 1, profundidad + 1);
            if (i >= t.size() || t[i] != ')') {
                mal_formado(t);
            }
            ++i;
        } else if (leyo) {
            // Only the last name of a path without parentheses is complete. For "a/b" that is b,
            // while a stays a filter that lets through b alone.
            nodo->completo_ = true;
        }
        while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) {
            ++i;
        }
        if (i < t.size() && t[i] == ',') {
            ++i;
            continue;
        }
        // A closing parenthesis ends the list only inside a nested call. At depth 0 it falls
        // through to the error, as does "a b", where a second name follows without a comma.
        if (i < t.size() && t[i] == ')' && profundidad > 0) {
            return i;
        }
        if (i == t.size() && profundidad == 0) {
            return i;
        }
        mal_formado(t);
    }
}

Json Campos::aplicar(const Json& valor) const {
    if (completo_ || hijos_.count("*") != 0) {
        return valor;
    }
    // Arrays take up no level in the selection: it applies to each element. With files(id), an
    // array of two files becomes two objects that hold only their id.
    if (valor.is_array()) {
        Json r = Json::array();
        for (const auto& e : valor) {
            r.push_back(aplicar(e));
        }
        return r;
    }
    // A text, number, boolean or null cannot be cut further, so it is returned whole even if the
    // selection names something below it.
    if (!valor.is_object()) {
        return valor;
    }
    Json r = Json::object();
    for (const auto& [clave, v] : valor.items()) {
        // Goes through the keys of the value, not those of the selection, so a requested field
        // that is missing is left out and not sent as null.
        auto it = hijos_.find(clave);
        if (it != hijos_.end()) {
            r[clave] = it->second.aplicar(v);
        }
    }
    return r;
}

void Campos::validar(const std::set<std::string>& nombres) const {
    // Checks this level only, because the permitted names differ by level; nested selections need
    // their own call on the node from hijo. The error shows the single unknown name, not the whole
    // text.
    for (const auto& [nombre, sub] : hijos_) {
        if (nombre != "*" && nombres.count(nombre) == 0) {
            mal_formado(nombre);
        }
    }
}

const Campos* Campos::hijo(const std::string& nombre) const {
    if (completo_ || hijos_.count("*") != 0) {
        // Everything below is wanted too, and this node already says so: aplicar on it returns any
        // value whole.
        return this;
    }
    auto it = hijos_.find(nombre);
    // Null means the field was not asked for, so the caller must test it before use. The pointer
    // refers into this tree and is valid only while that exists.
    return it == hijos_.end() ? nullptr : &it->second;
}

} // namespace tarvelin::nube_local::google
