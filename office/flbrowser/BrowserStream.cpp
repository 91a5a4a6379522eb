/*
 * Writes and reads the block's settings as one fixed sequence of fields, so the two functions must
 * keep the same order. Writer and Reader remember their first failure and refuse later work. That
 * lets the writing side check once at the end, while the reading side stops at the first bad
 * field.
 */
#include "office/flbrowser/BrowserStream.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/com/Bstr.h"

namespace fmbrowser {

namespace {

class Writer {
 public:
  explicit Writer(IStream* s) : m_stream(s) {}
  void bytes(const void* p, std::size_t n) {
    if (FAILED(m_hr) || n == 0) return;
    ULONG written = 0;
    m_hr = m_stream->Write(p, static_cast<ULONG>(n), &written);
    // A stream may report success after a short write; that counts as a full medium.
    if (SUCCEEDED(m_hr) && written != n) m_hr = STG_E_MEDIUMFULL;
  }
  template <class T>
  void value(T v) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));  // little-endian host
    bytes(b, sizeof(T));
  }
  void text(const std::string& s) {
    const std::u16string units = fm::utf8_to_utf16(s);
    value<USHORT>(VT_BSTR);
    // The count is in bytes with the terminator: "ab" gives (2 + 1) * 2 = 6, followed by four
    // bytes of text and two of zero.
    value<std::uint32_t>(static_cast<std::uint32_t>((units.size() + 1) * 2));
    bytes(units.data(), units.size() * 2);
    value<std::uint16_t>(0);
  }
  void flag(bool b) {
    value<USHORT>(VT_BOOL);
    value<SHORT>(b ? VARIANT_TRUE : VARIANT_FALSE);
  }
  HRESULT result() const { return m_hr; }

 private:
  IStream* m_stream;
  HRESULT m_hr = S_OK;
};

class Reader {
 public:
  // Finds how many bytes remain by seeking to the end and back to the starting position, so the
  // stream must be seekable. If a seek fails, the reader starts out failed.
  explicit Reader(IStream* s) : m_stream(s) {
    ULONGLONG here = 0, end = 0;
    if (FAILED(s->Seek(0, STREAM_SEEK_CUR, &here)) || FAILED(s->Seek(0, STREAM_SEEK_END, &end)) ||
        FAILED(s->Seek(static_cast<LONGLONG>(here), STREAM_SEEK_SET, nullptr)))
      m_ok = false;
    m_left = end >= here ? end - here : 0;
  }
  bool ok() const { return m_ok; }
  bool bytes(void* p, std::uint64_t n) {
    // The assignment is also the return value: the failure sticks and false is returned.
    if (!m_ok || n > m_left) return m_ok = false;
    ULONG got = 0;
    if (n && (FAILED(m_stream->Read(p, static_cast<ULONG>(n), &got)) || got != n)) return m_ok = false;
    m_left -= n;
    return true;
  }
  template <class T>
  bool value(T* v) {
    unsigned char b[sizeof(T)];
    if (!bytes(b, sizeof(T))) return false;
    std::memcpy(v, b, sizeof(T));
    return true;
  }
  // UTF-16 text of `units` units, the last of them the terminator; checked against what is left first.
  bool units(std::uint64_t count, std::string* out) {
    if (count == 0) {
      out->clear();
      return true;
    }
    // Callers pass counts that came from 32 bits, so doubling cannot overflow here. Checking
    // before the string is built keeps a damaged count from causing a huge allocation.
    if (count * 2 > m_left) return m_ok = false;
    std::u16string s(static_cast<std::size_t>(count), u'\0');
    if (!bytes(s.data(), count * 2)) return false;
    // Text stored without a terminator keeps its last unit.
    if (!s.empty() && s.back() == u'\0') s.pop_back();
    *out = fm::utf16_to_utf8(s);
    return true;
  }
  bool text(std::string* out) {
    USHORT vt = 0;
    std::uint32_t count = 0;
    if (!value(&vt) || vt != VT_BSTR || !value(&count)) return m_ok = false;
    if (count % 2 != 0) return m_ok = false;
    return units(count / 2, out);
  }
  bool flag(bool* out) {
    USHORT vt = 0;
    SHORT v = 0;
    if (!value(&vt) || vt != VT_BOOL || !value(&v)) return m_ok = false;
    *out = v != 0;
    return true;
  }

 private:
  IStream* m_stream;
  std::uint64_t m_left = 0;
  bool m_ok = true;
};

}  // namespace

HRESULT write_browser_settings(IStream* stream, const BrowserSettings& s) {
  if (!stream) return E_POINTER;
  Writer w(stream);
  w.value<DWORD>(kStreamVersion);
  w.value<LONG>(s.extent_cx);
  w.value<LONG>(s.extent_cy);
  w.text(s.address);
  for (bool b : {s.offline, s.register_as_drop_target, s.silent, s.show_toolbar, s.show_statusbar}) w.flag(b);
  // The tag as text and type; one that has no text is stored as none.
  fm::Variant text;
  const bool converts = SUCCEEDED(VariantChangeType(&text, &s.tag, 0, VT_BSTR));
  const std::u16string units = converts ? fm::utf8_to_utf16(fm::bstr_to_utf8(text.bstrVal)) : std::u16string();
  if (units.empty()) {
    // No text is stored as a bare zero count, unlike Writer::text, which gives an empty string a
    // count of 2 and a terminator. The reader takes both as empty.
    w.value<std::uint32_t>(0);
  } else {
    w.value<std::uint32_t>(static_cast<std::uint32_t>(units.size() + 1));
    w.bytes(units.data(), units.size() * 2);
    w.value<std::uint16_t>(0);
  }
  // A tag that did not convert is marked VT_BSTR, so it reads back as empty text.
  w.value<std::uint32_t>(converts ? std::uint32_t{s.tag.vt} : std::uint32_t{VT_BSTR});
  return w.result();
}

HRESULT read_browser_settings(IStream* stream, BrowserSettings* out) {
  if (!stream || !out) return E_POINTER;
  Reader r(stream);
  BrowserSettings s;
  DWORD version = 0;
  // Earlier version numbers are accepted and read with this same layout.
  if (!r.value(&version) || version > kStreamVersion) return E_FAIL;
  if (!r.value(&s.extent_cx) || !r.value(&s.extent_cy) || !r.text(&s.address)) return E_FAIL;
  for (bool* b : {&s.offline, &s.register_as_drop_target, &s.silent, &s.show_toolbar, &s.show_statusbar})
    if (!r.flag(b)) return E_FAIL;
  std::uint32_t count = 0, type = VT_BSTR;
  std::string tag;
  if (!r.value(&count) || !r.units(count, &tag) || !r.value(&type)) return E_FAIL;
  s.tag = fm::Variant(tag);
  // Back to its stored type where the text allows; else it stays text.
  if (type != VT_BSTR && type <= VT_UINT) {
    fm::Variant converted;
    if (SUCCEEDED(VariantChangeType(&converted, &s.tag, 0, static_cast<VARTYPE>(type)))) s.tag = std::move(converted);
  }
  *out = std::move(s);
  return S_OK;
}

}  // namespace fmbrowser
