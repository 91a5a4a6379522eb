// The registry store: two hives (machine, user) loaded lazily from <root>/registry, written through on change.
#include "platform/registry/Registry.h"

#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <unordered_map>

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- names

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds ASCII letters and leaves other bytes as they are, so two names that differ in the case of
// an accented letter are two keys. The result is the lookup key in Node::children, and its folding
// must stay the same as in iequal, which compares value names.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// Decides more than the file format: a text value is stored without its terminator, and the code
// that copies or measures one for a caller adds one byte for it.
bool is_text(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// ---------------------------------------------------------------- the tree

struct StoredValue {
  std::string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;  // text: without terminator
};

// One key. A child is filed under its lower-case name while Node::name keeps the spelling it was
// created with, so lookups ignore case and listings still show the original form.
struct Node {
  std::string name;
  std::map<std::string, std::unique_ptr<Node>> children;  // by lower-case name: the enumeration order
  std::vector<StoredValue> values;                       // creation order

  Node* child(std::string_view n) const {
    auto it = children.find(lower(n));
    return it == children.end() ? nullptr : it->second.get();
  }
  // Returns the existing child when there is one, so its spelling stays: adding "Foo" and then
  // "FOO" gives one node named "Foo".
  Node& add_child(std::string_view n) {
    auto& slot = children[lower(n)];
    if (!slot) {
      slot = std::make_unique<Node>();
      slot->name = std::string(n);
    }
    return *slot;
  }
  // The pointer goes into the values vector and is good until a value is added or erased. The
  // empty name is a valid one: the Win32 calls use it when the caller passes a null value name.
  StoredValue* value(std::string_view n) {
    for (auto& v : values)
      if (iequal(v.name, n)) return &v;
    return nullptr;
  }
};

// The numbers index both Store::hives and kHiveFiles, so the three must keep the same order.
enum HiveId { kMachine = 0, kUser = 1 };

// Assigning Hive{} is how a hive is dropped: the root is null again, and the next hive_root call
// reads the file anew. Changes not yet written go with it.
struct Hive {
  std::unique_ptr<Node> root;  // null until loaded
  // Set by changed and cleared after a successful write or a fresh load; flush_dirty skips a hive
  // without it.
  bool dirty = false;
  // The file could not be read whole (bad lines, no header, unreadable, too large): what did load is served,
  // and the file is never rewritten, so nothing in it is lost.
  bool read_only = false;
};

using Path = std::vector<std::string>;

// What a handle stands for: a path, not a node pointer. Hives can be dropped and reloaded, and
// keys deleted, while handles stay open, so the path is walked again on each use. A handle on a
// deleted key works again if a key with the same path is created.
struct OpenKey {
  HiveId hive = kMachine;
  Path path;
  REGSAM access = 0;
};

// The process-wide state. The mutex guards all the other fields; the helpers that take a Store&
// expect it to be held already.
struct Store {
  std::mutex mutex;
  fs::path loaded_from;  // the machine root the hives belong to
  Hive hives[2];
  std::unordered_map<std::uintptr_t, OpenKey> handles;
  // Goes up by 4 for each handle (0x1000, 0x1004, ...), and numbers are not handed out again after
  // a close, so a stale handle gives ERROR_INVALID_HANDLE instead of reaching another key.
  std::uintptr_t next_handle = 0x1000;
  // How many DeferredWrites are open across all threads. While it is above zero, changes stay in
  // memory and mark the hive dirty.
  int deferred = 0;
  bool fail_rename = false;
};

// The function-local static is built on first use, once even when threads race for it.
Store& store() {
  static Store s;
  return s;
}

const char* const kHiveFiles[2] = {fm::reg::kMachineHiveFile, fm::reg::kUserHiveFile};
// Compared exactly with the first line of a file. Changing it makes existing files load as
// read-only.
constexpr const char* kHeader = "FLOWMESH-REGISTRY 1";
using fm::reg::kMaxHiveBytes;
using fm::reg::kMaxKeyDepth;

// ---------------------------------------------------------------- file format (docs/registry-files.md)

std::string encode(std::string_view s, char extra) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  // The unsigned type matters: with a signed char, a byte from 0x80 up would be negative, pass the
  // c < 0x20 test and index hex out of range.
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F || c == '%' || (extra && c == static_cast<unsigned char>(extra))) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ascii_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The reverse of encode. A '%' not followed by two hex digits is kept as it stands, so "50%" and
// "%zz" decode to themselves rather than failing the line.
std::string decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Types without a word of their own keep their number, so type 7 is written as "type7" and
// parse_type turns it back into 7.
std::string type_token(DWORD type) {
  switch (type) {
    case REG_SZ: return "sz";
    case REG_EXPAND_SZ: return "expand_sz";
    case REG_DWORD: return "dword";
    case REG_BINARY: return "binary";
    default: return "type" + std::to_string(type);
  }
}

