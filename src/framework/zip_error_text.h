// libzip's failures said in Spanish: its own texts are English ("Failure to
// create temporary file: No such file or directory"). One table for every
// layer that reads or writes zip archives (backups, workbooks).
#pragma once

#include <string>

struct zip_error;

namespace velmora {

// libzip's error code (ZIP_ER_*) and the system's error number behind it
// (0 when none), the latter in fileErrorText's words: "no se pudo crear el
// archivo temporal: no hay permiso".
std::string zipErrorText(int zipError, int systemError = 0);
// The same for an error libzip keeps: its system number is said only when
// it is the system's (not zlib's).
std::string zipErrorText(const zip_error* error);

}  // namespace velmora
