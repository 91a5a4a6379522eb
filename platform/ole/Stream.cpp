// The memory stream and the archive items. Everything is little-endian whatever the host.
#include "platform/ole/Stream.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace fm::ole {

// ---- MemoryStream --------------------------------------------------------------------------------------------

ComPtr<MemoryStream> MemoryStream::create(std::vector<BYTE> bytes) {
  return ComPtr<MemoryStream>::adopt(new MemoryStream(std::move(bytes)));
}

// A short read still returns S_OK, so a caller has to compare the count with what it asked for.
// With 3 bytes left and cb = 4 it copies 3, sets *pcbRead to 3 and succeeds; at the end it
// succeeds with 0.
HRESULT MemoryStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  if (!pv && cb) return E_POINTER;
  // Seek and a shrinking SetSize can leave the position past the end. The unsigned subtraction
  // would then wrap to a huge count, so that case counts as nothing available.
  const std::size_t avail = m_pos < m_bytes.size() ? m_bytes.size() - m_pos : 0;
  const std::size_t n = std::min<std::size_t>(cb, avail);
  if (n) std::memcpy(pv, m_bytes.data() + m_pos, n);
  m_pos += n;
  if (pcbRead) *pcbRead = static_cast<ULONG>(n);
  return S_OK;
}

HRESULT MemoryStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  if (!pv && cb) return E_POINTER;
  std::size_t n = cb;
  HRESULT hr = S_OK;
  // The part that fits is still stored before the failure is returned. With capacity 6, position 4
  // and cb = 4, n becomes 2, the stream ends at 6 bytes and the result is STG_E_MEDIUMFULL.
  if (m_pos >= m_capacity) n = 0;
  else if (m_capacity - m_pos < n) n = m_capacity - m_pos;
  if (n < cb) hr = STG_E_MEDIUMFULL;
  // The vector grows only when the write runs past its end; a write in the middle overwrites and
  // keeps the tail. A gap left by seeking beyond the end is filled with zeros by resize.
  if (m_pos + n > m_bytes.size()) m_bytes.resize(m_pos + n);
  if (n) std::memcpy(m_bytes.data() + m_pos, pv, n);
  m_pos += n;
  if (pcbWritten) *pcbWritten = static_cast<ULONG>(n);
  return hr;
}

HRESULT MemoryStream::Seek(LONGLONG move, DWORD origin, ULONGLONG* new_position) {
  LONGLONG base = 0;
  switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(m_pos); break;
    case STREAM_SEEK_END: base = static_cast<LONGLONG>(m_bytes.size()); break;
    default: return E_INVALIDARG;
  }
  // A target past the end is accepted without growing the stream, while one before the start is
  // refused and leaves the position as it was.
  const LONGLONG target = base + move;
  if (target < 0) return E_INVALIDARG;
  m_pos = static_cast<std::size_t>(target);
  if (new_position) *new_position = static_cast<ULONGLONG>(target);
  return S_OK;
}

HRESULT MemoryStream::SetSize(ULONGLONG size) {
  if (size > m_capacity) return STG_E_MEDIUMFULL;
  // Growing adds zero bytes and shrinking drops the tail. The position is not moved, so it may end
  // up past the new end, where Read gives 0 bytes.
  m_bytes.resize(static_cast<std::size_t>(size));
  return S_OK;
}

