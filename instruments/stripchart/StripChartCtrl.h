// CStripChartCtrl: a strip chart. Each Data put appends its samples to the chart's traces (at most 32) and
// redraws; the chart keeps the newest floor(XAxisWidth / XSpacing) + 1 samples of each trace, newest at the
// right. YMin, YMax and XSpacing come by wire; they, PlotBackground and Caption only change the picture.
#pragma once

#include <string>

#include "instruments/base/InstrumentCtrl.h"
#include "instruments/base/SampleBlock.h"
#include "instruments/stripchart/StripChartPicture.h"
#include "instruments/stripchart/TraceHistory.h"

namespace fmvi {

class CStripChartCtrl final : public Instrument<CStripChartCtrl> {
 public:
  static constexpr const char* kCoclass = "CStripChart";
  enum Dispid : DISPID {
    DISPID_YMin = 1,
    DISPID_YMax = 2,
    DISPID_XSpacing = 3,
    DISPID_PlotBackground = 4,
    DISPID_Data = 22,
  };
  static constexpr float kDefaultYMin = -5.0f;
  static constexpr float kDefaultYMax = 5.0f;
  static constexpr float kDefaultXSpacing = 0.02f;
  static constexpr float kDefaultXAxisWidth = 10.0f;

  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  CStripChartCtrl();

  HRESULT put_Data(const VARIANT& value);
  HRESULT get_YMin(float* out);
  HRESULT put_YMin(float value);
  HRESULT get_YMax(float* out);
  HRESULT put_YMax(float value);
  HRESULT get_XSpacing(float* out);
  HRESULT put_XSpacing(float value);
  HRESULT get_PlotBackground(LONG* out);
  HRESULT put_PlotBackground(const VARIANT& value);
  HRESULT get_Caption(BSTR* out);
  HRESULT put_Caption(BSTR value);

  const TraceHistory& history() const { return m_history; }
  // The picture's settings as drawn now (colours resolved).
  StripChartLook look() const;

 protected:
  // Caption, YMin, YMax, XSpacing, XAxisWidth, PlotBackground.
  void ExchangeSettings(fm::ctl::PropExchange& px) override;
  void Paint(HDC dc, const RECT& bounds) override;

 private:
  HRESULT put_bound(float& bound, float value);
  void settings_changed();

  float m_y_min = kDefaultYMin;
  float m_y_max = kDefaultYMax;
  float m_x_spacing = kDefaultXSpacing;
  float m_x_width = kDefaultXAxisWidth;
  OLE_COLOR m_plot_background = 0;
  std::string m_caption;
  TraceHistory m_history;
  SampleBlock m_put;  // the last put's samples; kept so a put allocates nothing once warm
};

}  // namespace fmvi
