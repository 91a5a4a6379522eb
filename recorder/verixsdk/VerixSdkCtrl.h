// VerixSdk: the second device family's devices for container programs, through one dispatch interface. It binds
// the driver library by name, opens the device DeviceID names, writes scan list, rate and trigger at Start,
// raises NewData from a 10 ms timer on a hidden window of its own, and hands samples out as arrays or into the
// caller's buffer. Failures are ControlError codes and LastErrorCode; nothing is thrown to the caller.
#pragma once

#include "platform/ctl/Control.h"
#include "recorder/verixsdk/DeviceId.h"
#include "recorder/verixsdk/DriverRecords.h"
#include "recorder/verixsdk/ModelRules.h"
#include "recorder/verixsdk/SdkDriver.h"
#include "recorder/verixsdk/SdkLog.h"

#include <cstdint>
#include <string>

namespace verixsdk {

class CVerixSdkCtrl final : public fm::ctl::Control<CVerixSdkCtrl> {
 public:
  enum : DISPID {
    DISPID_DeviceDriver = 1,
    DISPID_DeviceID = 2,
    DISPID_ADChannelCount = 3,
    DISPID_SampleRate = 4,
    DISPID_MaxBurstRate = 5,
    DISPID_EventPoint = 6,
    DISPID_BurstCounter = 7,
    DISPID_TrigMode = 8,
    DISPID_TrigLevel = 9,
    DISPID_TrigSlope = 10,
    DISPID_TrigScnChnIdx = 11,
    DISPID_TrigPreLength = 12,
    DISPID_TrigPostLength = 13,
    DISPID_TrigHysteresisIdx = 14,
    DISPID_DigitalOutput = 15,
    DISPID_AvailableData = 16,
    DISPID_DigitalInput = 17,
    DISPID_InfoBoardID = 18,
    DISPID_InfoSerial = 19,
    DISPID_InfoPGL = 20,
    DISPID_LastErrorCode = 21,
    DISPID_InfoRev = 22,
    DISPID_ADCounter = 23,
    DISPID_GetData = 24,
    DISPID_ADChannelList = 25,
    DISPID_ADCounterList = 26,
    DISPID_ADDiffList = 27,
    DISPID_ADGainList = 28,
    DISPID_ADMethodList = 29,
    DISPID_GetDataEx = 30,
    DISPID_DAOutput = 31,
    DISPID_Start = 32,
    DISPID_Stop = 33,
    DISPID_GetDataFrameEx = 34,
    DISPID_GetDataFrame = 35,
  };
  enum : DISPID { eventNewData = 1, eventOverRun = 2, eventControlError = 3 };

  // The control's own codes.
  static constexpr LONG kNoDriver = -1;
  static constexpr LONG kDAOutputRefused = 1;
  static constexpr LONG kSecondAllocationFailed = 8000;
  static constexpr LONG kFirstAllocationFailed = 8001;
  static constexpr LONG kNotStarted = 10020;
  static constexpr LONG kFrameFailed = 10088;

  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  CVerixSdkCtrl();
  ~CVerixSdkCtrl() override;

  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;
  bool OnCreate() override;
  void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) override;
  std::string AboutText() const override;

