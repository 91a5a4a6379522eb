// Registration scripts: read and filled whole into rows, checked, then written (or removed) in one deferred
// registry write.
#include "platform/com/RegistrationScript.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/com/Dispatch.h"
#include "platform/registry/Registry.h"

namespace fm {

namespace {

// Key, Keep and Replace rows make a key, String and Dword rows one value in a key. Replace deletes
// the old tree before it writes. Unregistering deletes the trees of Key and Replace rows and
// leaves those of Keep rows.
enum class Verb { Key, Keep, Replace, String, Dword };

// One checked script line. parse_line guarantees text for a String row, and write_row dereferences
// it on that promise; for a Key or Replace row, no text means the default value is not written.
struct Row {
  Verb verb;
  int line;
  HKEY root;
  std::string path;                 // below the root, filled
  std::string value_name;           // String and Dword
  std::optional<std::string> text;  // the default value (keys) or the value (String)
  DWORD number = 0;                 // Dword
};

// A cursor over one line. pos only moves forward, and each read skips leading blanks first.
struct Reader {
  std::string_view text;
  std::size_t pos = 0;
  void skip_blanks() {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  }
  bool at_end() {
    skip_blanks();
    return pos >= text.size();
  }
  // A quoted token ("" inside is one quote) or a run of non-blank characters; nullopt when none.
  std::optional<std::string> token(bool* quoted = nullptr, std::string* why = nullptr) {
    skip_blanks();
    if (pos >= text.size()) return std::nullopt;
    std::string out;
    if (text[pos] == '"') {
      if (quoted) *quoted = true;
      for (++pos; pos < text.size(); ++pos) {
        if (text[pos] != '"') {
          out += text[pos];
        } else if (pos + 1 < text.size() && text[pos + 1] == '"') {
          // A doubled quote stands for one, so "a""b" reads as a"b; a single quote ends the token.
          out += '"';
          ++pos;
        } else {
          ++pos;
          return out;
        }
      }
      // A token that is missing altogether leaves why alone. Callers rely on this: they put in
      // their own message only when why is still empty.
      if (why) *why = "no closing quote";
      return std::nullopt;
    }
    // An unquoted token runs to the next blank and takes an = with it, so an unquoted path needs a
    // blank before the = that follows.
    if (quoted) *quoted = false;
    while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t') out += text[pos++];
    return out;
  }
  bool symbol(char c) {
    skip_blanks();
    if (pos < text.size() && text[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
};

// %NAME% filled from the replacements, %% a percent sign; false with why for anything else.
bool fill(std::string_view in, const std::vector<ScriptReplacement>& replacements, std::string& out, std::string& why) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    const std::size_t end = in.find('%', i + 1);
    if (end == std::string_view::npos) {
      why = "a % without its closing %";
      return false;
    }
    const std::string_view name = in.substr(i + 1, end - i - 1);
    if (name.empty()) {
      out += '%';
    } else {
      // Both names are folded, so case does not matter; when two replacements share a name, the
      // first one is used.
      const std::string folded = fold_name(name);
      const auto it = std::find_if(replacements.begin(), replacements.end(), [&](const ScriptReplacement& r) {
        return fold_name(std::string_view(r.name)) == folded;
      });
      if (it == replacements.end()) {
        why = "no replacement for %" + std::string(name) + "%";
        return false;
      }
      // The replacement goes in as it is and is not scanned again, so a percent sign inside it
      // stays literal.
      out += it->text;
    }
    // Moves to the closing %, and the loop's own step goes past it. For "%%", the name between is
    // empty and one percent sign comes out.
    i = end;
  }
  return true;
}

std::optional<HKEY> root_of(std::string_view name) {
  const std::string n = fold_name(name);
  if (n == "hkcr" || n == "hkey_classes_root") return HKEY_CLASSES_ROOT;
  if (n == "hkcu" || n == "hkey_current_user") return HKEY_CURRENT_USER;
  if (n == "hklm" || n == "hkey_local_machine") return HKEY_LOCAL_MACHINE;
  return std::nullopt;
}

// A key path: split at its backslashes first, each name filled after, so a replacement is one name whole.
bool read_path(std::string_view written, const std::vector<ScriptReplacement>& r, Row& row, std::string& why) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t cut = written.find('\\', start);
    parts.push_back(written.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start));
    if (cut == std::string_view::npos) break;
    start = cut + 1;
  }
  const auto root = root_of(parts.front());
  if (!root) {
    why = "unknown root \"" + std::string(parts.front()) + "\"";
    return false;
  }
  if (parts.size() < 2) {
    why = "a key below the root is needed";
    return false;
  }
  row.root = *root;
  row.path.clear();
  for (std::size_t i = 1; i < parts.size(); ++i) {
    std::string name;
    if (!fill(parts[i], r, name, why)) return false;
    // An empty name comes from a doubled or trailing backslash or from an empty replacement. A
    // backslash in a filled name would add a key level that the script does not show. 255
    // characters is the registry's limit for a key name.
    if (name.empty() || name.find('\\') != std::string::npos || name.size() > 255) {
      why = "the key name \"" + name + "\" is not valid";
      return false;
    }
    if (!row.path.empty()) row.path += '\\';
    row.path += name;
  }
  return true;
}

