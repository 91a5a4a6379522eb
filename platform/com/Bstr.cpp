// BSTR storage and the text conversions.
#include "platform/com/Bstr.h"

#include <cstring>

#include "platform/com/Memory.h"

namespace {

constexpr std::size_t kPrefix = sizeof(std::uint32_t);
// With prefix and terminator added, a block is at most 0x7FFFFFF6 bytes, so the sum can't overflow
// 32 bits and the length fits the prefix.
constexpr std::size_t kMaxBytes = 0x7FFFFFF0u;

// b must be a non-null pointer made by alloc_bytes; the callers test for null first.
std::uint32_t* prefix_of(BSTR b) {
  return reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(b) - kPrefix);
}

// A block holding `cb` bytes of text plus a 0 character; nullptr when too long or out of memory.
BSTR alloc_bytes(const void* src, std::size_t cb) {
  if (cb > kMaxBytes) return nullptr;
  auto* block = static_cast<unsigned char*>(fm::com_alloc(kPrefix + cb + sizeof(OLECHAR)));
  if (!block) return nullptr;
  const auto len = static_cast<std::uint32_t>(cb);
  std::memcpy(block, &len, kPrefix);
  // A null src gives zeroed text for the caller to fill in.
  if (src) std::memcpy(block + kPrefix, src, cb);
  else std::memset(block + kPrefix, 0, cb);
  // Written byte by byte because cb may be odd, and then the terminator isn't aligned for a
  // character.
  block[kPrefix + cb] = 0;
  block[kPrefix + cb + 1] = 0;
  return reinterpret_cast<BSTR>(block + kPrefix);
}

std::size_t length_of(const OLECHAR* psz) {
  std::size_t n = 0;
  if (psz)
    while (psz[n]) ++n;
  return n;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  return alloc_bytes(psz, length_of(psz) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch) {
  return alloc_bytes(pch, std::size_t(cch) * sizeof(OLECHAR));
}

// Bytes are copied without conversion, so the length may be odd.
BSTR SysAllocStringByteLen(const char* psz, UINT cb) { return alloc_bytes(psz, cb); }

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* pch, UINT cch) {
  if (!pbstr) return FALSE;
  // The new string is allocated before the old one is freed: pch may point into *pbstr, and on
  // failure the caller keeps the old string.
  BSTR fresh = SysAllocStringLen(pch, cch);
  if (!fresh) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

// A null psz has length 0 and gives an allocated empty string, whereas SysAllocString returns null
// for it.
INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  return SysReAllocStringLen(pbstr, psz, static_cast<UINT>(length_of(psz)));
}

void SysFreeString(BSTR bstr) {
  if (bstr) fm::com_free(prefix_of(bstr));
}

UINT SysStringByteLen(BSTR bstr) {
  if (!bstr) return 0;
  std::uint32_t len;
  std::memcpy(&len, prefix_of(bstr), kPrefix);
  return len;
}

// An odd byte length rounds down: 5 bytes are 2 characters.
UINT SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(OLECHAR); }

namespace fm {

// ---- UTF-8 and UTF-16 ---------------------------------------------------------------------------------------

namespace {

// Decodes one code point at s[i] and advances i; a malformed sequence gives kBad and moves on one byte.
constexpr char32_t kBad = 0xFFFFFFFF;

// i must be less than s.size(). E2 82 AC, for example, starts with cp = 2, which becomes 0x82 and
// then 0x20AC, and i moves on by 3.
char32_t decode_utf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) { ++i; return b0; }
  int extra;
  char32_t cp;
  // Smallest code point that needs this many bytes. It rejects overlong forms such as C0 80, which
  // would otherwise decode to 0.
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) { extra = 1; cp = b0 & 0x1F; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { extra = 2; cp = b0 & 0x0F; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { extra = 3; cp = b0 & 0x07; min = 0x10000; }
  else { ++i; return kBad; }
  // The sequence would run past the end of the text.
  if (i + extra >= s.size()) { ++i; return kBad; }
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    // Only the lead byte is skipped, so the byte that broke the sequence is decoded on its own: C3
    // 41 gives kBad and then the letter A.
    if ((b & 0xC0) != 0x80) { ++i; return kBad; }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Surrogates and values above 0x10FFFF aren't valid in UTF-8, even when each byte has the right
  // form.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return kBad; }
  i += extra + 1;
  return cp;
}

// cp isn't checked here; utf16_to_utf8 replaces lone surrogates before calling. 0xE9, for example,
// is split into 3 and 0x29 and gives C3 A9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t cp = decode_utf8(utf8, i);
    if (cp == kBad) {
      // Each malformed byte gives its own question mark: a cut-off E2 82 becomes two.
      out += u'?';
    } else if (cp >= 0x10000) {
      // Code points above 0xFFFF need a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose
      // upper bits give 0xD83D and lower ten bits 0xDE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00));
      // Steps over the low half, which would otherwise be met next and come out as a question
      // mark.
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A surrogate without its partner has no UTF-8 form.
      out += '?';
    } else {
      append_utf8(out, c);
    }
  }
  return out;
}

