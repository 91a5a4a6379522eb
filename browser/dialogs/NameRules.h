// The file-name rules of the browser's file dialogs: comparing names, default extensions, wildcards.
#pragma once

#include <string>
#include <string_view>

namespace kestraex {

// Case-insensitive, after dropping one trailing "." from each ("x." names the file "x").
bool SameFileName(std::string_view a, std::string_view b);
// The same without the extensions (the text after the last "." behind the last "\" or "/").
bool SameBaseName(std::string_view a, std::string_view b);
// The extension without its point: the text after the last "." behind the last "\" or "/", empty without one.
std::string ExtensionOf(std::string_view name);
// A name without extension gets the pattern's ("*.ktq;*.dat" gives ".ktq"); leading "." and ".\" parts of the
// name do not count as one. A pattern whose extension is a wildcard ("*.*") adds nothing.
std::string ApplyDefaultExtension(std::string name, std::string_view pattern);
bool HasWildcard(std::string_view text);
// The name with its extension replaced by `extension` (without the point), or given one.
std::string WithExtension(std::string_view name, std::string_view extension);

}  // namespace kestraex
