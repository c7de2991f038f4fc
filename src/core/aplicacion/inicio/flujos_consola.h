// Standard output and standard error for console lines and reports. No write may fail or stop
// the program: the process may run without a console, with a closed pipe, or with a reader that
// went away. Text goes out as UTF-8; invalid sequences are replaced, never passed on.
#pragma once

#include <QDateTime>

#include <string>
#include <string_view>

namespace tarvelin {

// Prepares both streams once, first thing in `main` (see plataforma::preparar_flujos_estandar).
void preparar_flujos_consola();

// One line (a line break is added) to standard output or standard error, flushed at once.
// Thread-safe: lines from different threads never interleave. Failures are ignored.
void escribir_linea_salida(std::string_view linea);
void escribir_linea_error(std::string_view linea);
// Text as it is (no line break added), for reports that bring their own.
void escribir_error(std::string_view texto);

// A console line as the console tab shows it: "[HH:MM:SS] " + the line, in local time.
std::string linea_con_hora(std::string_view linea, const QDateTime& momento);
std::string linea_con_hora(std::string_view linea);

// Valid UTF-8: every invalid byte replaced by U+FFFD.
std::string utf8_valido(std::string_view texto);

// Control characters (C0 but line break and tab, DEL, C1) written as "\x1b" or "\u009b": a file
// name holding a terminal escape sequence is shown, never obeyed by the terminal. With
// `una_linea` line breaks are escaped too. Expects valid UTF-8.
std::string sin_controles(std::string_view texto, bool una_linea = false);

} // namespace tarvelin
