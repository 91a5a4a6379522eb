// VxChart: a strip chart that scrolls incoming 16-bit samples in from the right, one pixel column per Step
// samples, for one channel or up to 16 interleaved ones, on a white background with a grey dotted grid. A
// container passes each block to Chart (a VARIANT) or ChartEx (a buffer). Unlocked, the mouse changes the scale
// (ChartChanged); locked, a pressed mouse moves a vertical crosshair (CrossHair).
#pragma once

#include "platform/ctl/Control.h"
#include "recorder/vxchart/ChartCanvas.h"
#include "recorder/vxchart/ChartScale.h"

#include <cstdint>
#include <optional>

namespace vxchart {

class CVxChartCtrl final : public fm::ctl::Control<CVxChartCtrl> {
 public:
  enum : DISPID {
    DISPID_Ymin = 1,
    DISPID_Ymax = 2,
    DISPID_Channel = 3,
    DISPID_Step = 4,
    DISPID_Lock = 5,
    DISPID_Xmax = 6,
    DISPID_MarkKtqEvent = 7,
    DISPID_DigitalMask = 8,
    DISPID_Chart = 9,
    DISPID_ChartEx = 10,
  };
  enum : DISPID { eventChartChanged = 1, eventCrossHair = 2 };

  static constexpr LONG kLeastXmax = 11;
  static constexpr LONG kGreatestXmax = 2999;

  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  CVxChartCtrl();

  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) override;
  void OnPaint(HDC dc, const RECT& client, const RECT& invalid) override;
  bool OnWindowMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) override;
  std::string AboutText() const override;

  // ---- Properties, in the table's order ----
  HRESULT get_Ymin(LONG* out);
  HRESULT put_Ymin(LONG value);
  HRESULT get_Ymax(LONG* out);
  HRESULT put_Ymax(LONG value);
  HRESULT get_Channel(SHORT* out);
  HRESULT put_Channel(SHORT value);
  HRESULT get_Step(SHORT* out);
  HRESULT put_Step(SHORT value);
  HRESULT get_Lock(VARIANT_BOOL* out);
  HRESULT put_Lock(VARIANT_BOOL value);
  HRESULT get_Xmax(LONG* out);
  HRESULT put_Xmax(LONG value);
  HRESULT get_MarkKtqEvent(VARIANT_BOOL* out);
  HRESULT put_MarkKtqEvent(VARIANT_BOOL value);
  HRESULT get_DigitalMask(LONG* out);
  HRESULT put_DigitalMask(LONG value);

  // ---- Methods ----
  HRESULT Chart(const VARIANT& data);
  HRESULT ChartEx(const VARIANT& buffer, SHORT channel, SHORT total);

  // What tests read.
  const ChartCanvas& canvas() const { return m_canvas; }
  const ChartScale& scale() const { return m_scale; }
  bool button_held() const { return m_held; }

 private:
  // What the indicator drawing on the window shows: a crosshair (locked) or the drag figure.
  struct Figure {
    bool crosshair = false;
    POINT at{};
    int anchor_y = 0;
  };

  void full_redraw();
  void draw_block(const ChartCanvas::Block& block, bool marks);
  void on_size(WPARAM kind, int width, int height);

  // ---- Mouse ----
  void on_left_down(POINT at);
  void on_move(POINT at);
  void on_left_up(POINT at);
  void on_double_click(bool left, bool shift);
  void raise_chart_changed();

  // The figure inverted on the window (drawn twice it is gone); the one shown is remembered so that it can be
  // erased, and a copy over the whole window forgets it.
  void show_figure(const Figure& figure);
  void erase_figure();
  void invert(HDC dc, const Figure& figure) const;

  ChartCanvas m_canvas;
  ChartScale m_scale;
  SHORT m_channel = -1;
  SHORT m_step = 1;
  bool m_lock = false;
  bool m_mark_ktq_event = false;
  std::uint16_t m_digital_mask = 0;

  bool m_held = false;
  POINT m_drag_start{};
  int m_anchor_y = 0;
  std::optional<Figure> m_shown;  // the last mouse point's figure, while it is on the window
};

}  // namespace vxchart