// A numbered form also reaches the named types, since the result is just the number. The bare word
// "type" has no digits and is refused.
std::optional<DWORD> parse_type(std::string_view t) {
  if (t == "sz") return REG_SZ;
  if (t == "expand_sz") return REG_EXPAND_SZ;
  if (t == "dword") return REG_DWORD;
  if (t == "binary") return REG_BINARY;
  if (t.size() > 4 && t.substr(0, 4) == "type") {
    std::uint64_t v = 0;
    for (char c : t.substr(4)) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + static_cast<DWORD>(c - '0');
      // Checked after each digit, so the 64-bit sum cannot wrap however long the number is:
      // 4294967295 is accepted and 4294967296 is not.
      if (v > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<DWORD>(v);
  }
  return std::nullopt;
}

// path: the node's own, encoded; restored before returning. The depth is bounded by kMaxKeyDepth.
void write_node(std::string& out, const Node& node, std::string& path) {
  // The root has an empty path and gets a "[]" line only when it holds values. A key below it gets
  // its line even when empty, or it would be lost on the next load.
  if (!path.empty() || !node.values.empty()) out += "[" + path + "]\n";
  for (const auto& v : node.values) {
    out += type_token(v.type) + " " + encode(v.name, '=') + "=";
    if (is_text(v.type)) {
      out += encode(std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size()), 0);
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
      // The bytes are copied into a DWORD and printed as a number with fixed width, so 255 becomes
      // 0x000000ff, the ten characters that read_value_line insists on.
      DWORD d;
      std::memcpy(&d, v.data.data(), 4);
      char buf[16];
      std::snprintf(buf, sizeof buf, "0x%08x", static_cast<unsigned>(d));
      out += buf;
    } else {
      static const char* hex = "0123456789abcdef";
      for (BYTE b : v.data) {
        out += hex[b >> 4];
        out += hex[b & 15];
      }
    }
    out += "\n";
  }
  // Children follow their parent's values, because a key line redirects the value lines after it.
  // The map order makes the key order in the file the same for the same set of keys.
  for (const auto& [key, child] : node.children) {
    const std::size_t size = path.size();
    if (!path.empty()) path += '\\';
    // A backslash inside the name becomes %5C, which leaves a plain backslash in the path as a
    // separator and nothing else.
    path += encode(child->name, '\\');
    write_node(out, *child, path);
    path.resize(size);
  }
}

// Reads one value line into the node; the reason when the line does not parse.
std::optional<std::string> read_value_line(Node& node, std::string_view line) {
  // The first space ends the type and the first '=' after it ends the name. A name may therefore
  // hold spaces: "sz My Name=x" splits into sz, My Name and x. A '=' in a name arrives as %3D,
  // while one in the data needs no escape.
  auto space = line.find(' ');
  if (space == std::string_view::npos) return "not a key or value line";
  auto eq = line.find('=', space + 1);
  if (eq == std::string_view::npos) return "no = in the value line";
  auto type = parse_type(line.substr(0, space));
  if (!type) return "unknown type \"" + std::string(line.substr(0, space)) + "\"";
  StoredValue v;
  v.name = decode(line.substr(space + 1, eq - space - 1));
  if (v.name.find('\0') != std::string::npos) return "a value name holds NUL";
  v.type = *type;
  std::string_view data = line.substr(eq + 1);
  if (is_text(v.type)) {
    std::string text = decode(data);
    // Stored text ends at its first NUL, the same rule make_value applies, so a text value from a
    // file and one set by a call have the same form.
    text = text.substr(0, text.find('\0'));
    v.data.assign(text.begin(), text.end());
  } else if (v.type == REG_DWORD) {
    // Exactly as written: 0x and 8 hex digits, so that no value is cut to fit.
    if (data.size() != 10 || data.substr(0, 2) != "0x") return "a dword is 0x and 8 hex digits";
    DWORD dw = 0;
    for (char c : data.substr(2)) {
      const int d = hex_digit(c);
      if (d < 0) return "a dword is 0x and 8 hex digits";
      dw = dw * 16 + static_cast<DWORD>(d);
    }
    v.data.resize(4);
    std::memcpy(v.data.data(), &dw, 4);
  } else {
    if (data.size() % 2) return "an odd number of hex digits";
    for (std::size_t i = 0; i < data.size(); i += 2) {
      int hi = hex_digit(data[i]), lo = hex_digit(data[i + 1]);
      if (hi < 0 || lo < 0) return "bytes are pairs of hex digits";
      v.data.push_back(static_cast<BYTE>(hi * 16 + lo));
    }
  }
  // A repeated name, compared without case, replaces the earlier value in its place, so the last
  // line wins. The node is changed only here, after the whole line has parsed.
  if (auto* existing = node.value(v.name))
    *existing = std::move(v);
  else
    node.values.push_back(std::move(v));
  return std::nullopt;
}

// The key a "[path]" line names, made as needed; the reason when the path cannot be a key.
std::optional<std::string> read_key_line(Node& root, std::string_view path, Node*& current) {
  // An empty path leaves the root as the current key, which is how the values under "[]" get back
  // to it. Empty parts are skipped, and a failure part-way leaves the keys made so far in the
  // tree.
  current = &root;
  std::size_t depth = 0;
  while (!path.empty()) {
    auto cut = path.find('\\');
    std::string_view part = path.substr(0, cut);
    if (!part.empty()) {
      if (++depth > kMaxKeyDepth) return "keys nest deeper than " + std::to_string(kMaxKeyDepth);
      // Decoded after the split, so a %5C in a part cannot act as a separator. It is refused below
      // instead, since split_path could never produce a name that holds a backslash.
      const std::string name = decode(part);
      if (name.find_first_of(std::string_view("\\\0", 2)) != std::string::npos)
        return "a key name holds \\ or NUL";
      current = &current->add_child(name);
    }
    if (cut == std::string_view::npos) break;
    path.remove_prefix(cut + 1);
  }
  return std::nullopt;
}