std::optional<DWORD> number_of(std::string_view text) {
  // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum. 9999999999 passes
  // here and is refused by the range test below. Signs and hex are refused digit by digit.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (v > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<DWORD>(v);
}

// Reads a verb, a key path, a quoted value name for String and Dword, then = and a value where the
// verb allows or needs one. Blank and comment lines return true without adding a row. On failure
// why holds the reason and rows is unchanged, because the row is appended last.
bool parse_line(std::string_view line, int number, const std::vector<ScriptReplacement>& r, std::vector<Row>& rows,
                std::string& why) {
  Reader rd{line};
  const auto verb_text = rd.token();
  if (!verb_text || (*verb_text)[0] == '#') return true;
  Row row{};
  row.line = number;
  const std::string v = fold_name(std::string_view(*verb_text));
  if (v == "key") row.verb = Verb::Key;
  else if (v == "keep") row.verb = Verb::Keep;
  else if (v == "replace") row.verb = Verb::Replace;
  else if (v == "string") row.verb = Verb::String;
  else if (v == "dword") row.verb = Verb::Dword;
  else {
    why = "unknown row \"" + *verb_text + "\"";
    return false;
  }
  const auto path = rd.token(nullptr, &why);
  if (!path) {
    if (why.empty()) why = "a key path is needed";
    return false;
  }
  if (!read_path(*path, r, row, why)) return false;
  if (row.verb == Verb::String || row.verb == Verb::Dword) {
    bool quoted = false;
    const auto name = rd.token(&quoted, &why);
    // The name must be quoted even without blanks in it. An empty pair of quotes is accepted and
    // gives the empty name, the one write_row uses for a key's default value.
    if (!name || !quoted) {
      if (why.empty()) why = "a quoted value name is needed";
      return false;
    }
    if (!fill(*name, r, row.value_name, why)) return false;
  }
  const bool has_value = rd.symbol('=');
  if (has_value) {
    if (row.verb == Verb::Keep) {
      why = "a kept key takes no value";
      return false;
    }
    bool quoted = false;
    const auto value = rd.token(&quoted, &why);
    if (!value) {
      if (why.empty()) why = "a value is needed after =";
      return false;
    }
    std::string filled;
    if (!fill(*value, r, filled, why)) return false;
    if (row.verb == Verb::Dword) {
      // Converted after filling, so a replacement may supply the number; quotes around it are
      // optional.
      const auto n = number_of(filled);
      if (!n) {
        why = "\"" + filled + "\" is not a DWORD";
        return false;
      }
      row.number = *n;
    } else {
      if (!quoted) {
        why = "a text value is written in quotes";
        return false;
      }
      row.text = std::move(filled);
    }
  } else if (row.verb == Verb::String || row.verb == Verb::Dword) {
    why = "a value is needed";
    return false;
  }
  // Catches leftovers, such as a second word after an unquoted number, that would otherwise be
  // ignored silently.
  if (!rd.at_end()) {
    why = "unexpected text after the row";
    return false;
  }
  rows.push_back(std::move(row));
  return true;
}

// Only the key's existence matters here, so the handle is closed at once. A key that is already
// there is opened and keeps its values.
LSTATUS create_key(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  const LSTATUS st = RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                     &key, nullptr);
  if (st == ERROR_SUCCESS) RegCloseKey(key);
  return st;
}

