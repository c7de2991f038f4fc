// Faults no code handles (an invalid memory access, an illegal instruction, a damaged heap).
//
// Where the process sees such a fault before the system's own handling (Windows), a crash report
// in the layout of `crash.log` is written to standard error and appended to the report file, and
// the process ends at once with the fault's code. Ending at once matters: the system's handling
// starts a debugger first while the other threads run on, and a process that went that way has
// been seen to end with exit code 0, so the fault passed for a success. Where the system itself
// ends the process with a failure status and nothing else runs (a POSIX signal's default action),
// nothing is installed.
#pragma once

#include <filesystem>

namespace tarvelin::plataforma {

// Call once, early in `main`. `registro` is the report file; its folder is made when missing.
// True when this system writes a report for such a fault.
bool instalar_fin_por_fallo_grave(const std::filesystem::path& registro);

} // namespace tarvelin::plataforma
