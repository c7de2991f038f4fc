// Texts the engine, the sign-ins, the clouds' default names and the mirror guard word in Spanish,
// as the console and the log keep them, shown in the window's language: an English window reads
// them in English through the catalogue. A text none of them matches is shown as it came.
#pragma once

#include <QString>

#include <string>

namespace tarvelin {

// `texto` in the active language. Each known text is matched against its Spanish catalogue
// entry, a placeholder standing for any value; the values that are known texts themselves (a
// sign-in error's detail, a name check's reason) are put in the active language too.
std::string texto_motor_en_idioma(const std::string& texto);
QString texto_motor_en_idioma(const QString& texto);

// A remote location as the window shows it: the cloud's root name at its start ("Mi unidad",
// "Raíz WebDAV / Fotos") in the active language; the folder names after it are the cloud's.
// Stored paths keep the Spanish root.
QString ruta_remota_en_idioma(const QString& ruta);

} // namespace tarvelin
