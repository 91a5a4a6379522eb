/*
 * Compares and completes file names purely as text, without looking at the disk. The public
 * functions share a few helpers that decide where the last path part and its extension begin, so
 * they agree on what an extension is. Both slash directions count as separators.
 */
#include "browser/dialogs/NameRules.h"

#include <cctype>

namespace kestraex {

namespace {

// Windows ignores a closing dot, so "RUN." and "RUN" name the same file. Just one dot is removed.
std::string_view without_trailing_dot(std::string_view s) {
  if (!s.empty() && s.back() == '.') s.remove_suffix(1);
  return s;
}

bool equal_no_case(std::string_view a, std::string_view b) {
  // Differing lengths are settled first, which lets the loop index both texts by one counter.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::size_t last_part_start(std::string_view name) {
  const std::size_t slash = name.find_last_of("\\/");
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// Where the extension's point is, or npos.
std::size_t extension_dot(std::string_view name) {
  const std::size_t dot = name.find_last_of('.');
  // A dot before the last separator belongs to a folder: "C:\A.B\RUN" has no extension.
  return dot == std::string_view::npos || dot < last_part_start(name) ? std::string_view::npos : dot;
}

std::string_view base_of(std::string_view name) {
  const std::size_t dot = extension_dot(name);
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

}  // namespace

bool SameFileName(std::string_view a, std::string_view b) {
  return equal_no_case(without_trailing_dot(a), without_trailing_dot(b));
}

bool SameBaseName(std::string_view a, std::string_view b) {
  return equal_no_case(base_of(without_trailing_dot(a)), base_of(without_trailing_dot(b)));
}

std::string ExtensionOf(std::string_view name) {
  const std::size_t dot = extension_dot(name);
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

std::string ApplyDefaultExtension(std::string name, std::string_view pattern) {
  // ".", "..", ".\" and "..\" in front are folders, not extensions.
  std::string_view rest = name;
  for (;;) {
    if (rest.starts_with("..\\") || rest.starts_with("../")) rest.remove_prefix(3);
    else if (rest.starts_with(".\\") || rest.starts_with("./")) rest.remove_prefix(2);
    else break;
  }
  if (rest.empty() || rest == "." || rest == "..") return name;
  // A closing dot counts as an extension too, so "RUN." stays as typed and gets none added.
  if (extension_dot(rest) != std::string_view::npos) return name;
  const std::size_t dot = pattern.find('.');
  if (dot == std::string_view::npos) return name;
  std::string_view ext = pattern.substr(dot);
  // Only the first pattern of a list counts: "*.DAT;*.TXT" gives ".DAT". A bare dot or a wildcard,
  // as in "*.*", adds nothing.
  ext = ext.substr(0, ext.find(';'));
  if (ext.size() < 2 || HasWildcard(ext)) return name;
  return name + std::string(ext);
}

bool HasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

std::string WithExtension(std::string_view name, std::string_view extension) {
  // Replaces an existing extension or adds one: "RUN.OLD" and "RUN" with "DAT" both give
  // "RUN.DAT". The extension is passed without its dot.
  return std::string(base_of(name)) + "." + std::string(extension);
}

}  // namespace kestraex
