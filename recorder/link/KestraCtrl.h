// Kestra: links a container to the running recorder of the second device family through the family's driver
// library, loaded by name. It copies the recorder's header, hands out the latest scan, frames of the ring and
// the samples waiting in this client's stream, raises NewData from a 10 ms poll, and passes the recorder's three
// window messages on as events. Failures are ControlError codes and special return values; nothing is thrown.
#pragma once

#include "platform/ctl/Control.h"
#include "platform/vdsim/VdDriver.h"
#include "recorder/kestra/TavisHeader.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kestralink {

class CKestraCtrl final : public fm::ctl::Control<CKestraCtrl> {
 public:
  enum : DISPID {
    DISPID_DeviceDriver = 1,
    DISPID_ChannelCount = 2,
    DISPID_SampleRate = 3,
    DISPID_AvailableData = 4,
    DISPID_EventLevel = 5,
    DISPID_GetMaxLimit = 6,
    DISPID_GetMinLimit = 7,
    DISPID_GetBinaryData = 8,
    DISPID_GetScaledData = 9,
    DISPID_GetSlope = 10,
    DISPID_GetIntercept = 11,
    DISPID_GetPhysicalChannel = 12,
    DISPID_DAOutput = 13,
    DISPID_Start = 14,
    DISPID_Stop = 15,
    DISPID_DigitalOutput = 16,
    DISPID_DigitalInput = 17,
    DISPID_GetDataFrameEx = 18,
    DISPID_GetDataStream = 19,
    DISPID_GetDataFrame = 20,
    DISPID_GetUnit = 21,
    DISPID_GetDataStreamEx = 22,
  };
  enum : DISPID {
    eventKestraUpdate = 1,
    eventKestraExit = 2,
    eventOverRun = 3,
    eventKestraAlarm = 4,
    eventNewData = 5,
    eventControlError = 6,
  };

  static constexpr LONG kNoDriver = -1;
  static constexpr LONG kNoHiddenWindow = -3000;
  static constexpr LONG kFrameTooLarge = -5;
  static constexpr LONG kFrameFailed = 10088;

  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  CKestraCtrl();
  ~CKestraCtrl() override;

  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;
  void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) override;

  // ---- Properties, in the table's order ----
  HRESULT get_DeviceDriver(BSTR* out);
  HRESULT put_DeviceDriver(BSTR value);
  HRESULT get_ChannelCount(SHORT* out);
  HRESULT get_SampleRate(double* out);
  HRESULT get_AvailableData(LONG* out);
  HRESULT get_EventLevel(SHORT* out);
  HRESULT put_EventLevel(SHORT value);

  // ---- Methods ----
  HRESULT GetMaxLimit(SHORT channel, double* out);
  HRESULT GetMinLimit(SHORT channel, double* out);
  HRESULT GetBinaryData(SHORT channel, LONG* out);
  HRESULT GetScaledData(SHORT channel, double* out);
  HRESULT GetSlope(SHORT channel, double* out);
  HRESULT GetIntercept(SHORT channel, double* out);
  HRESULT GetPhysicalChannel(SHORT channel, SHORT* out);
  HRESULT DAOutput(double data, SHORT port);
  HRESULT Start();
  HRESULT Stop();
  HRESULT DigitalOutput(SHORT data);
  HRESULT DigitalInput(SHORT* out);
  HRESULT GetDataFrameEx(const VARIANT& buffer, SHORT count, SHORT* out);
  HRESULT GetDataStream(LONG format, VARIANT* out);
  HRESULT GetDataFrame(SHORT count, LONG format, VARIANT* out);
  HRESULT GetUnit(SHORT channel, BSTR* out);
  HRESULT GetDataStreamEx(const VARIANT& buffer, SHORT count, SHORT* out);

  // The recorder's messages, from the process's hidden window (all three) or the control's own (the first two).
  void OnRecorderMessage(UINT msg, LPARAM l);
  // One 10 ms tick of the control's own window.
  void OnPoll();

  HWND own_window() const { return m_own_window; }
  bool linked() const { return m_linked; }
  int stream_state() const { return m_stream_state; }
  // The process's hidden window ("KestraVD"), or nullptr.
  static HWND hidden_window();

 private:
  struct Entries {
    vd::InfoFn info = nullptr;
    vd::OpenFn open = nullptr;
    vd::StrErrFn strerr = nullptr;
    vd::VoidFn digin = nullptr;
    vd::IntFn digout = nullptr;
    vd::IntIntFn anout = nullptr;
    vd::VoidFn buffer_size = nullptr;
    vd::IntFn buffer_status = nullptr;
    vd::CopyBufferFn copy_buffer = nullptr;
    vd::CopyHeaderFn copy_header = nullptr;
    vd::SamplesFn status_read = nullptr;
    vd::VoidFn status_reset = nullptr;
    vd::VoidFn sopen = nullptr;
    vd::VoidFn sclose = nullptr;
    vd::WindowFn window = nullptr;
  };

  void control_error(LONG code) { FireEvent(eventControlError, code); }
  void bind();
  void free_library();
  bool bound() const { return m_module != nullptr; }
  void copy_header();
  // Channel c's entry of the header copy; one the copy does not hold reads as the construction default.
  kestra::ChannelEntry entry(int channel) const;
  bool in_range(int channel) const { return channel >= 0 && channel < m_channel_count; }
  // The ring index the next sample goes to; after an overrun the status is reset and the result is -1.
  int write_index();
  // The first ring index of the last `samples` samples before whole scans end at p, or -1 when they do not fit.
  int first_index(int p, long long samples) const;
  void read_latest_scan();
  double scaled(std::int16_t word, int channel) const;
  // A [ChannelCount, scans] array of the words, raw or scaled.
  fm::Variant frame_of(const std::vector<std::int16_t>& words, int scans, LONG format) const;
  void make_hidden_window();
  bool ensure_own_window();
  void fire_new_data(int count) { FireEvent(eventNewData, static_cast<SHORT>(count)); }

  std::string m_driver_name;
  HMODULE m_module = nullptr;
  Entries m_e;
  bool m_version_flag = false;
  LONG m_driver_number = 0;

  std::vector<std::uint8_t> m_header;
  bool m_header_valid = false;
  SHORT m_channel_count = 0;
  double m_sample_rate = 0;
  LONG m_ring_size = 0;
  bool m_linked = false;
  int m_stream_state = -1;
  LONG_PTR m_recorder_window = -1;
  SHORT m_event_level = 0;
  bool m_armed = true;
  std::array<std::int16_t, 256> m_latest{};

  HWND m_own_window = nullptr;
};

}  // namespace kestralink