// "line <n>: <why>" for each line that did not load.
std::unique_ptr<Node> parse_hive(const std::string& text, std::vector<std::string>& problems) {
  auto root = std::make_unique<Node>();
  // Value lines before the first key line go to the root. Keys are held by pointer in the tree, so
  // this pointer stays good while more are added.
  Node* current = root.get();
  std::size_t pos = 0;
  for (std::size_t number = 1; pos < text.size(); ++number) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    // Accepts files with CRLF line ends; the header comparison below also relies on it.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A wrong first line is reported and then still parsed as an ordinary line, so its content is
    // served if it is a key or a value. An empty text has no first line and yields an empty tree
    // without a problem.
    if (number == 1) {
      if (line == kHeader) continue;
      problems.push_back("line 1: the first line is not \"" + std::string(kHeader) + "\"");
    }
    std::optional<std::string> why;
    if (line.empty() || line[0] == ';') {
      continue;
    } else if (line.front() == '[' && line.back() == ']') {
      why = read_key_line(*root, line.substr(1, line.size() - 2), current);
      if (why) current = nullptr;  // its values have no key to go to
    } else if (current) {
      why = read_value_line(*current, line);
    } else {
      // Not reported one by one: the key line above has already given its problem, and that alone
      // makes the hive read-only.
      continue;  // below a key line that did not load
    }
    if (why) problems.push_back("line " + std::to_string(number) + ": " + *why);
  }
  return root;
}

// ---------------------------------------------------------------- hives

void ensure_fixed_keys(Hive& hive, HiveId id) {
  // HKEY_CLASSES_ROOT always exists, as on the original platform.
  if (id == kMachine) hive.root->add_child("SOFTWARE").add_child("Classes");
}

// The hives follow the machine root: a new root means the old hives are dropped and reloaded from the new one.
void follow_root(Store& s) {
  fs::path root = fm::machine_root();
  if (root != s.loaded_from) {
    for (auto& h : s.hives) h = Hive{};
    s.loaded_from = std::move(root);
  }
}

// The way to a hive's tree: it follows the machine root, loads on first use and returns a
// reference that is good until the hive is dropped.
Node& hive_root(Store& s, HiveId id) {
  follow_root(s);
  Hive& hive = s.hives[id];
  if (!hive.root) {
    const fs::path file = s.loaded_from / "registry" / kHiveFiles[id];
    std::string text, why;
    std::vector<std::string> problems;
    std::error_code ec;
    // A file that does not exist leaves the text empty and gives a new, writable hive. One that
    // exists but cannot be read, or whose existence cannot be determined, counts as a problem, so
    // it is not taken for empty and overwritten.
    if (auto content = fm::read_bounded_file(file, kMaxHiveBytes, why)) text = std::move(*content);
    else if (fs::exists(file, ec) || ec) problems.push_back("the file " + why);
    hive.root = parse_hive(text, problems);
    hive.dirty = false;
    hive.read_only = !problems.empty();
    if (hive.read_only) {
      std::string report = "registry: " + file.string() + " is read-only: it did not load whole";
      for (const std::string& p : problems) report += "\n  " + p;
      std::fprintf(stderr, "%s\n", report.c_str());
    }
  }
  // Runs on each call, not just after a load, so the fixed keys come back even when they were
  // deleted. It does not mark the hive dirty.
  ensure_fixed_keys(hive, id);
  return *hive.root;
}

// Needs a loaded hive. On failure the tree and the dirty flag are left alone, and the callers drop
// the hive.
LSTATUS write_hive(Store& s, HiveId id) {
  Hive& hive = s.hives[id];
  if (hive.read_only) return ERROR_ACCESS_DENIED;
  std::string text = std::string(kHeader) + "\n";
  std::string path;
  write_node(text, *hive.root, path);
  // A hive that could not be read back is not written.
  if (text.size() > kMaxHiveBytes) return ERROR_NOT_ENOUGH_QUOTA;
  const fs::path target = s.loaded_from / "registry" / kHiveFiles[id];
  DWORD err = fm::replace_file_atomically(target, text, s.fail_rename);
  if (err != ERROR_SUCCESS) return static_cast<LSTATUS>(err);
  hive.dirty = false;
  return ERROR_SUCCESS;
}

// After a change: written through, unless writes are deferred. A failed write drops the hive so the file on
// disk, which is still the previous one, is again what every later call sees.
LSTATUS changed(Store& s, HiveId id) {
  // With writes deferred, success means just that the change is in memory; a read-only or
  // oversized hive then reports its error at the flush. Otherwise a failed write frees the tree,
  // so callers must not touch a node after this returns an error.
  s.hives[id].dirty = true;
  if (s.deferred > 0) return ERROR_SUCCESS;
  LSTATUS r = write_hive(s, id);
  if (r != ERROR_SUCCESS) s.hives[id] = Hive{};
  return r;
}

