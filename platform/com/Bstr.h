// BSTR: length-prefixed UTF-16 text, the SysAllocString family, the text conversions of the platform (UTF-8 is
// the "ANSI" text; code page 437 for single-byte stored fields) and fm::Bstr, the owning wrapper.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/com/HResult.h"

// Points at the first character; the byte length sits in the 32 bits before it, a 0 character after the text.
// A null BSTR reads as the empty text everywhere.
using BSTR = OLECHAR*;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

BSTR SysAllocString(const OLECHAR* psz);
BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch);        // pch may be null: cch uninitialised characters
BSTR SysAllocStringByteLen(const char* psz, UINT cb);         // raw bytes, for byte strings
INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);        // TRUE on success, old text kept on failure
INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* pch, UINT cch);
void SysFreeString(BSTR bstr);
UINT SysStringLen(BSTR bstr);
UINT SysStringByteLen(BSTR bstr);

namespace fm {

// ---- Text conversions ---------------------------------------------------------------------------------------

// Malformed input (bad UTF-8 bytes, lone surrogates) becomes "?", one per bad unit.
std::u16string utf8_to_utf16(std::string_view utf8);
std::string utf16_to_utf8(std::u16string_view utf16);
// Single-byte stored fields: every byte maps; characters code page 437 lacks become "?".
std::string cp437_to_utf8(std::string_view bytes);
std::string utf8_to_cp437(std::string_view utf8);
char32_t cp437_to_unicode(unsigned char byte);
// The byte for a code point, or '?' when code page 437 has none.
unsigned char unicode_to_cp437(char32_t cp);

// The text of a BSTR (null reads as empty).
inline std::u16string_view bstr_view(BSTR b) { return b ? std::u16string_view(b, SysStringLen(b)) : std::u16string_view(); }
inline std::string bstr_to_utf8(BSTR b) { return utf16_to_utf8(bstr_view(b)); }
// A new BSTR with the text; nullptr when allocation fails.
BSTR alloc_bstr(std::u16string_view text);
BSTR alloc_bstr_utf8(std::string_view utf8);

// ASCII-only case folding, as the platform compares names.
bool equals_ignore_case(std::u16string_view a, std::u16string_view b);

// ---- Bstr: owns one BSTR ------------------------------------------------------------------------------------

class Bstr {
 public:
  Bstr() = default;
  // A failed allocation leaves the Bstr null (use assign() where that must be told apart).
  explicit Bstr(std::u16string_view text) : m_ptr(alloc_bstr(text)) {}
  explicit Bstr(std::string_view utf8) : m_ptr(alloc_bstr_utf8(utf8)) {}
  explicit Bstr(const char* utf8) : Bstr(std::string_view(utf8 ? utf8 : "")) {}
  explicit Bstr(const char16_t* text) : Bstr(std::u16string_view(text ? text : u"")) {}
  Bstr(const Bstr& o) : m_ptr(o.m_ptr ? alloc_bstr(o.view()) : nullptr) {}
  Bstr(Bstr&& o) noexcept : m_ptr(std::exchange(o.m_ptr, nullptr)) {}
  ~Bstr() { reset(); }
  Bstr& operator=(const Bstr& o) { if (this != &o) Bstr(o).swap(*this); return *this; }
  Bstr& operator=(Bstr&& o) noexcept { Bstr(std::move(o)).swap(*this); return *this; }

  // Takes over a BSTR the caller owns; copy_of makes a copy of one it does not.
  static Bstr adopt(BSTR b) { Bstr r; r.m_ptr = b; return r; }
  static Bstr copy_of(BSTR b) { return b ? Bstr(bstr_view(b)) : Bstr(); }

  HRESULT assign(std::u16string_view text);
  HRESULT assign_utf8(std::string_view utf8);

  BSTR get() const { return m_ptr; }
  [[nodiscard]] BSTR detach() { return std::exchange(m_ptr, nullptr); }
  // Out-parameter slot: frees what is held; whatever is written there is owned.
  BSTR* put() { reset(); return &m_ptr; }
  void reset() { SysFreeString(std::exchange(m_ptr, nullptr)); }
  void swap(Bstr& o) noexcept { std::swap(m_ptr, o.m_ptr); }

  // The caller's own copy in *out (E_POINTER for null out, E_OUTOFMEMORY).
  HRESULT copy_to(BSTR* out) const;

  UINT length() const { return SysStringLen(m_ptr); }
  bool empty() const { return length() == 0; }
  std::u16string_view view() const { return bstr_view(m_ptr); }
  std::string utf8() const { return bstr_to_utf8(m_ptr); }

  friend bool operator==(const Bstr& a, const Bstr& b) { return a.view() == b.view(); }
  friend bool operator==(const Bstr& a, std::u16string_view b) { return a.view() == b; }

 private:
  BSTR m_ptr = nullptr;
};

}  // namespace fm
