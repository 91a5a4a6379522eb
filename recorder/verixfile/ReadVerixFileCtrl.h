// ReadVerixFile: opens one Kestra file for reading and hands its samples to the container scan by scan, as raw
// words or engineering values, into a new array or the caller's buffer; keeps a read position in scans, moves it,
// and finds the event marks of one channel. A file still being written (DataByteCount 0) grows with its length.
#pragma once

#include "platform/ctl/Control.h"
#include "recorder/kestra/TavisHeader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace verixfile {

enum enumFormat : LONG { FormatBinary = 0, FormatScaled = 1 };

class CReadVerixFileCtrl final : public fm::ctl::Control<CReadVerixFileCtrl> {
 public:
  enum : DISPID {
    DISPID_FileName = 1,
    DISPID_CurrentLocation = 2,
    DISPID_LastErrorCode = 3,
    DISPID_TotalDataPoints = 4,
    DISPID_SampleRate = 5,
    DISPID_ChannelCount = 6,
    DISPID_EUTag = 7,
    DISPID_Open = 8,
    DISPID_Close = 9,
    DISPID_GetDataEx = 10,
    DISPID_MoveTo = 11,
    DISPID_GoToEventMarker = 12,
    DISPID_GetData = 13,
    DISPID_GetDataExB = 14,
    DISPID_GetSlope = 15,
    DISPID_GetIntrcpt = 16,
  };
  enum : DISPID { eventFileError = 1, eventEndOfFile = 2, eventControlError = 3 };

  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  CReadVerixFileCtrl();
  ~CReadVerixFileCtrl() override;

  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) override;

  HRESULT get_FileName(BSTR* out);
  HRESULT put_FileName(BSTR value);
  HRESULT get_CurrentLocation(LONG* out);
  HRESULT get_LastErrorCode(LONG* out);
  HRESULT get_TotalDataPoints(LONG* out);
  HRESULT get_SampleRate(double* out);
  HRESULT get_ChannelCount(SHORT* out);
  HRESULT EUTag(SHORT channel, BSTR* out);
  HRESULT Open();
  // The block's own Close beside the embedding's Close(DWORD).
  using fm::ctl::ControlBase::Close;
  HRESULT Close();
  HRESULT GetDataEx(const VARIANT& buffer, LONG count);
  HRESULT MoveTo(LONG offset, SHORT origin);
  HRESULT GoToEventMarker(LONG event, SHORT channel);
  HRESULT GetData(LONG count, LONG format, VARIANT* out);
  HRESULT GetDataExB(const VARIANT& buffer, LONG count, LONG* out);
  HRESULT GetSlope(SHORT index, double* out);
  HRESULT GetIntrcpt(SHORT index, double* out);

 private:
  bool is_open() const;
  // The channels the data calls work with: none without an open file.
  LONG channels() const { return m_opened ? m_channel_count : 0; }
  void fail_open(LONG code);
  void refresh_growing();
  std::int64_t scans_in_file() const;
  // The words of `scans` scans from scan `first` on; what cannot be read is 0. Gives the words read.
  std::uint64_t read_scans(std::int64_t first, std::uint64_t scans, std::int16_t* out);
  // Positions the file at a scan; a failed seek sets LastErrorCode and fires FileError.
  bool seek_scan(std::int64_t scan);
  // Clamps a request to the scans left: true when it was cut (the caller reports it).
  bool clamp(LONG& count) const;
  // The buffer calls' request: clamped (-2001 and EndOfFile when cut), CurrentLocation set, the position moved.
  LONG take_scans(LONG count);
  // `scans` scans from `first` on as engineering values.
  void read_scaled(std::int64_t first, std::uint64_t scans, double* out);
  // Converts the `read` words to engineering values, the channel running 0 to C - 1 within each scan; the
  // rest of the `count` values are 0.
  void scale(const std::int16_t* words, std::uint64_t read, std::uint64_t count, double* out) const;
  void control_error(LONG code);
  void end_of_file() { FireEvent(eventEndOfFile); }

  std::string m_file_name;
  HANDLE m_file;
  std::vector<std::uint8_t> m_image;  // the first 9256 bytes as read at Open, zero behind them
  std::vector<double> m_slopes, m_intercepts;
  LONG m_data_start = 0;
  double m_sample_rate = 0;
  LONG m_channel_count = 0;
  LONG m_total = 0;
  LONG m_read_position = 0;
  LONG m_current = 0;
  LONG m_last_error = 0;
  bool m_growing = false;
  bool m_opened = false;
  BOOL m_scaled_data = FALSE;
};

}  // namespace verixfile