// One hive's failure does not keep the other from being written. The first error is the one
// returned, and a hive that failed is dropped with its unwritten changes.
LSTATUS flush_dirty(Store& s) {
  LSTATUS result = ERROR_SUCCESS;
  for (int id = 0; id < 2; ++id) {
    if (!s.hives[id].root || !s.hives[id].dirty) continue;
    LSTATUS r = write_hive(s, static_cast<HiveId>(id));
    if (r != ERROR_SUCCESS) {
      s.hives[id] = Hive{};
      if (result == ERROR_SUCCESS) result = r;
    }
  }
  return result;
}

// ---------------------------------------------------------------- handles and paths

bool predefined(HKEY key) {
  return key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER || key == HKEY_CLASSES_ROOT;
}

// Predefined keys are not in the handle table and carry full access. HKEY_CLASSES_ROOT is a path
// inside the machine hive, so it and HKEY_LOCAL_MACHINE\SOFTWARE\Classes reach the same node.
LSTATUS resolve_handle(Store& s, HKEY key, OpenKey& out) {
  if (key == HKEY_LOCAL_MACHINE) {
    out = OpenKey{kMachine, {}, KEY_ALL_ACCESS};
  } else if (key == HKEY_CURRENT_USER) {
    out = OpenKey{kUser, {}, KEY_ALL_ACCESS};
  } else if (key == HKEY_CLASSES_ROOT) {
    out = OpenKey{kMachine, {"SOFTWARE", "Classes"}, KEY_ALL_ACCESS};
  } else {
    auto it = s.handles.find(reinterpret_cast<std::uintptr_t>(key));
    if (it == s.handles.end()) return ERROR_INVALID_HANDLE;
    out = it->second;
  }
  return ERROR_SUCCESS;
}

// "A\B\C" (trailing and doubled backslashes ignored; a leading one is refused, as on the original platform).
LSTATUS split_path(std::string_view sub, Path& out) {
  if (!sub.empty() && sub.front() == '\\') return ERROR_BAD_PATHNAME;
  while (!sub.empty()) {
    auto cut = sub.find('\\');
    std::string_view part = sub.substr(0, cut);
    if (!part.empty()) out.emplace_back(part);
    if (cut == std::string_view::npos) break;
    sub.remove_prefix(cut + 1);
  }
  return ERROR_SUCCESS;
}

Node* find(Node& root, const Path& path) {
  Node* n = &root;
  for (const auto& part : path) {
    n = n->child(part);
    if (!n) return nullptr;
  }
  return n;
}

