// GUID, IID and CLSID: 128-bit identifiers, their "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" text and the
// identifiers every object knows.
#pragma once

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/com/WinTypes.h"

// Sixteen bytes without padding (4 + 2 + 2 + 8). The memcmp in operator== and the two 8-byte
// copies in std::hash depend on that, so a field added or widened here would break both.
struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

// std::memcmp cannot run in a constant expression, so compile-time comparisons take the
// field-by-field path; both give the same answer.
constexpr bool operator==(const GUID& a, const GUID& b) {
  if (!std::is_constant_evaluated()) return std::memcmp(&a, &b, sizeof(GUID)) == 0;
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
// Ordered field by field, so sorted lists read like the printed text.
constexpr bool operator<(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
  if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
  if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return a.Data4[i] < b.Data4[i];
  return false;
}
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

namespace fm {

namespace detail {
// -1 marks a character that is not a hex digit; parse_guid tests for it before it combines a pair.
constexpr int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace detail

// Parses "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" (braces optional, hex in any case). Anything else: nullopt.
constexpr std::optional<GUID> parse_guid(std::string_view text) {
  if (text.size() == 38) {
    if (text.front() != '{' || text.back() != '}') return std::nullopt;
    text = text.substr(1, 36);
  }
  if (text.size() != 36) return std::nullopt;
  unsigned char bytes[16] = {};
  int n = 0;
  // The dashes sit at 8, 13, 18 and 23, which leaves groups of 8, 4, 4, 4 and 12 digits. Their
  // lengths are even, so a digit pair never straddles a dash and text[i + 1] stays inside the 36
  // characters.
  for (std::size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    const int hi = detail::hex_digit(text[i]);
    const int lo = detail::hex_digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[n++] = static_cast<unsigned char>(hi * 16 + lo);
    i += 2;
  }
  GUID g{};
  // The text shows each number with its highest byte first, so C90D9013 arrives as C9 0D 90 13 and
  // is shifted together to 0xC90D9013 whatever the byte order of the host. Data4 is plain bytes
  // and is copied as it stands.
  g.Data1 = (DWORD(bytes[0]) << 24) | (DWORD(bytes[1]) << 16) | (DWORD(bytes[2]) << 8) | DWORD(bytes[3]);
  g.Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
  g.Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
  return g;
}

// A GUID written as text in source: fm::guid("{C90D9013-5AEB-11D3-B38F-005004787180}"). Bad text does not compile.
consteval GUID guid(const char* text) {
  const auto g = parse_guid(std::string_view(text));
  // Reaching a throw ends constant evaluation, which is what turns bad text into a compile error.
  if (!g) throw "malformed GUID text";
  return *g;
}

// "{C90D9013-5AEB-11D3-B38F-005004787180}": braces, upper-case hex, as the registry stores it.
std::string guid_string(const GUID& g);
std::u16string guid_u16string(const GUID& g);

}  // namespace fm

// Writes the braced text and its terminator into buf; returns the characters written including the terminator,
// or 0 when cchMax is below 39.
int StringFromGUID2(REFGUID guid, OLECHAR* buf, int cchMax);

inline constexpr GUID GUID_NULL{};
inline constexpr IID IID_NULL{};
inline constexpr CLSID CLSID_NULL{};
// Inline constants are one object across the whole program, so references bound to them, such as
// the iid members of the interfaces, refer to the same GUID in every source file.
inline constexpr IID IID_IUnknown = fm::guid("{00000000-0000-0000-C000-000000000046}");
inline constexpr IID IID_IClassFactory = fm::guid("{00000001-0000-0000-C000-000000000046}");
inline constexpr IID IID_IDispatch = fm::guid("{00020400-0000-0000-C000-000000000046}");
inline constexpr IID IID_ITypeInfo = fm::guid("{00020401-0000-0000-C000-000000000046}");
inline constexpr IID IID_ITypeLib = fm::guid("{00020402-0000-0000-C000-000000000046}");
inline constexpr IID IID_IEnumVARIANT = fm::guid("{00020404-0000-0000-C000-000000000046}");
inline constexpr IID IID_ISupportErrorInfo = fm::guid("{DF0B3D60-548F-101B-8E65-08002B2BD119}");
inline constexpr IID IID_IErrorInfo = fm::guid("{1CF2B120-547D-101B-8E65-08002B2BD119}");
// This identifier and the next four differ only in the last digit of their first group (3 to 7). A
// swapped digit still compiles but names another interface.
inline constexpr IID IID_IConnectionPointContainer = fm::guid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
inline constexpr IID IID_IConnectionPoint = fm::guid("{B196B286-BAB4-101A-B69C-00AA00341D07}");
inline constexpr IID IID_IEnumConnectionPoints = fm::guid("{B196B285-BAB4-101A-B69C-00AA00341D07}");
inline constexpr IID IID_IEnumConnections = fm::guid("{B196B287-BAB4-101A-B69C-00AA00341D07}");
inline constexpr IID IID_IProvideClassInfo = fm::guid("{B196B283-BAB4-101A-B69C-00AA00341D07}");
inline constexpr IID IID_IProvideClassInfo2 = fm::guid("{A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851}");
inline constexpr IID IID_IPropertyNotifySink = fm::guid("{9BFBBC02-EFF1-101A-84ED-00AA00341D07}");

template <>
struct std::hash<GUID> {
  std::size_t operator()(const GUID& g) const noexcept {
    std::uint64_t a = 0, b = 0;
    // One half is multiplied before the xor because a plain a ^ b would give 0 for each GUID whose
    // two halves are equal.
    std::memcpy(&a, &g, 8);
    std::memcpy(&b, reinterpret_cast<const unsigned char*>(&g) + 8, 8);
    return std::hash<std::uint64_t>{}(a ^ (b * 0x9E3779B97F4A7C15ull));
  }
};