LSTATUS write_row(const Row& row) {
  switch (row.verb) {
    case Verb::Keep:
      return create_key(row.root, row.path);
    case Verb::Replace:
      // A tree that is not there yet is the normal case at a first registration, so it does not
      // count as an error. The cleared key is then written like a Key row.
      if (const LSTATUS st = reg::delete_tree(row.root, row.path); st != ERROR_SUCCESS && st != ERROR_FILE_NOT_FOUND)
        return st;
      [[fallthrough]];
    case Verb::Key:
      // Without a text the key is only created, so an existing default value stays as it was.
      return row.text ? reg::write_string(row.root, row.path, "", *row.text, REG_SZ) : create_key(row.root, row.path);
    case Verb::String:
      return reg::write_string(row.root, row.path, row.value_name, *row.text, REG_SZ);
    case Verb::Dword:
      return reg::write_dword(row.root, row.path, row.value_name, row.number);
  }
  return ERROR_SUCCESS;
}

// Registry key names ignore case, so the paths are compared folded.
bool same_key(const Row& a, const Row& b) {
  return a.root == b.root && fold_name(std::string_view(a.path)) == fold_name(std::string_view(b.path));
}

// Undoes one row. It needs all the rows because what happens to a value depends on whether another
// row keeps its key.
LSTATUS remove_row(const Row& row, const std::vector<Row>& rows) {
  LSTATUS st = ERROR_SUCCESS;
  switch (row.verb) {
    case Verb::Keep:
      return ERROR_SUCCESS;
    case Verb::Key:
    case Verb::Replace:
      // Takes the whole subtree, including subkeys and values that this script did not write. A
      // key shared with others therefore has to be a Keep row.
      st = reg::delete_tree(row.root, row.path);
      break;
    case Verb::String:
    case Verb::Dword: {
      // A value goes with its key, or by itself from a key that stays.
      const bool kept = std::any_of(rows.begin(), rows.end(),
                                    [&](const Row& r) { return r.verb == Verb::Keep && same_key(r, row); });
      // The Keep row may stand before or after the value in the script. Without one, the value is
      // left to the deletion of its key's tree.
      if (kept) st = reg::delete_value(row.root, row.path, row.value_name);
      break;
    }
  }
  // Something already gone counts as removed, so unregistering twice, or after an incomplete
  // registration, does not fail on that account.
  return st == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : st;
}

}  // namespace

// Works in two passes: every line is parsed before the first registry call, so a script error
// returns E_FAIL with its line number and no change made. On success the error string is not
// touched.
HRESULT run_registration_script(std::string_view script, const std::vector<ScriptReplacement>& replacements,
                                bool unregister, std::string* error) {
  std::vector<Row> rows;
  int number = 0;
  std::size_t start = 0;
  while (start <= script.size()) {
    // Without a further newline, find gives npos and min cuts it to the script's size. start then
    // becomes size + 1, which ends the loop after the last line.
    const std::size_t end = std::min(script.find('\n', start), script.size());
    std::string_view line = script.substr(start, end - start);
    // Scripts with CR LF line ends would otherwise carry the CR into the last token.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number;
    std::string why;
    if (!parse_line(line, number, replacements, rows, why)) {
      if (error) *error = "line " + std::to_string(number) + ": " + why;
      return E_FAIL;
    }
    start = end + 1;
  }

  reg::DeferredWrites batch;
  LSTATUS st = ERROR_SUCCESS;
  if (unregister) {
    // Runs backwards, so rows written later, usually values and subkeys, go before the keys
    // written ahead of them.
    for (auto it = rows.rbegin(); it != rows.rend() && st == ERROR_SUCCESS; ++it) st = remove_row(*it, rows);
  } else {
    for (const Row& row : rows) {
      st = write_row(row);
      if (st != ERROR_SUCCESS) break;
    }
  }
  // Reached with success only when each row went through; after a failed row, commit is not
  // called.
  if (st == ERROR_SUCCESS) st = batch.commit();
  if (st != ERROR_SUCCESS) {
    if (error) *error = "the registry refused a change (" + std::to_string(st) + ")";
    // The registry status becomes an HRESULT: 5, access denied, is returned as 0x80070005.
    return HRESULT_FROM_WIN32(static_cast<std::uint32_t>(st));
  }
  return S_OK;
}

}  // namespace fm
