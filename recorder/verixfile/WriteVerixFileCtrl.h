// WriteVerixFile: creates one Kestra file at a time, appends blocks of 16-bit sample words to it, each flushed at
// once so that a reader can follow the file, writes the header with the first block and again, completed, at
// Close. Failures are reported only through its own events.
#pragma once

#include "platform/ctl/Control.h"
#include "recorder/kestra/TavisHeader.h"

#include <cstdint>
#include <string>

namespace verixfile {

class CWriteVerixFileCtrl final : public fm::ctl::Control<CWriteVerixFileCtrl> {
 public:
  enum : DISPID {
    DISPID_FileName = 1,
    DISPID_SampleRate = 2,
    DISPID_ChannelCount = 3,
    DISPID_Open = 4,
    DISPID_Close = 5,
    DISPID_SaveData = 6,
    DISPID_SaveDataEx = 7,
    DISPID_EUTag = 8,
    DISPID_EUCal = 9,
  };
  enum : DISPID { eventControlError = 1, eventDataError = 2, eventFileError = 3 };

  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  CWriteVerixFileCtrl();
  ~CWriteVerixFileCtrl() override;

  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) override;

  HRESULT get_FileName(BSTR* out);
  HRESULT put_FileName(BSTR value);
  HRESULT get_SampleRate(double* out);
  HRESULT put_SampleRate(double value);
  HRESULT get_ChannelCount(SHORT* out);
  HRESULT put_ChannelCount(SHORT value);
  HRESULT Open();
  // The block's own Close beside the embedding's Close(DWORD).
  using fm::ctl::ControlBase::Close;
  HRESULT Close();
  HRESULT SaveData(const VARIANT& data);
  HRESULT SaveDataEx(const VARIANT& buffer, LONG total);
  HRESULT EUTag(const VARIANT& unit, SHORT index);
  HRESULT EUCal(double max, double min, SHORT index);

  // The header image as it stands, and the sample bytes counted so far (tests: a file near the 32-bit limit).
  const kestra::TavisHeader& header() const { return m_header; }
  void set_bytes_written_for_test(std::uint32_t bytes) { m_bytes_written = bytes; }

 private:
  bool is_open() const;
  // The interval of a rate, when it gives one a reader accepts.
  static bool interval_of(double rate, double& interval);
  // Whether a block of `bytes` still fits the 32-bit sample byte count; else FileError(223).
  bool fits(std::uint64_t bytes);
  void write_header_once();
  // The header image at offset 0; false when the write failed or was short.
  bool write_header();
  void append(const void* words, std::uint64_t count);
  // Completes the header and closes; `quiet` fires nothing (the destructor).
  void close_file(bool quiet);
  void file_error(DWORD code, bool quiet = false);

  kestra::TavisHeader m_header = kestra::TavisHeader::WriterDefault();
  std::string m_file_name;
  LONG m_channel_count = 1;
  HANDLE m_file;
  bool m_header_written = false;
  std::uint32_t m_bytes_written = 0;
  // The end of the last block written whole; Close cuts what a failed or short block left behind it.
  std::uint64_t m_good_end = 0;
};

}  // namespace verixfile