std::string MemoryStream::hex() const {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(m_bytes.size() * 2);
  for (BYTE b : m_bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// ---- StreamWriter --------------------------------------------------------------------------------------------

namespace {
template <class T>
void put_le(BYTE* out, T value) {
  using U = std::make_unsigned_t<T>;
  // Shifting the unsigned form keeps the result free of sign handling: -2 as a LONG is 0xFFFFFFFE
  // and is stored as fe ff ff ff.
  U u = static_cast<U>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<BYTE>(u >> (8 * i));
}
template <class T>
T get_le(const BYTE* in) {
  using U = std::make_unsigned_t<T>;
  U u = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) u = static_cast<U>(u | (static_cast<U>(in[i]) << (8 * i)));
  return static_cast<T>(u);
}
}  // namespace

void StreamWriter::write_bytes(const void* data, std::size_t size) {
  // Every item goes through here, so this one check makes the first failure sticky. It also keeps
  // a string's text from being written after its prefix failed.
  if (FAILED(m_status)) return;
  if (!m_stream) { m_status = E_POINTER; return; }
  if (size > 0xFFFFFFFFu) { m_status = STG_E_MEDIUMFULL; return; }
  ULONG written = 0;
  const HRESULT hr = m_stream->Write(data, static_cast<ULONG>(size), &written);
  // A stream may report success and yet take fewer bytes than given; that would leave a torn item,
  // so it counts as a failure too.
  if (FAILED(hr)) m_status = hr;
  else if (written != size) m_status = STG_E_WRITEFAULT;
}

void StreamWriter::write_bool(BOOL value) { write_long(value ? 1 : 0); }
void StreamWriter::write_u16(USHORT value) { BYTE b[2]; put_le(b, value); write_bytes(b, 2); }
void StreamWriter::write_long(LONG value) { BYTE b[4]; put_le(b, value); write_bytes(b, 4); }
void StreamWriter::write_ulong(ULONG value) { BYTE b[4]; put_le(b, value); write_bytes(b, 4); }
void StreamWriter::write_float(float value) { write_ulong(std::bit_cast<std::uint32_t>(value)); }
void StreamWriter::write_double(double value) {
  BYTE b[8];
  put_le(b, std::bit_cast<std::uint64_t>(value));
  write_bytes(b, 8);
}

// The length takes the shortest of three prefixes. 0xFF and 0xFFFF are escapes to the next wider
// form, so the limits are strict: 254 is fe, 255 is ff ff 00, and 65535 is ff ff ff ff ff 00 00.
void StreamWriter::write_string(std::string_view utf8) {
  const std::size_t n = utf8.size();
  BYTE prefix[7];
  std::size_t len = 0;
  if (n < 0xFF) {
    prefix[0] = static_cast<BYTE>(n);
    len = 1;
  } else if (n < 0xFFFF) {
    prefix[0] = 0xFF;
    put_le(prefix + 1, static_cast<USHORT>(n));
    len = 3;
  } else {
    if (n > 0xFFFFFFFEu) { m_status = STG_E_MEDIUMFULL; return; }
    prefix[0] = 0xFF;
    put_le(prefix + 1, static_cast<USHORT>(0xFFFF));
    put_le(prefix + 3, static_cast<ULONG>(n));
    len = 7;
  }
  write_bytes(prefix, len);
  write_bytes(utf8.data(), n);
}

// ---- StreamReader --------------------------------------------------------------------------------------------

StreamReader::StreamReader(IStream* stream) : m_stream(stream) {
  // The bytes left are measured by seeking to the end, then the position is put back, so reading
  // starts where the caller left the stream.
  ULONGLONG here = 0, end = 0;
  if (!stream || FAILED(stream->Seek(0, STREAM_SEEK_CUR, &here)) || FAILED(stream->Seek(0, STREAM_SEEK_END, &end)) ||
      FAILED(stream->Seek(static_cast<LONGLONG>(here), STREAM_SEEK_SET, nullptr))) {
    // Starting in the Cut state makes take() return before it touches m_stream, which may be null
    // here.
    m_state = ReadResult::Cut;
    return;
  }
  m_left = end > here ? end - here : 0;
}

ReadResult StreamReader::take(void* out, std::size_t n, bool at_item_start) {
  if (m_state != ReadResult::Ok) return m_state;
  // Only an item's first byte or bytes can end cleanly. With 0 bytes left a LONG gives End; with 2
  // left it gives Cut, and so does a string whose prefix has begun.
  if (m_left == 0 && at_item_start) return m_state = ReadResult::End;
  if (m_left < n) {
    m_left = 0;
    return m_state = ReadResult::Cut;
  }
  ULONG got = 0;
  // The count in m_left was taken at construction, so the stream can still deliver less than it
  // promised; Read reports that through got, not through its result.
  if (FAILED(m_stream->Read(out, static_cast<ULONG>(n), &got)) || got != n) {
    m_left = 0;
    return m_state = ReadResult::Cut;
  }
  m_left -= n;
  return ReadResult::Ok;
}

ReadResult StreamReader::read_bool(BOOL& out) {
  LONG v = 0;
  const ReadResult r = read_long(v);
  // The output is assigned only on Ok, here and in the other reads, so a caller's preset default
  // survives an absent item.
  if (r == ReadResult::Ok) out = v ? TRUE : FALSE;
  return r;
}

ReadResult StreamReader::read_u16(USHORT& out) {
  BYTE b[2];
  const ReadResult r = take(b, 2, true);
  if (r == ReadResult::Ok) out = get_le<USHORT>(b);
  return r;
}

ReadResult StreamReader::read_long(LONG& out) {
  BYTE b[4];
  const ReadResult r = take(b, 4, true);
  if (r == ReadResult::Ok) out = get_le<LONG>(b);
  return r;
}

ReadResult StreamReader::read_ulong(ULONG& out) {
  BYTE b[4];
  const ReadResult r = take(b, 4, true);
  if (r == ReadResult::Ok) out = get_le<ULONG>(b);
  return r;
}

ReadResult StreamReader::read_float(float& out) {
  ULONG bits = 0;
  const ReadResult r = read_ulong(bits);
  if (r == ReadResult::Ok) out = std::bit_cast<float>(bits);
  return r;
}

ReadResult StreamReader::read_double(double& out) {
  BYTE b[8];
  const ReadResult r = take(b, 8, true);
  if (r == ReadResult::Ok) out = std::bit_cast<double>(get_le<std::uint64_t>(b));
  return r;
}

ReadResult StreamReader::read_string(std::string& out) {
  BYTE first = 0;
  ReadResult r = take(&first, 1, true);
  if (r != ReadResult::Ok) return r;
  ULONGLONG n = first;
  if (first == 0xFF) {
    BYTE b[4];
    // The escape byte has already been consumed, so running out from here on is a Cut, never an
    // End.
    if ((r = take(b, 2, false)) != ReadResult::Ok) return r;
    n = get_le<USHORT>(b);
    if (n == 0xFFFF) {
      if ((r = take(b, 4, false)) != ReadResult::Ok) return r;
      n = get_le<ULONG>(b);
    }
  }
  // The length is checked against what is left before the text is allocated.
  if (n > m_left) {
    m_left = 0;
    return m_state = ReadResult::Cut;
  }
  // The text is built in a local and moved out at the end, so a failed read leaves the caller's
  // string unchanged.
  std::string text(static_cast<std::size_t>(n), '\0');
  if (n && (r = take(text.data(), text.size(), false)) != ReadResult::Ok) return r;
  out = std::move(text);
  return ReadResult::Ok;
}

}  // namespace fm::ole
