#include "works/work_code.h"

#include <map>

#include "framework/text.h"

namespace velmora::works {

namespace {

bool hasUnsafeCharacter(const std::string& code) {
  for (unsigned char c : code)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '.') return true;
  return false;
}

// The folders an installation keeps for itself beside the works' folders:
// the downloaded price lists, the suppliers' promotions, the files a
// restore replaced. A work named like one would mix its tables into them.
// Compared in upper case, as the folders are found on Windows.
bool namesOwnFolder(const std::string& code) {
  const std::string name = text::upper(code);
  return name == "ACTUALIZACION" || name == "PROMOCIONES" || name.rfind("ANTERIOR-", 0) == 0;
}

}  // namespace

bool isValidWorkCode(std::string_view code) {
  const std::string clipped = text::clip(code);
  return !clipped.empty() && !hasUnsafeCharacter(clipped) && !namesOwnFolder(clipped);
}

std::string invalidWorkCodeText(std::string_view code) {
  const std::string clipped = text::clip(code);
  if (!clipped.empty() && !hasUnsafeCharacter(clipped) && namesOwnFolder(clipped))
    return "la cuenta de obra \"" + clipped +
           "\" no sirve como nombre de directorio: es el de una carpeta de la instalación";
  return "la cuenta de obra \"" + clipped +
         "\" no sirve como nombre de directorio "
         "(no puede estar vacía ni llevar /, \\, : o .)";
}

namespace {

bool caseTwins(const std::string& a, const std::string& b) { return a != b && text::foldKey(a) == text::foldKey(b); }

}  // namespace

std::optional<std::string> caseTwinOf(std::string_view code, const std::vector<std::string>& registered) {
  const std::string clipped = text::clip(code);
  for (const std::string& other : registered)
    if (caseTwins(clipped, text::clip(other))) return text::clip(other);
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> caseTwinsAmong(const std::vector<std::string>& codes) {
  std::vector<std::pair<std::string, std::string>> twins;
  std::map<std::string, std::string> byFolded;
  for (const std::string& code : codes) {
    const std::string clipped = text::clip(code);
    const auto [it, added] = byFolded.emplace(text::foldKey(clipped), clipped);
    if (!added && it->second != clipped) twins.emplace_back(it->second, clipped);
  }
  return twins;
}

std::string caseTwinText(std::string_view code, std::string_view twin) {
  return "la cuenta de obra \"" + text::clip(code) + "\" sólo difiere en mayúsculas y minúsculas de la obra \"" +
         text::clip(twin) + "\": las dos nombrarían la misma carpeta";
}

}  // namespace velmora::works
