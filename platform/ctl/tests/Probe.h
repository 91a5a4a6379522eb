// Probe: a small control on the control base with the kinds of members, events and settings the blocks have.
#pragma once

#include <string>
#include <vector>

#include "platform/ctl/Control.h"
#include "platform/ole/PropertyFrame.h"

namespace ctltest {

inline constexpr CLSID CLSID_Probe = fm::guid("{3D6B2A10-7C41-4E2A-9F0B-6E1D2C3B4A01}");
inline constexpr IID DIID_DProbe = fm::guid("{3D6B2A11-7C41-4E2A-9F0B-6E1D2C3B4A01}");
inline constexpr IID DIID_DProbeEvents = fm::guid("{3D6B2A12-7C41-4E2A-9F0B-6E1D2C3B4A01}");
inline constexpr CLSID CLSID_ProbePage = fm::guid("{3D6B2A13-7C41-4E2A-9F0B-6E1D2C3B4A01}");
inline constexpr GUID LIBID_CtlTest = fm::guid("{3D6B2A00-7C41-4E2A-9F0B-6E1D2C3B4A01}");

enum ProbeDispid : DISPID {
  kCount = 1, kLabel = 2, kRatio = 3, kArmed = 4, kStep = 5, kScale = 6, kBound = 7, kFire = 8, kFail = 9,
  kShowPages = 10, kMode = 11, kPress = 12,
};
enum ProbeEventDispid : DISPID { kDone = 1, kReport = 2, kFlag = 3, kValue = 4, kTick = 5, kKeyPress = 6 };

class Probe final : public fm::ctl::Control<Probe> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnSetClientSite() override;
  void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) override;
  bool OnCreate() override;
  void OnDestroy() override;
  void OnHelp() override { log.push_back("OnHelp"); }

  HRESULT get_Count(LONG* out);
  HRESULT put_Count(LONG value);
  HRESULT get_Label(BSTR* out);
  HRESULT put_Label(BSTR value);
  HRESULT get_Ratio(double* out);
  HRESULT put_Ratio(double value);
  HRESULT get_Armed(VARIANT_BOOL* out);
  HRESULT put_Armed(VARIANT_BOOL value);
  HRESULT get_Step(SHORT* out);
  HRESULT put_Step(SHORT value);
  HRESULT get_Scale(float* out);
  HRESULT put_Scale(float value);
  HRESULT get_Bound(LONG* out);
  HRESULT put_Bound(LONG value);
  HRESULT get_Mode(LONG* out);
  HRESULT put_Mode(LONG value);
  HRESULT Fire();
  HRESULT Fail(LONG code);
  HRESULT ShowPages(VARIANT_BOOL* out);
  HRESULT Press(SHORT key, SHORT* out);

  // What the probe saw, in order: "SetClientSite(site)", "Exchange(load, site)", "OnCreate", "OnDraw(0,0,16,16)".
  std::vector<std::string> log;
  bool refuse_window = false;
  int stop_after_sinks = -1;  // ContinueFiring answers false once this many sinks ran
  bool ContinueFiring() override { return stop_after_sinks < 0 || m_sinks_asked++ < stop_after_sinks; }

  LONG m_count = 0;  // construction value 0, load default 1
  std::string m_label = "none";
  double m_ratio = 2.5;
  BOOL m_armed = TRUE;
  SHORT m_step = 7;
  float m_scale = 0.5f;
  LONG m_bound = 0;
  LONG m_mode = 0;
  ULONG loaded_version = 0;

 private:
  int m_sinks_asked = 0;
};

// The probe's page: an integer edit 0..255 for Count, a drop-down over Mode by a value map, a check box for
// Armed, a check group over Bound, a text edit of at most 8 characters for Label.
class ProbePage final : public fm::ole::PropertyPage {
 public:
  enum Id { kCountEdit = 101, kModeList = 102, kArmedBox = 103, kBoundBits = 104, kLabelEdit = 105, kCountSpin = 106, kStepEdit = 107, kRatioEdit = 108 };
  ProbePage();
};

}  // namespace ctltest
