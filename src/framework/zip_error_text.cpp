#include "framework/zip_error_text.h"

#include <zip.h>

#include "framework/whole_file.h"

namespace velmora {

namespace {

std::string zipCodeText(int zipError) {
  switch (zipError) {
    case ZIP_ER_OK: return "sin error";
    case ZIP_ER_RENAME: return "no se pudo renombrar el archivo temporal";
    case ZIP_ER_CLOSE: return "no se pudo cerrar el archivo";
    case ZIP_ER_SEEK:
    case ZIP_ER_READ: return "no se pudo leer el archivo";
    case ZIP_ER_WRITE: return "no se pudo escribir el archivo";
    case ZIP_ER_CRC: return "el control CRC no coincide";
    case ZIP_ER_NOENT: return "no existe el archivo";
    case ZIP_ER_EXISTS: return "el archivo ya existe";
    case ZIP_ER_OPEN: return "no se pudo abrir el archivo";
    case ZIP_ER_TMPOPEN: return "no se pudo crear el archivo temporal";
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: return "los datos comprimidos están dañados";
    case ZIP_ER_MEMORY: return "no hay memoria suficiente";
    case ZIP_ER_NOZIP: return "no es un archivo zip";
    case ZIP_ER_INCONS: return "el archivo zip es inconsistente";
    case ZIP_ER_CANCELLED: return "se detuvo a petición del usuario";
    case ZIP_ER_RDONLY: return "el archivo es de solo lectura";
    default: return "error de zip " + std::to_string(zipError);
  }
}

}  // namespace

std::string zipErrorText(int zipError, int systemError) {
  const std::string text = zipCodeText(zipError);
  return systemError == 0 ? text : text + ": " + fileErrorText(systemError);
}

std::string zipErrorText(const zip_error* error) {
  const int system = zip_error_system_type(error) == ZIP_ET_SYS ? zip_error_code_system(error) : 0;
  return zipErrorText(zip_error_code_zip(error), system);
}

}  // namespace velmora
