// The rule for a work's code ("obra"): the code names the work's folder in
// the data directory, so it must never climb out of it nor name one of its
// files. Every path made from a work code, typed, registered or read from an
// archive, passes this rule first.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::works {

// Not empty (trailing blanks aside), without "/", "\\", ":", "." or
// control characters, and not the name of a folder the installation keeps
// for itself (ACTUALIZACION, PROMOCIONES, ANTERIOR-...).
bool isValidWorkCode(std::string_view code);
// The message for a code that is not valid.
std::string invalidWorkCodeText(std::string_view code);

// Codes that differ only in case (casa01 and CASA01) name one folder on a
// disk that ignores case, so a work may not take a code equal ignoring case
// to another's. The first code of `registered` that is such a twin of
// `code` (equal ignoring case, not equal), or nothing.
std::optional<std::string> caseTwinOf(std::string_view code, const std::vector<std::string>& registered);
// Each code of `codes` that is a twin of an earlier one, beside the first
// of them.
std::vector<std::pair<std::string, std::string>> caseTwinsAmong(const std::vector<std::string>& codes);
// The message for `code` refused beside its twin.
std::string caseTwinText(std::string_view code, std::string_view twin);

}  // namespace velmora::works
