// A stream in memory (IStream) and the archive form of the typed items a control's settings are stored as
// (docs/control-stream.md): the writer, and a reader whose every read is checked against the bytes left.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ole/OleInterfaces.h"

namespace fm::ole {

class MemoryStream final : public ComObject<IStream> {
 public:
  static ComPtr<MemoryStream> create(std::vector<BYTE> bytes = {});

  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* new_position) override;
  HRESULT SetSize(ULONGLONG size) override;

  const std::vector<BYTE>& bytes() const { return m_bytes; }
  std::size_t position() const { return m_pos; }
  // "0a0b..." lower-case hex of the whole stream, for tests and layout files.
  std::string hex() const;
  // Fault seam: writes beyond this many bytes in all are short and fail with STG_E_MEDIUMFULL.
  void set_capacity_for_test(std::size_t bytes) { m_capacity = bytes; }

 private:
  explicit MemoryStream(std::vector<BYTE> bytes) : m_bytes(std::move(bytes)) {}
  std::vector<BYTE> m_bytes;
  std::size_t m_pos = 0;
  std::size_t m_capacity = SIZE_MAX;
};

// Writes items in archive form. The first failure sticks: later writes do nothing and status() tells it.
class StreamWriter {
 public:
  explicit StreamWriter(IStream* stream) : m_stream(stream) {}

  void write_bool(BOOL value);       // 4 bytes, 0 or 1
  void write_u16(USHORT value);
  void write_short(SHORT value) { write_u16(static_cast<USHORT>(value)); }
  void write_long(LONG value);
  void write_ulong(ULONG value);
  void write_float(float value);
  void write_double(double value);
  void write_string(std::string_view utf8);  // length prefix, then the bytes
  void write_bytes(const void* data, std::size_t size);

  HRESULT status() const { return m_status; }

 private:
  IStream* m_stream;
  HRESULT m_status = S_OK;
};

// What one read found.
enum class ReadResult {
  Ok,   // the item was read
  End,  // the stream ended exactly before the item: the item and those after it are absent
  Cut,  // the stream ends inside the item (or a length runs past the end): the stream is damaged
};

// Reads items in archive form. Knows the bytes left from the start, so a stored length is checked before
// anything is allocated. After an End or a Cut every further read answers the same.
class StreamReader {
 public:
  explicit StreamReader(IStream* stream);

  ReadResult read_bool(BOOL& out);  // any non-zero is TRUE (1)
  ReadResult read_u16(USHORT& out);
  ReadResult read_short(SHORT& out) {
    USHORT u = 0;
    const ReadResult r = read_u16(u);
    if (r == ReadResult::Ok) out = static_cast<SHORT>(u);
    return r;
  }
  ReadResult read_long(LONG& out);
  ReadResult read_ulong(ULONG& out);
  ReadResult read_float(float& out);
  ReadResult read_double(double& out);
  ReadResult read_string(std::string& out);

  ReadResult state() const { return m_state; }
  ULONGLONG bytes_left() const { return m_left; }

 private:
  // Reads exactly n bytes; at_item_start: a stream that has nothing left here ends cleanly.
  ReadResult take(void* out, std::size_t n, bool at_item_start);

  IStream* m_stream;
  ULONGLONG m_left = 0;
  ReadResult m_state = ReadResult::Ok;
};

}  // namespace fm::ole
