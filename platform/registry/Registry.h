// The registry: hierarchical keys and values kept in text files under <root>/registry (see docs/registry-files.md).
// Names are UTF-8 and matched without regard to ASCII case; the stored case is the case of creation.
// HKEY_CLASSES_ROOT is the key HKEY_LOCAL_MACHINE\SOFTWARE\Classes (one store).
#pragma once

#include "platform/com/WinTypes.h"
#include "platform/services/WinError.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using REGSAM = DWORD;
using LSTATUS = LONG;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002});

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// ---- The Win32 calls ("A" forms; the names without suffix are the same calls) ----
// Open one level ("Brightwell") or a whole path ("SOFTWARE\Brightwell\Flowmesh") below an open key.
LSTATUS RegOpenKeyExA(HKEY key, const char* sub_key, DWORD options, REGSAM access, HKEY* result);
LSTATUS RegOpenKeyA(HKEY key, const char* sub_key, HKEY* result);
// Opens the key, creating it and any missing parents. disposition: REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
LSTATUS RegCreateKeyExA(HKEY key, const char* sub_key, DWORD reserved, char* class_name, DWORD options,
                        REGSAM access, const void* security, HKEY* result, DWORD* disposition);
LSTATUS RegCreateKeyA(HKEY key, const char* sub_key, HKEY* result);
LSTATUS RegCloseKey(HKEY key);
LSTATUS RegFlushKey(HKEY key);
// A null or empty name is the key's default value. Text types are stored up to the first NUL.
LSTATUS RegSetValueExA(HKEY key, const char* value_name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// size in: the buffer's capacity in bytes; out: the value's size (text: with its terminator). ERROR_MORE_DATA when
// the buffer is too small (a text buffer then holds an empty, terminated string). data may be null to ask the size.
LSTATUS RegQueryValueExA(HKEY key, const char* value_name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
// The default value of a subkey (the class registry's classic form). RegSetValueA creates the subkey.
LSTATUS RegSetValueA(HKEY key, const char* sub_key, DWORD type, const char* data, DWORD size);
LSTATUS RegQueryValueA(HKEY key, const char* sub_key, char* data, LONG* size);
LSTATUS RegDeleteValueA(HKEY key, const char* value_name);
// Deletes a key without subkeys (ERROR_ACCESS_DENIED when it has some).
LSTATUS RegDeleteKeyA(HKEY key, const char* sub_key);
// Deletes the subkey and everything below it; with a null or empty sub_key, the key's subkeys and values.
LSTATUS RegDeleteTreeA(HKEY key, const char* sub_key);
// Subkeys in case-insensitive name order, values in creation order; ERROR_NO_MORE_ITEMS past the end.
// Last-write times are not kept: a FILETIME asked for is zero.
// name_chars in: capacity in chars with the terminator; out: length without it.
LSTATUS RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* name_chars, DWORD* reserved, char* class_name,
                      DWORD* class_chars, FILETIME* last_write);
LSTATUS RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* name_chars, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size);
// Counts and longest names (chars without terminator) and data (bytes); any pointer may be null.
LSTATUS RegQueryInfoKeyA(HKEY key, char* class_name, DWORD* class_chars, DWORD* reserved, DWORD* subkeys,
                         DWORD* max_subkey_chars, DWORD* max_class_chars, DWORD* values, DWORD* max_value_name_chars,
                         DWORD* max_value_bytes, DWORD* security_bytes, FILETIME* last_write);

