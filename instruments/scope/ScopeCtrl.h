// CScopeCtrl: the scope. Data puts replace its plots and redraw; YAxis(i).LinearScale holds each Y range; a
// left-button press or drag on a drawn point places the cursor, fills Cursors and fires AllCursorsReady.
#pragma once

#include <optional>

#include <string>

#include "instruments/base/InstrumentCtrl.h"
#include "instruments/scope/ScopeModel.h"

namespace fmvi {

class CScopeCtrl final : public Instrument<CScopeCtrl> {
 public:
  static constexpr const char* kCoclass = "CScope";
  static constexpr DISPID DISPID_YAxis = 2;
  static constexpr DISPID DISPID_PlotBackground = 3;
  static constexpr DISPID DISPID_Data = 18;
  static constexpr DISPID DISPID_Cursors = 19;
  static constexpr DISPID DISPID_XSpacing = 20;
  static constexpr DISPID DISPID_XMinValue = 21;
  static constexpr DISPID DISPID_AutoScale = 22;
  static constexpr DISPID DISPID_AutoScalePercent = 23;
  static constexpr DISPID kDataReady = 1;
  static constexpr DISPID kAllCursorsReady = 3;

  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  CScopeCtrl();

  // Members, in the table's order.
  HRESULT get_YAxis(SHORT index, IDispatch** out);
  HRESULT get_PlotBackground(LONG* out);
  HRESULT put_PlotBackground(const VARIANT& value);
  HRESULT put_Data(const VARIANT& value);
  HRESULT get_Cursors(VARIANT* out);
  HRESULT get_Caption(BSTR* out);
  HRESULT put_Caption(BSTR value);
  HRESULT get_XSpacing(float* out);
  HRESULT put_XSpacing(float value);
  HRESULT get_XMinValue(float* out);
  HRESULT put_XMinValue(float value);
  HRESULT get_AutoScale(VARIANT_BOOL* out);
  HRESULT put_AutoScale(VARIANT_BOOL value);
  HRESULT get_AutoScalePercent(LONG* out);
  HRESULT put_AutoScalePercent(LONG value);

  const ScopeModel& model() const { return m_model; }
  // The plot area of the control's window (client coordinates), where presses place the cursor.
  RECT plot_rect() const;

 protected:
  void FireDataReady() override;
  LONG OutputGroup() const override { return 6; }  // the cursor wires
  bool DataReadyFeedsOutputs() const override { return false; }
  void ExchangeSettings(fm::ctl::PropExchange& px) override;
  void Paint(HDC dc, const RECT& bounds) override;
  bool OnWindowMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) override;
  // The caption's colour put again as the picture shows it changes nothing to see: no repaint.
  void OnStockPropertyChanged(DISPID dispid) override;

 private:
  // Run mode, own Enabled and the host's (the extender's) all allow a cursor.
  bool TakesCursor() const;

  ScopeModel m_model;
  std::string m_caption;
  OLE_COLOR m_plot_background = 0xFFFFFF;
  bool m_dragging = false;  // a press in this scope holds the button
  // The caption's colour the last picture was drawn with; none before the first.
  std::optional<OLE_COLOR> m_painted_fore;
};

}  // namespace fmvi