// The node an open handle names; ERROR_KEY_DELETED when it is gone.
LSTATUS node_of(Store& s, HKEY key, Node*& node, OpenKey* info = nullptr) {
  // The handle is resolved before the hive is touched, so an unknown handle does not cause a file
  // to be loaded.
  OpenKey k;
  if (LSTATUS r = resolve_handle(s, key, k); r != ERROR_SUCCESS) return r;
  node = find(hive_root(s, k.hive), k.path);
  if (info) *info = k;
  return node ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

HKEY new_handle(Store& s, OpenKey key) {
  std::uintptr_t id = s.next_handle;
  s.next_handle += 4;
  s.handles.emplace(id, std::move(key));
  return reinterpret_cast<HKEY>(id);
}

// A handle on the key `rest` below the open key `k`, with the access asked for (the view flags dropped).
HKEY new_handle_below(Store& s, OpenKey k, const Path& rest, REGSAM access) {
  // The path is taken from the base handle but the access is not: the new handle has the rights
  // asked for here, whatever the base was opened with.
  k.path.insert(k.path.end(), rest.begin(), rest.end());
  k.access = access & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
  return new_handle(s, std::move(k));
}

// Runs fn(store, node, key) under the lock on the node of an open handle whose access has the `needed` bit
// (0: any access); its result is the call's.
template <typename Fn>
LSTATUS with_open_key(HKEY key, REGSAM needed, Fn&& fn) {
  Store& s = store();
  // The mutex is not recursive and is held while fn runs, so fn must not call a Reg function or
  // another helper that locks, or the thread deadlocks. The node reference is good inside fn and
  // must not leave it.
  std::lock_guard lock(s.mutex);
  Node* n = nullptr;
  OpenKey k;
  if (LSTATUS r = node_of(s, key, n, &k); r != ERROR_SUCCESS) return r;
  if (needed != 0 && !(k.access & needed)) return ERROR_ACCESS_DENIED;
  return fn(s, *n, k);
}

// ---------------------------------------------------------------- value copies

// Copies a stored value to a caller's buffer: bounded, text always terminated.
LSTATUS copy_out(const StoredValue& v, DWORD* type, BYTE* data, DWORD* size) {
  // The data pointer decides the form of the call: null with a size asks for the length, and a
  // buffer without a size is refused, since there would be no bound. The text "abc" needs 4 bytes;
  // with a size of 3 the caller gets ERROR_MORE_DATA, an empty string and 4 in size.
  if (data && !size) return ERROR_INVALID_PARAMETER;
  const DWORD needed = static_cast<DWORD>(v.data.size() + (is_text(v.type) ? 1 : 0));
  if (type) *type = v.type;
  if (!size) return ERROR_SUCCESS;
  if (!data) {
    *size = needed;
    return ERROR_SUCCESS;
  }
  if (*size < needed) {
    if (is_text(v.type) && *size > 0) data[0] = 0;
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (!v.data.empty()) std::memcpy(data, v.data.data(), v.data.size());
  if (is_text(v.type)) data[v.data.size()] = 0;
  *size = needed;
  return ERROR_SUCCESS;
}

// Checks the caller's input and builds a value apart from the tree, so a refused call leaves the
// stored value as it was.
LSTATUS make_value(const char* name, DWORD type, const BYTE* data, DWORD size, StoredValue& v) {
  if (!data && size > 0) return ERROR_INVALID_PARAMETER;
  v.name = name ? name : "";
  v.type = type;
  if (is_text(type)) {
    const char* text = reinterpret_cast<const char*>(data);
    // Text ends at its first NUL or at size, whichever comes first, so input with or without a
    // terminator is stored alike and nothing past size is read. "ab", NUL, "cd" is stored as "ab".
    std::size_t len = text ? strnlen(text, size) : 0;
    v.data.assign(data, data + len);
  } else {
    if (type == REG_DWORD && size != 4) return ERROR_INVALID_PARAMETER;
    if (type == REG_QWORD && size != 8) return ERROR_INVALID_PARAMETER;
    if (size) v.data.assign(data, data + size);
  }
  return ERROR_SUCCESS;
}

// On entry chars is the room including the terminator, on success the length without it: "Soft"
// needs 5 and reports 4. When the room is too small, chars is left unchanged.
LSTATUS copy_name(const std::string& name, char* out, DWORD* chars) {
  if (!out || !chars) return ERROR_INVALID_PARAMETER;
  if (*chars < name.size() + 1) {
    if (*chars > 0) out[0] = 0;
    return ERROR_MORE_DATA;
  }
  std::memcpy(out, name.c_str(), name.size() + 1);
  *chars = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

}  // namespace

// ---------------------------------------------------------------- the Win32 calls

LSTATUS RegOpenKeyExA(HKEY key, const char* sub_key, DWORD, REGSAM access, HKEY* result) {
  // The result is cleared before anything else can fail, so a caller that ignores the error holds
  // a null handle and not an old one.
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  // No right is needed on the base key. A null or empty sub_key gives a second handle on the same
  // key, to be closed separately.
  return with_open_key(key, 0, [&](Store& s, Node& base, const OpenKey& k) -> LSTATUS {
    Path rest;
    if (LSTATUS r = split_path(sub_key ? sub_key : "", rest); r != ERROR_SUCCESS) return r;
    if (!find(base, rest)) return ERROR_FILE_NOT_FOUND;
    *result = new_handle_below(s, k, rest, access);
    return ERROR_SUCCESS;
  });
}

LSTATUS RegOpenKeyA(HKEY key, const char* sub_key, HKEY* result) {
  return RegOpenKeyExA(key, sub_key, 0, KEY_ALL_ACCESS, result);
}

LSTATUS RegCreateKeyExA(HKEY key, const char* sub_key, DWORD, char*, DWORD, REGSAM access, const void*, HKEY* result,
                        DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  return with_open_key(key, 0, [&](Store& s, Node& base, const OpenKey& k) -> LSTATUS {
    Path rest;
    if (LSTATUS r = split_path(sub_key ? sub_key : "", rest); r != ERROR_SUCCESS) return r;
    // Counted from the hive's root and checked before any key is made. A deeper key could be
    // written, but read_key_line would refuse it at the next load and the hive would turn
    // read-only.
    if (k.path.size() + rest.size() > kMaxKeyDepth) return ERROR_BAD_PATHNAME;
    Node* n = &base;
    bool created = false;
    for (const auto& part : rest) {
      if (Node* c = n->child(part)) {
        n = c;
        continue;
      }
      // Checked at the first missing key, before anything is added, so a refusal leaves the tree
      // unchanged. Opening a path that already exists needs no such right.
      if (!created && !(k.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
      n = &n->add_child(part);
      created = true;
    }
    if (created) {
      // A failed write has dropped the hive and the new keys with it, so the call ends without a
      // handle. Several levels made in one call go out in a single write.
      if (LSTATUS r = changed(s, k.hive); r != ERROR_SUCCESS) return r;
    }
    *result = new_handle_below(s, k, rest, access);
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegCreateKeyA(HKEY key, const char* sub_key, HKEY* result) {
  return RegCreateKeyExA(key, sub_key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, result, nullptr);
}

LSTATUS RegCloseKey(HKEY key) {
  // Predefined keys are not in the table, so closing one succeeds and changes nothing.
  if (predefined(key)) return ERROR_SUCCESS;
  Store& s = store();
  std::lock_guard lock(s.mutex);
  return s.handles.erase(reinterpret_cast<std::uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Writes both hives if they are dirty, whichever one the key is in, and does so even while writes
// are deferred. The handle must be open, but its key may have been deleted.
LSTATUS RegFlushKey(HKEY key) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  OpenKey k;
  if (LSTATUS r = resolve_handle(s, key, k); r != ERROR_SUCCESS) return r;
  return flush_dirty(s);
}

LSTATUS RegSetValueExA(HKEY key, const char* value_name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  return with_open_key(key, KEY_SET_VALUE, [&](Store& s, Node& n, const OpenKey& k) -> LSTATUS {
    StoredValue v;
    if (LSTATUS r = make_value(value_name, type, data, size, v); r != ERROR_SUCCESS) return r;
    if (StoredValue* existing = n.value(v.name)) {
      // Also saves rewriting the whole hive file for a value set again to what it already is.
      if (existing->type == v.type && existing->data == v.data) return ERROR_SUCCESS;  // nothing changes
      existing->type = v.type;  // the name keeps the case it was created with
      existing->data = std::move(v.data);
    } else {
      n.values.push_back(std::move(v));
    }
    return changed(s, k.hive);
  });
}

LSTATUS RegQueryValueExA(HKEY key, const char* value_name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
  return with_open_key(key, KEY_QUERY_VALUE, [&](Store&, Node& n, const OpenKey&) -> LSTATUS {
    const StoredValue* v = n.value(value_name ? value_name : "");
    if (!v) {
      // Leaves an empty string for a caller that reads the buffer without looking at the result;
      // size is not changed.
      if (data && size && *size > 0) data[0] = 0;
      return ERROR_FILE_NOT_FOUND;
    }
    return copy_out(*v, type, data, size);
  });
}

// Sets the unnamed value of the sub key, creating the key if needed. The lock is taken anew for
// each step, and the creation and the value are separate changes, so without deferral they can
// cause two writes.
LSTATUS RegSetValueA(HKEY key, const char* sub_key, DWORD type, const char* data, DWORD size) {
  if (type != REG_SZ) return ERROR_INVALID_PARAMETER;
  HKEY sub = nullptr;
  if (LSTATUS r = RegCreateKeyA(key, sub_key, &sub); r != ERROR_SUCCESS) return r;
  // The size of the classic call does not count the terminator; the text is taken whole.
  (void)size;
  LSTATUS r = RegSetValueExA(sub, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(data ? data : ""),
                             static_cast<DWORD>(data ? std::strlen(data) + 1 : 1));
  RegCloseKey(sub);
  return r;
}

LSTATUS RegQueryValueA(HKEY key, const char* sub_key, char* data, LONG* size) {
  // A negative size would turn into a huge unsigned one, -1 into 4294967295, and lift the bound on
  // the copy.
  if (size && *size < 0) return ERROR_INVALID_PARAMETER;
  HKEY sub = nullptr;
  if (LSTATUS r = RegOpenKeyExA(key, sub_key, 0, KEY_QUERY_VALUE, &sub); r != ERROR_SUCCESS) return r;
  DWORD type = 0;
  DWORD bytes = size ? static_cast<DWORD>(*size) : 0;
  LSTATUS r = RegQueryValueExA(sub, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(data), size ? &bytes : nullptr);
  RegCloseKey(sub);
  if (r == ERROR_SUCCESS && !is_text(type)) return ERROR_INVALID_DATA;
  // Also reached on ERROR_MORE_DATA, so the caller learns the size it needs.
  if (size) *size = static_cast<LONG>(bytes);
  return r;
}

LSTATUS RegDeleteValueA(HKEY key, const char* value_name) {
  return with_open_key(key, KEY_SET_VALUE, [&](Store& s, Node& n, const OpenKey& k) -> LSTATUS {
    std::string_view name = value_name ? value_name : "";
    auto it = std::find_if(n.values.begin(), n.values.end(), [&](const StoredValue& v) { return iequal(v.name, name); });
    if (it == n.values.end()) return ERROR_FILE_NOT_FOUND;
    // Later values move down one index, so a loop that deletes while it enumerates has to ask for
    // the same index again.
    n.values.erase(it);
    return changed(s, k.hive);
  });
}

namespace {

enum class DeleteMode { KeyWithoutSubkeys, Tree };

// With no sub key, Tree empties the open key and keeps it, while KeyWithoutSubkeys removes the
// open key itself. With a sub key, Tree removes that key and all below it.
LSTATUS delete_key(HKEY key, const char* sub_key, DeleteMode mode) {
  return with_open_key(key, 0, [&](Store& s, Node& n, const OpenKey& k) -> LSTATUS {
    Path rest;
    if (LSTATUS r = split_path(sub_key ? sub_key : "", rest); r != ERROR_SUCCESS) return r;
    if (mode == DeleteMode::Tree && rest.empty()) {
      // The key itself stays; its contents go.
      if (n.children.empty() && n.values.empty()) return ERROR_SUCCESS;
      n.children.clear();
      n.values.clear();
      return changed(s, k.hive);
    }
    Path full = k.path;
    full.insert(full.end(), rest.begin(), rest.end());
    if (full.empty()) return ERROR_ACCESS_DENIED;  // a hive's root
    // Erasing goes through the parent, and the open node has no link to its own, so the full path
    // is walked again from the root.
    Node& root = hive_root(s, k.hive);
    Path parent_path(full.begin(), full.end() - 1);
    Node* parent = find(root, parent_path);
    Node* target = parent ? parent->child(full.back()) : nullptr;
    if (!target) return ERROR_FILE_NOT_FOUND;
    if (mode == DeleteMode::KeyWithoutSubkeys && !target->children.empty()) return ERROR_ACCESS_DENIED;
    // This may destroy the node the handle named, so n must not be used afterwards. The key info
    // is a copy and is still good for the call below.
    parent->children.erase(lower(full.back()));
    return changed(s, k.hive);
  });
}

}  // namespace

LSTATUS RegDeleteKeyA(HKEY key, const char* sub_key) {
  if (!sub_key) return ERROR_INVALID_PARAMETER;
  return delete_key(key, sub_key, DeleteMode::KeyWithoutSubkeys);
}

LSTATUS RegDeleteTreeA(HKEY key, const char* sub_key) { return delete_key(key, sub_key, DeleteMode::Tree); }

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* name_chars, DWORD*, char* class_name,
                      DWORD* class_chars, FILETIME* last_write) {
  return with_open_key(key, KEY_ENUMERATE_SUB_KEYS, [&](Store&, Node& n, const OpenKey&) -> LSTATUS {
    if (index >= n.children.size()) return ERROR_NO_MORE_ITEMS;
    // The index counts in lower-case name order, and adding or deleting a key shifts the ones
    // after it. Reaching an index walks the map from the start.
    auto it = std::next(n.children.begin(), index);
    if (class_name && class_chars && *class_chars > 0) class_name[0] = 0;
    if (class_chars) *class_chars = 0;
    if (last_write) *last_write = FILETIME{0, 0};
    return copy_name(it->second->name, name, name_chars);
  });
}

LSTATUS RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* name_chars, DWORD*, DWORD* type, BYTE* data,
                      DWORD* size) {
  return with_open_key(key, KEY_QUERY_VALUE, [&](Store&, Node& n, const OpenKey&) -> LSTATUS {
    if (index >= n.values.size()) return ERROR_NO_MORE_ITEMS;
    const StoredValue& v = n.values[index];
    LSTATUS named = copy_name(v.name, name, name_chars);
    // A missing name buffer ends the call, but one that is too small does not: type, data and size
    // are still filled in. An error from the data is returned ahead of the name's.
    if (named == ERROR_INVALID_PARAMETER) return named;
    LSTATUS copied = copy_out(v, type, data, size);
    if (copied != ERROR_SUCCESS) return copied;
    return named;
  });
}

LSTATUS RegQueryInfoKeyA(HKEY key, char* class_name, DWORD* class_chars, DWORD*, DWORD* subkeys,
                         DWORD* max_subkey_chars, DWORD* max_class_chars, DWORD* values, DWORD* max_value_name_chars,
                         DWORD* max_value_bytes, DWORD* security_bytes, FILETIME* last_write) {
  return with_open_key(key, KEY_QUERY_VALUE, [&](Store&, Node& n, const OpenKey&) -> LSTATUS {
    DWORD longest_key = 0, longest_name = 0, largest = 0;
    for (const auto& [lc, child] : n.children) longest_key = std::max<DWORD>(longest_key, child->name.size());
    for (const auto& v : n.values) {
      longest_name = std::max<DWORD>(longest_name, v.name.size());
      // Counts the terminator of text, as copy_out does, while the name lengths leave it out. A
      // text value "abc" gives 4, and a name "Path" gives 4 although its buffer needs 5.
      largest = std::max<DWORD>(largest, v.data.size() + (is_text(v.type) ? 1 : 0));
    }
    if (class_name && class_chars && *class_chars > 0) class_name[0] = 0;
    if (class_chars) *class_chars = 0;
    if (subkeys) *subkeys = static_cast<DWORD>(n.children.size());
    if (max_subkey_chars) *max_subkey_chars = longest_key;
    if (max_class_chars) *max_class_chars = 0;
    if (values) *values = static_cast<DWORD>(n.values.size());
    if (max_value_name_chars) *max_value_name_chars = longest_name;
    if (max_value_bytes) *max_value_bytes = largest;
    if (security_bytes) *security_bytes = 0;
    if (last_write) *last_write = FILETIME{0, 0};
    return ERROR_SUCCESS;
  });
}

// ---------------------------------------------------------------- C++ helpers

namespace fm::reg {

namespace {

// Runs fn(node) on the key root\path under the lock; the key's absence is reported as Lookup::KeyMissing.
template <typename Fn>
bool with_key(HKEY root, std::string_view path, Fn&& fn) {
  return with_open_key(root, 0, [&](Store&, Node& base, const OpenKey&) -> LSTATUS {
    Path rest;
    if (LSTATUS r = split_path(path, rest); r != ERROR_SUCCESS) return r;
    Node* n = find(base, rest);
    if (!n) return ERROR_FILE_NOT_FOUND;
    // Reached when the base handle, the path and the key are all good. The lock is held here, so
    // fn follows the same rule as in with_open_key: no call that locks.
    fn(*n);
    return ERROR_SUCCESS;
  }) == ERROR_SUCCESS;
}

}  // namespace

Lookup lookup(HKEY root, std::string_view path, std::string_view name, Value* out) {
  // Stays as it is unless the callback runs, so a bad path or an invalid handle is also reported
  // as KeyMissing. The value is copied out while the lock is held.
  Lookup result = Lookup::KeyMissing;
  with_key(root, path, [&](Node& n) {
    const StoredValue* v = n.value(name);
    result = v ? Lookup::Found : Lookup::ValueMissing;
    if (v && out) *out = Value{v->type, v->data};
  });
  return result;
}

// Gives nothing for a missing key, a missing value and a value that is not text alike. Expandable
// text comes back as stored, with its variables not expanded.
std::optional<std::string> read_string(HKEY root, std::string_view path, std::string_view name) {
  Value v;
  if (lookup(root, path, name, &v) != Lookup::Found || !is_text(v.type)) return std::nullopt;
  return std::string(v.data.begin(), v.data.end());
}

std::optional<DWORD> read_dword(HKEY root, std::string_view path, std::string_view name) {
  Value v;
  if (lookup(root, path, name, &v) != Lookup::Found || v.type != REG_DWORD || v.data.size() != 4) return std::nullopt;
  DWORD d;
  std::memcpy(&d, v.data.data(), 4);
  return d;
}

namespace {

LSTATUS write_value(HKEY root, std::string_view path, std::string_view name, DWORD type, const BYTE* data,
                    DWORD size) {
  // The early return below is covered too, since the destructor closes the deferral.
  DeferredWrites once;  // the new key and its value go out in one write
  HKEY key = nullptr;
  // The Win32 calls need terminated strings, which a string_view does not promise.
  const std::string p(path), n(name);
  if (LSTATUS r = RegCreateKeyExA(root, p.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
      r != ERROR_SUCCESS)
    return r;
  LSTATUS r = RegSetValueExA(key, n.c_str(), 0, type, data, size);
  RegCloseKey(key);
  // Committed by hand because the destructor has no way to report a failed write. Inside an outer
  // DeferredWrites this returns success, and the write waits for the outermost one.
  const LSTATUS written = once.commit();
  return r != ERROR_SUCCESS ? r : written;
}

}  // namespace

// Without a type given, an expandable value stays expandable and anything else becomes plain
// REG_SZ. The old type is read under a separate lock from the write.
LSTATUS write_string(HKEY root, std::string_view path, std::string_view name, std::string_view value,
                     std::optional<DWORD> type) {
  DWORD t = REG_SZ;
  if (type) {
    if (!is_text(*type)) return ERROR_INVALID_PARAMETER;
    t = *type;
  } else {
    Value old;
    if (lookup(root, path, name, &old) == Lookup::Found && old.type == REG_EXPAND_SZ) t = REG_EXPAND_SZ;
  }
  const std::string text(value);
  return write_value(root, path, name, t, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>(text.size() + 1));
}

LSTATUS write_dword(HKEY root, std::string_view path, std::string_view name, DWORD value) {
  return write_value(root, path, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
}

LSTATUS delete_value(HKEY root, std::string_view path, std::string_view name) {
  HKEY key = nullptr;
  const std::string p(path), n(name);
  if (LSTATUS r = RegOpenKeyExA(root, p.c_str(), 0, KEY_ALL_ACCESS, &key); r != ERROR_SUCCESS) return r;
  LSTATUS r = RegDeleteValueA(key, n.c_str());
  RegCloseKey(key);
  return r;
}

// An empty path empties the root key but keeps it; otherwise the named key goes together with all
// below it.
LSTATUS delete_tree(HKEY root, std::string_view path) {
  const std::string p(path);
  return RegDeleteTreeA(root, p.c_str());
}

// Returns the names with the case they were created in. A missing key and a key without sub keys
// both give an empty list; key_exists tells them apart.
std::vector<std::string> subkeys(HKEY root, std::string_view path) {
  std::vector<std::string> names;
  with_key(root, path, [&](Node& n) {
    for (const auto& [lc, child] : n.children) names.push_back(child->name);
  });
  return names;
}

std::vector<std::string> value_names(HKEY root, std::string_view path) {
  std::vector<std::string> names;
  with_key(root, path, [&](Node& n) {
    for (const auto& v : n.values) names.push_back(v.name);
  });
  return names;
}

bool key_exists(HKEY root, std::string_view path) {
  return with_key(root, path, [](Node&) {});
}

// The count is shared, so one open instance holds back the writes of the whole process, and
// instances can nest.
DeferredWrites::DeferredWrites() {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  ++s.deferred;
}

DeferredWrites::~DeferredWrites() { commit(); }

LSTATUS DeferredWrites::commit() {
  // Makes a second commit harmless: without the flag, the destructor after an explicit commit
  // would lower the count twice and end another instance's deferral early.
  if (!m_open) return ERROR_SUCCESS;
  m_open = false;
  Store& s = store();
  std::lock_guard lock(s.mutex);
  // The last one to close writes everything held back. If a hive's write fails there, all its
  // deferred changes are dropped together, including those made by other instances.
  if (--s.deferred > 0) return ERROR_SUCCESS;
  return flush_dirty(s);
}

LSTATUS flush_all() {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  return flush_dirty(s);
}

// Unwritten changes are discarded. Open handles stay valid and find their path in the reloaded
// hives, or give ERROR_KEY_DELETED when it is not in the file.
void forget_loaded_hives() {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  for (auto& h : s.hives) h = Hive{};
  s.loaded_from.clear();
}

void set_rename_failure_for_test(bool fail) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  // Stays in force until it is set back; write_hive passes it on with each file replacement.
  s.fail_rename = fail;
}

}  // namespace fm::reg