inline LSTATUS RegOpenKeyEx(HKEY k, const char* s, DWORD o, REGSAM a, HKEY* r) { return RegOpenKeyExA(k, s, o, a, r); }
inline LSTATUS RegOpenKey(HKEY k, const char* s, HKEY* r) { return RegOpenKeyA(k, s, r); }
inline LSTATUS RegCreateKeyEx(HKEY k, const char* s, DWORD res, char* c, DWORD o, REGSAM a, const void* sec, HKEY* r,
                              DWORD* d) {
  return RegCreateKeyExA(k, s, res, c, o, a, sec, r, d);
}
inline LSTATUS RegCreateKey(HKEY k, const char* s, HKEY* r) { return RegCreateKeyA(k, s, r); }
inline LSTATUS RegSetValueEx(HKEY k, const char* n, DWORD r, DWORD t, const BYTE* d, DWORD s) {
  return RegSetValueExA(k, n, r, t, d, s);
}
inline LSTATUS RegQueryValueEx(HKEY k, const char* n, DWORD* r, DWORD* t, BYTE* d, DWORD* s) {
  return RegQueryValueExA(k, n, r, t, d, s);
}
inline LSTATUS RegSetValue(HKEY k, const char* s, DWORD t, const char* d, DWORD n) { return RegSetValueA(k, s, t, d, n); }
inline LSTATUS RegQueryValue(HKEY k, const char* s, char* d, LONG* n) { return RegQueryValueA(k, s, d, n); }
inline LSTATUS RegDeleteValue(HKEY k, const char* n) { return RegDeleteValueA(k, n); }
inline LSTATUS RegDeleteKey(HKEY k, const char* s) { return RegDeleteKeyA(k, s); }
inline LSTATUS RegDeleteTree(HKEY k, const char* s) { return RegDeleteTreeA(k, s); }
inline LSTATUS RegEnumKeyEx(HKEY k, DWORD i, char* n, DWORD* nc, DWORD* r, char* c, DWORD* cc, FILETIME* t) {
  return RegEnumKeyExA(k, i, n, nc, r, c, cc, t);
}
inline LSTATUS RegEnumValue(HKEY k, DWORD i, char* n, DWORD* nc, DWORD* r, DWORD* t, BYTE* d, DWORD* s) {
  return RegEnumValueA(k, i, n, nc, r, t, d, s);
}
inline LSTATUS RegQueryInfoKey(HKEY k, char* c, DWORD* cc, DWORD* r, DWORD* sk, DWORD* msk, DWORD* mc, DWORD* v,
                               DWORD* mvn, DWORD* mvb, DWORD* sb, FILETIME* t) {
  return RegQueryInfoKeyA(k, c, cc, r, sk, msk, mc, v, mvn, mvb, sb, t);
}

// ---- C++ helpers: one call per value, paths with backslashes below a root key ----
namespace fm::reg {

// REG_SZ or REG_EXPAND_SZ, whole; nullopt when the key or value is missing or has another type.
std::optional<std::string> read_string(HKEY root, std::string_view path, std::string_view name);
// Creates the key. An existing REG_EXPAND_SZ value stays REG_EXPAND_SZ unless a type is given.
LSTATUS write_string(HKEY root, std::string_view path, std::string_view name, std::string_view value,
                     std::optional<DWORD> type = std::nullopt);
std::optional<DWORD> read_dword(HKEY root, std::string_view path, std::string_view name);
LSTATUS write_dword(HKEY root, std::string_view path, std::string_view name, DWORD value);
LSTATUS delete_value(HKEY root, std::string_view path, std::string_view name);
LSTATUS delete_tree(HKEY root, std::string_view path);
std::vector<std::string> subkeys(HKEY root, std::string_view path);
std::vector<std::string> value_names(HKEY root, std::string_view path);
bool key_exists(HKEY root, std::string_view path);

struct Value {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;  // text types: the UTF-8 bytes without terminator
};
// "key missing" and "value missing" told apart.
enum class Lookup { Found, KeyMissing, ValueMissing };
Lookup lookup(HKEY root, std::string_view path, std::string_view name, Value* out = nullptr);

// Every change is written through to its hive file. Inside a DeferredWrites scope (registration of a whole
// deliverable) changes are kept in memory and written once when the outermost scope ends or commits.
class DeferredWrites {
 public:
  DeferredWrites();
  ~DeferredWrites();
  DeferredWrites(const DeferredWrites&) = delete;
  DeferredWrites& operator=(const DeferredWrites&) = delete;
  LSTATUS commit();  // writes now; the result of the write (ERROR_SUCCESS or the failure's code)

 private:
  bool m_open = true;
};

// Writes every changed hive now.
LSTATUS flush_all();

// Drops the in-memory hives (unwritten changes are lost, as in a crash); the next call reloads from the files.
// Open handles stay valid and re-resolve their paths. The machine root calls this when it changes.
void forget_loaded_hives();

// Test seam: while set, the rename that publishes a hive file fails (as a kill between write and rename would
// leave it): the change is refused with ERROR_WRITE_FAULT and the previous hive stays in force.
void set_rename_failure_for_test(bool fail);

// Keys nest at most this deep below a hive's root; creating one deeper is refused with ERROR_BAD_PATHNAME.
inline constexpr std::size_t kMaxKeyDepth = 512;
// A hive file above this size is not loaded (the hive is read-only), and a change that would make one is refused
// with ERROR_NOT_ENOUGH_QUOTA.
inline constexpr std::size_t kMaxHiveBytes = 64u << 20;

// The hive file names under <root>/registry.
inline constexpr const char* kMachineHiveFile = "HKLM.reg";
inline constexpr const char* kUserHiveFile = "HKCU.reg";

}  // namespace fm::reg