// ---- Code page 437 ------------------------------------------------------------------------------------------

namespace {
// Bytes 0x80 to 0xFF; bytes below are ASCII.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
}  // namespace

char32_t cp437_to_unicode(unsigned char byte) {
  return byte < 0x80 ? char32_t(byte) : char32_t(kCp437High[byte - 0x80]);
}

unsigned char unicode_to_cp437(char32_t cp) {
  if (cp < 0x80) return static_cast<unsigned char>(cp);
  for (int i = 0; i < 128; ++i)
    if (kCp437High[i] == cp) return static_cast<unsigned char>(0x80 + i);
  // Look-alikes that text typed elsewhere carries: Greek mu, the ohm sign, Greek beta.
  switch (cp) {
    // These match one way only: 0x03B2 becomes 0xE1, but the table turns 0xE1 back into 0x00DF.
    case 0x03BC: return 0xE6;
    case 0x2126: return 0xEA;
    case 0x03B2: return 0xE1;
    default: return '?';
  }
}

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) append_utf8(out, cp437_to_unicode(static_cast<unsigned char>(c)));
  return out;
}

// Gives one byte for each code point, with a question mark for malformed input or a character the
// code page lacks, so the conversion can lose text.
std::string utf8_to_cp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t cp = decode_utf8(utf8, i);
    out += static_cast<char>(cp == kBad ? '?' : unicode_to_cp437(cp));
  }
  return out;
}

// ---- BSTR helpers -------------------------------------------------------------------------------------------

BSTR alloc_bstr(std::u16string_view text) {
  // Dividing the limit keeps the multiplication below from overflowing. An empty text still gives
  // an allocated string, not null.
  if (text.size() > kMaxBytes / sizeof(OLECHAR)) return nullptr;
  return alloc_bytes(text.data(), text.size() * sizeof(OLECHAR));
}

BSTR alloc_bstr_utf8(std::string_view utf8) {
  // Plain ASCII (status texts, names) widens straight into the string, without a converted copy first.
  for (const char c : utf8)
    if (static_cast<unsigned char>(c) >= 0x80) return alloc_bstr(utf8_to_utf16(utf8));
  if (utf8.size() > kMaxBytes / sizeof(OLECHAR)) return nullptr;
  // ASCII codes are the same in UTF-16, so each byte becomes one character, filled into the zeroed
  // block in place.
  BSTR out = alloc_bytes(nullptr, utf8.size() * sizeof(OLECHAR));
  if (out)
    for (std::size_t i = 0; i < utf8.size(); ++i) out[i] = static_cast<OLECHAR>(static_cast<unsigned char>(utf8[i]));
  return out;
}

// Only a to z are folded, so letters outside ASCII must match exactly: 0x00E9 and 0x00C9 differ.
bool equals_ignore_case(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

HRESULT Bstr::assign(std::u16string_view text) {
  // The copy is made before reset, so text may be a view of this string's own characters, and a
  // failed allocation leaves the old value in place.
  BSTR fresh = alloc_bstr(text);
  if (!fresh) return E_OUTOFMEMORY;
  reset();
  m_ptr = fresh;
  return S_OK;
}

HRESULT Bstr::assign_utf8(std::string_view utf8) { return assign(utf8_to_utf16(utf8)); }

HRESULT Bstr::copy_to(BSTR* out) const {
  if (!out) return E_POINTER;
  *out = nullptr;
  // A null string copies as null with S_OK, while an empty one gets an allocated copy. The caller
  // frees what it receives.
  if (!m_ptr) return S_OK;
  *out = alloc_bstr(view());
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace fm