  // ---- Properties, in the table's order ----
  HRESULT get_DeviceDriver(BSTR* out);
  HRESULT put_DeviceDriver(BSTR value);
  HRESULT get_DeviceID(BSTR* out);
  HRESULT put_DeviceID(BSTR value);
  HRESULT get_ADChannelCount(SHORT* out);
  HRESULT put_ADChannelCount(SHORT value);
  HRESULT get_SampleRate(double* out);
  HRESULT put_SampleRate(double value);
  HRESULT get_MaxBurstRate(double* out);
  HRESULT put_MaxBurstRate(double value);
  HRESULT get_EventPoint(LONG* out);
  HRESULT put_EventPoint(LONG value);
  HRESULT get_BurstCounter(LONG* out);
  HRESULT put_BurstCounter(LONG value);
  HRESULT get_TrigMode(LONG* out);
  HRESULT put_TrigMode(LONG value);
  HRESULT get_TrigLevel(SHORT* out);
  HRESULT put_TrigLevel(SHORT value);
  HRESULT get_TrigSlope(LONG* out);
  HRESULT put_TrigSlope(LONG value);
  HRESULT get_TrigScnChnIdx(SHORT* out);
  HRESULT put_TrigScnChnIdx(SHORT value);
  HRESULT get_TrigPreLength(SHORT* out);
  HRESULT put_TrigPreLength(SHORT value);
  HRESULT get_TrigPostLength(SHORT* out);
  HRESULT put_TrigPostLength(SHORT value);
  HRESULT get_TrigHysteresisIdx(LONG* out);
  HRESULT put_TrigHysteresisIdx(LONG value);
  HRESULT get_DigitalOutput(SHORT* out);
  HRESULT put_DigitalOutput(SHORT value);
  HRESULT get_AvailableData(LONG* out);
  HRESULT get_DigitalInput(SHORT* out);
  HRESULT get_InfoBoardID(SHORT* out);
  HRESULT get_InfoSerial(BSTR* out);
  HRESULT get_InfoPGL(VARIANT_BOOL* out);
  HRESULT get_LastErrorCode(LONG* out);
  HRESULT get_InfoRev(SHORT* out);
  HRESULT get_ADCounter(LONG* out);
  HRESULT put_ADCounter(LONG value);

  // ---- Methods ----
  HRESULT GetData(VARIANT* out);
  HRESULT ADChannelList(const VARIANT& channel);
  HRESULT ADCounterList(const VARIANT& counter);
  HRESULT ADDiffList(const VARIANT& diff);
  HRESULT ADGainList(const VARIANT& gain);
  HRESULT ADMethodList(const VARIANT& method);
  HRESULT GetDataEx(const VARIANT& buffer, SHORT count, SHORT* out);
  HRESULT DAOutput(SHORT data, SHORT port);
  HRESULT Start();
  HRESULT Stop();
  HRESULT GetDataFrameEx(const VARIANT& buffer, SHORT count, SHORT* out);
  HRESULT GetDataFrame(SHORT count, VARIANT* out);

  // One 10 ms tick of the timer (its window's WM_TIMER).
  void OnTimer();
  HWND timer_window() const { return m_timer_window; }
  const fm::sdk::ChannelTable& channel_table() const { return m_channels; }
  std::uint16_t trigger_word() const { return m_trigger_word; }

 private:
  struct ListRule;
  // The log lines of a data request, only for the first 40 requests after a Start or Stop.
  void log_request(const std::string& text);
  bool log_this_request() const { return m_calls < kLoggedCalls && m_log.debug() == 1; }
  void control_error(LONG code, bool store = true);
  void parse_device_id(std::string_view text);
  // Link2DLL: frees a loaded library first (and the control is then not started).
  bool bind();
  // Binds and opens when no library is loaded or a reconnect is needed; true when the driver may be called.
  bool connect_lazily();
  bool fixed_rate_model() const;
  void ensure_timer();
  // False when nothing was stored (a line says why).
  bool fill_list(const VARIANT& values, const ListRule& rule);
  // The waiting samples as the driver counts them (16 bits).
  int waiting_samples() const;
  void fire_new_data(int count);

  static constexpr int kLoggedCalls = 40;

  fm::sdk::SdkControlLog m_log;  // first: everything below logs
  fm::sdk::RateState m_rates;
  fm::sdk::SdkDriver m_driver;
  fm::sdk::ChannelTable m_channels = fm::sdk::DefaultChannelTable();
  fm::sdk::DeviceNaming m_naming;

  int m_simulate = 0;
  int m_wsastartup = 1;
  int m_check_gap = 0;
  int m_hires = 0;

  std::string m_driver_name;
  std::string m_device_id;

  SHORT m_channel_count = 1;
  std::uint16_t m_trigger_word = 0;
  std::uint16_t m_trig_level = 0;
  std::uint16_t m_trig_slope = 0;
  std::uint16_t m_trig_pre = 0;
  std::uint16_t m_trig_post = 0;

  LONG m_event_point = 0;
  LONG m_effective_event_point = 0;
  bool m_deliver_all = true;
  bool m_armed = true;
  bool m_started = false;
  bool m_reconnect = true;
  int m_calls = 0;
  SHORT m_digital_output = 0;
  LONG m_last_error = 0;

  HWND m_timer_window = nullptr;
};

}  // namespace verixsdk
