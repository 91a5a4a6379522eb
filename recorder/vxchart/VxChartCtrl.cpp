// The scrolling chart control.
#include "recorder/vxchart/VxChartCtrl.h"

#include "platform/com/SafeArray.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"
#include "recorder/common/CallerBuffer.h"
#include "recorder/common/SampleArray.h"
#include "recorder/vxchart/VxChartClasses.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace vxchart {

namespace {

// A whole number's low 16 bits; a real that is no number or lies beyond the 32-bit range has none.
std::optional<std::int16_t> sample_of_real(double v) {
  // NaN has to go first: it compares false with both limits below and would reach the cast.
  if (!(v == v)) return std::nullopt;
  // Truncating before the range test lets -2147483648.5 in as the lowest LONG, whose low 16 bits
  // are 0.
  const double t = std::trunc(v);
  if (t < static_cast<double>(std::numeric_limits<LONG>::min()) ||
      t > static_cast<double>(std::numeric_limits<LONG>::max()))
    return std::nullopt;
  // The cast goes through 64 bits so that the mask works on two's complement: 65538.0 gives 2, and
  // -2.7 gives 0xFFFE, which is -2.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::int64_t>(t) & 0xFFFF));
}

}  // namespace

// ---- Tables ----------------------------------------------------------------------------------------------------

const fm::DispatchTable& CVxChartCtrl::dispatch_table() {
  using M = fm::Members<CVxChartCtrl>;
  using C = CVxChartCtrl;
  static const fm::DispatchTable table = vxchart_classes().dispatch_table(
      "VxChart", {
                     M::prop<&C::get_Ymin, &C::put_Ymin, VT_I4>("Ymin", DISPID_Ymin),
                     M::prop<&C::get_Ymax, &C::put_Ymax, VT_I4>("Ymax", DISPID_Ymax),
                     M::prop<&C::get_Channel, &C::put_Channel, VT_I2>("Channel", DISPID_Channel),
                     M::prop<&C::get_Step, &C::put_Step, VT_I2>("Step", DISPID_Step),
                     M::prop<&C::get_Lock, &C::put_Lock, VT_BOOL>("Lock", DISPID_Lock),
                     M::prop<&C::get_Xmax, &C::put_Xmax, VT_I4>("Xmax", DISPID_Xmax),
                     M::prop<&C::get_MarkKtqEvent, &C::put_MarkKtqEvent, VT_BOOL>("MarkKtqEvent",
                                                                                  DISPID_MarkKtqEvent),
                     M::prop<&C::get_DigitalMask, &C::put_DigitalMask, VT_I4>("DigitalMask", DISPID_DigitalMask),
                     M::method<&C::Chart, VT_EMPTY, VT_VARIANT>("Chart", DISPID_Chart),
                     M::method<&C::ChartEx, VT_EMPTY, VT_VARIANT, VT_I2, VT_I2>("ChartEx", DISPID_ChartEx),
                     fm::ctl::Stock<C>::AboutBox(),
                 });
  return table;
}

const fm::EventTable& CVxChartCtrl::event_table() {
  // The types listed here must agree with the FireEvent calls: two LONG limits for ChartChanged,
  // one LONG column for CrossHair.
  static const fm::EventTable table = vxchart_classes().event_table(
      "VxChart", {
                     {"ChartChanged", eventChartChanged, {VT_I4, VT_I4}},
                     {"CrossHair", eventCrossHair, {VT_I4}},
                 });
  return table;
}

const fm::ctl::ControlClass& CVxChartCtrl::control_class() {
  static const fm::ctl::ControlClass c = vxchart_classes().control_class("VxChart");
  return c;
}

// ---- Life ------------------------------------------------------------------------------------------------------

CVxChartCtrl::CVxChartCtrl() = default;

std::string CVxChartCtrl::AboutText() const { return "VxChart Control, Version 1.0"; }

// Saving and loading share these calls. They work partly on local copies, because the scale, the
// flags and the mask are held in other types than the stored ones.
void CVxChartCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  using namespace fm::ctl;
  ExchangeVersion(px, 1, 0);
  ControlBase::DoPropExchange(px);
  LONG ymin = m_scale.ymin(), ymax = m_scale.ymax();
  BOOL lock = m_lock ? TRUE : FALSE, marks = m_mark_ktq_event ? TRUE : FALSE;
  // Bit 15 makes the stored number negative: a mask of 0x8000 is kept as -32768, and the cast
  // after loading restores the same 16 bits.
  auto mask = static_cast<SHORT>(m_digital_mask);
  PX_Long(px, "Ymin", ymin, -32768);
  PX_Long(px, "Ymax", ymax, 32768);
  PX_Short(px, "Channel", m_channel, -1);
  PX_Short(px, "Step", m_step, 1);
  PX_Bool(px, "Lock", lock, FALSE);
  PX_Bool(px, "MarkKtqEvent", marks, FALSE);
  PX_Short(px, "DigitalMask", mask, 0);
  // Saving ends here; what follows would otherwise reset the step counter and a drag in progress.
  if (!px.is_loading()) return;
  m_scale.load(ymin, ymax);
  // A stored step gets the same lower bound as put_Step applies, before the counter is set from
  // it.
  if (m_step <= 0) m_step = 1;
  m_canvas.set_step_counter(m_step);
  m_lock = lock != 0;
  m_mark_ktq_event = marks != 0;
  m_digital_mask = static_cast<std::uint16_t>(mask);
  m_held = false;
}

// ---- Drawing ---------------------------------------------------------------------------------------------------

void CVxChartCtrl::full_redraw() {
  const HWND hwnd = GetHwnd();
  HDC dc = hwnd ? GetDC(hwnd) : nullptr;
  m_canvas.full_redraw(dc);
  if (dc) {
    ReleaseDC(hwnd, dc);
    m_shown.reset();  // painted over
  }
}

// Both Chart and ChartEx end here. While the button is held the canvas gets no window DC, so the
// inverted figure stays intact on the window and m_shown remains true to it.
void CVxChartCtrl::draw_block(const ChartCanvas::Block& block, bool marks) {
  const ChartCanvas::Settings settings{m_step, m_channel, m_digital_mask, marks};
  const HWND hwnd = GetHwnd();
  HDC dc = hwnd && !m_held ? GetDC(hwnd) : nullptr;
  const bool drawn = m_canvas.draw_block(block, settings, m_scale, m_held, dc);
  if (dc) ReleaseDC(hwnd, dc);
  if (!drawn || !hwnd) return;
  if (dc) m_shown.reset();  // the composition went over the whole window
  // The null rectangle validates the whole client area, so no paint message follows for what the
  // block has already covered.
  ValidateRect(hwnd, nullptr);
}

void CVxChartCtrl::OnDraw(HDC dc, const RECT& bounds, const RECT&) {
  m_canvas.full_redraw(dc, POINT{bounds.left, bounds.top});
  // Drawing into a DC of another window leaves the figure here untouched, so it must stay
  // remembered.
  if (dc && WindowFromDC(dc) == GetHwnd()) m_shown.reset();
}

void CVxChartCtrl::OnPaint(HDC dc, const RECT&, const RECT& invalid) {
  m_canvas.paint(dc, invalid);
  // A figure still shown keeps showing where the copy went over it (the paint's DC is clipped to the copy).
  if (m_shown) invert(dc, *m_shown);
}

void CVxChartCtrl::on_size(WPARAM kind, int width, int height) {
  if (kind == SIZE_MINIMIZED || width <= 0 || height <= 0) return;
  // Raised before the comparison below, so a 200 x 1 window keeps matching its 200 x 2 canvas and
  // a repeated size message does not clear the traces.
  width = std::max(width, 2);
  height = std::max(height, 2);
  if (m_canvas.ready() && width == m_canvas.width() && height == m_canvas.height()) return;
  const HWND hwnd = GetHwnd();
  HDC dc = GetDC(hwnd);
  if (m_canvas.resize(dc, width, height)) {
    m_canvas.full_redraw(dc);
    m_shown.reset();
  }
  ReleaseDC(hwnd, dc);
}

// ---- Properties ------------------------------------------------------------------------------------------------

HRESULT CVxChartCtrl::get_Ymin(LONG* out) {
  *out = m_scale.ymin();
  return S_OK;
}

// The scale is not passed to full_redraw; the new limits show in the blocks drawn afterwards.
// Setting a limit raises no ChartChanged, which comes from the mouse handlers alone.
HRESULT CVxChartCtrl::put_Ymin(LONG value) {
  m_scale.put_min(value);
  full_redraw();
  SetModifiedFlag();
  return S_OK;
}

HRESULT CVxChartCtrl::get_Ymax(LONG* out) {
  *out = m_scale.ymax();
  return S_OK;
}

HRESULT CVxChartCtrl::put_Ymax(LONG value) {
  m_scale.put_max(value);
  full_redraw();
  SetModifiedFlag();
  return S_OK;
}

HRESULT CVxChartCtrl::get_Channel(SHORT* out) {
  *out = m_channel;
  return S_OK;
}

// Nothing is redrawn: draw_block hands the channel over with its settings, so the next block is
// the first to use it. DigitalMask and MarkKtqEvent work the same way.
HRESULT CVxChartCtrl::put_Channel(SHORT value) {
  m_channel = value;
  SetModifiedFlag();
  return S_OK;
}

HRESULT CVxChartCtrl::get_Step(SHORT* out) {
  *out = m_step;
  return S_OK;
}

HRESULT CVxChartCtrl::put_Step(SHORT value) {
  // A value below 1 changes neither step nor counter, yet the call succeeds. With the counter
  // equal to the step, the next sample gets a column at once: at step 5 and counter 5, 12 samples
  // make 3 columns and leave the counter at 2.
  if (value >= 1) {
    m_step = value;
    m_canvas.set_step_counter(value);
  }
  SetModifiedFlag();
  return S_OK;
}

HRESULT CVxChartCtrl::get_Lock(VARIANT_BOOL* out) {
  *out = m_lock ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CVxChartCtrl::put_Lock(VARIANT_BOOL value) {
  m_lock = value != 0;
  SetModifiedFlag();
  return S_OK;
}

// Xmax has no member of its own; the canvas width is the only record of it.
HRESULT CVxChartCtrl::get_Xmax(LONG* out) {
  *out = m_canvas.width();
  return S_OK;
}

// The new width reaches the chart as the window's size message.
HRESULT CVxChartCtrl::put_Xmax(LONG value) {
  const HWND hwnd = GetHwnd();
  // Widths 11 to 2999 are taken and others ignored without an error. The height is read from the
  // window and passed back unchanged, and SWP_NOMOVE makes the zero position meaningless.
  if (value >= kLeastXmax && value <= kGreatestXmax && hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    SetWindowPos(hwnd, HWND_TOP, 0, 0, value, r.bottom - r.top, SWP_NOMOVE);
  }
  SetModifiedFlag();
  return S_OK;
}

HRESULT CVxChartCtrl::get_MarkKtqEvent(VARIANT_BOOL* out) {
  *out = m_mark_ktq_event ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CVxChartCtrl::put_MarkKtqEvent(VARIANT_BOOL value) {
  m_mark_ktq_event = value != 0;
  SetModifiedFlag();
  return S_OK;
}

HRESULT CVxChartCtrl::get_DigitalMask(LONG* out) {
  *out = m_digital_mask;
  return S_OK;
}

HRESULT CVxChartCtrl::put_DigitalMask(LONG value) {
  // Only 16 bits are kept, so 0x10008 becomes 8. They are held unsigned, so 0x8000 reads back as
  // 32768.
  m_digital_mask = static_cast<std::uint16_t>(value & 0xFFFF);
  SetModifiedFlag();
  return S_OK;
}

// ---- Methods ---------------------------------------------------------------------------------------------------

// A number is one scan of one channel; a 16-bit array of one dimension is one channel, of two [channel, scan]
// (scan-interleaved in memory). Anything else draws nothing.
HRESULT CVxChartCtrl::Chart(const VARIANT& data) {
  std::optional<std::int16_t> scalar;
  // The type must match exactly; a by-reference variant or an array of longs falls to the default
  // and draws nothing.
  switch (data.vt) {
    case VT_I2: scalar = data.iVal; break;
    case VT_I4: scalar = static_cast<std::int16_t>(static_cast<std::uint16_t>(data.lVal & 0xFFFF)); break;
    case VT_R4: scalar = sample_of_real(data.fltVal); break;
    case VT_R8: scalar = sample_of_real(data.dblVal); break;
    case VT_ARRAY | VT_I2: {
      SAFEARRAY* psa = data.parray;
      if (!psa || !psa->pvData || SafeArrayGetElemsize(psa) != sizeof(std::int16_t)) return S_OK;
      const auto [channels, scans] = recorder::sample_shape(psa);
      // The channel count is narrowed to int for the block, so its upper bound is tested before
      // the cast.
      if (channels < 1 || scans < 1 || channels > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        return S_OK;
      draw_block({static_cast<const std::int16_t*>(psa->pvData), static_cast<int>(channels), scans},
                 m_mark_ktq_event);
      return S_OK;
    }
    default: return S_OK;
  }
  if (!scalar) return S_OK;
  const std::int16_t sample = *scalar;
  // The block points at a local variable, so the pointer is good only during this call.
  draw_block({&sample, 1, 1}, m_mark_ktq_event);
  return S_OK;
}

// The buffer holds `total` scans of `channel` words: the caller's first word, or a 16-bit array that long.
HRESULT CVxChartCtrl::ChartEx(const VARIANT& buffer, SHORT channel, SHORT total) {
  // The signs are tested before the unsigned product: -2 and -3 would multiply to 6 and pass for a
  // real count.
  if (channel < 1 || total < 1) return S_OK;
  const auto needed = static_cast<std::uint64_t>(channel) * static_cast<std::uint64_t>(total);
  const std::int16_t* words = recorder::caller_buffer<std::int16_t>(buffer, VT_I2, needed);
  if (!words) return S_OK;
  // Event marks stay off here whatever MarkKtqEvent says.
  draw_block({words, channel, static_cast<std::uint64_t>(total)}, false);
  return S_OK;
}

// ---- Mouse -----------------------------------------------------------------------------------------------------

bool CVxChartCtrl::OnWindowMessage(UINT msg, WPARAM w, LPARAM l, LRESULT&) {
  // Mouse coordinates are read as signed, since a captured mouse can be left of or above the
  // window. For WM_SIZE the same parameter holds an unsigned width and height instead.
  const POINT at{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  if (msg == WM_SIZE) {
    on_size(w, LOWORD(static_cast<std::uintptr_t>(l)), HIWORD(static_cast<std::uintptr_t>(l)));
    return false;
  }
  // Before the first size there is no half height to scale a drag by.
  if (!m_canvas.ready()) return false;
  // The handlers below raise events, and a container may release the control from inside one; this
  // reference lasts until the message is done.
  fm::ComPtr<IDispatch> hold(self_dispatch());
  switch (msg) {
    case WM_LBUTTONDOWN: on_left_down(at); break;
    case WM_MOUSEMOVE: on_move(at); break;
    case WM_LBUTTONUP: on_left_up(at); break;
    case WM_LBUTTONDBLCLK: on_double_click(true, (w & MK_SHIFT) != 0); break;
    case WM_RBUTTONDBLCLK: on_double_click(false, (w & MK_SHIFT) != 0); break;
    default: break;
  }
  return false;
}

void CVxChartCtrl::raise_chart_changed() { FireEvent(eventChartChanged, m_scale.ymin(), m_scale.ymax()); }

// An older figure is erased first because m_shown remembers just one. Capture then brings the
// moves and the release here even when the mouse leaves the window.
void CVxChartCtrl::on_left_down(POINT at) {
  erase_figure();
  m_held = true;
  SetCapture(GetHwnd());
  if (m_lock) {
    show_figure(Figure{true, at, at.y});
    FireEvent(eventCrossHair, static_cast<LONG>(at.x));
    return;
  }
  m_drag_start = at;
  m_anchor_y = at.y;
  show_figure(Figure{false, at, m_anchor_y});
}

void CVxChartCtrl::on_move(POINT at) {
  if (!m_held) return;
  erase_figure();
  show_figure(Figure{m_lock, at, m_anchor_y});
  if (m_lock) FireEvent(eventCrossHair, static_cast<LONG>(at.x));
}

void CVxChartCtrl::on_left_up(POINT at) {
  if (!m_held) return;
  // The figure goes and m_held is cleared before the event is raised, so a block charted from the
  // container's handler reaches the window again.
  erase_figure();
  m_held = false;
  // Another window may have taken the capture meanwhile, and its capture is left alone.
  if (GetCapture() == GetHwnd()) ReleaseCapture();
  if (m_lock) return;
  // Dragging down raises the centre: 25 rows at half height 50 and half range 32768 add 16384,
  // which moves later traces down by 25 rows. A plain click moves 0 rows and still raises
  // ChartChanged.
  m_scale.drag(std::int64_t{at.y} - m_drag_start.y, m_canvas.half_height());
  raise_chart_changed();
}

// Shift resets the range with either button. Windows sends this message in place of the second
// press, so the release after it finds m_held false and on_left_up does nothing, leaving one
// ChartChanged for the double click itself.
void CVxChartCtrl::on_double_click(bool left, bool shift) {
  if (m_lock) return;
  if (shift) m_scale.reset_range();
  else if (left) m_scale.double_range();
  else m_scale.halve_range();
  // The right button leaves the drawing where it is.
  if (m_held && left) erase_figure();
  m_held = false;
  raise_chart_changed();
}

// ---- The figure on the window ----------------------------------------------------------------------------------

void CVxChartCtrl::invert(HDC dc, const Figure& f) const {
  // R2_NOT flips the pixels and ignores the pen's colour, so the same lines drawn again restore
  // them, even where lines cross. The old mode is put back because the DC may be the caller's.
  const int old_mode = SetROP2(dc, R2_NOT);
  const int x = f.at.x, y = f.at.y, anchor = f.anchor_y;
  const auto line = [dc](int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
  };
  if (f.crosshair) {
    // LineTo leaves out its end point, so ending at the height covers the last row.
    line(x, 0, x, m_canvas.height());
  } else {
    line(x - 20, anchor, x + 20, anchor);
    // On the anchor's own row the shorter bar would flip the middle 20 of the long bar's 40 pixels
    // back.
    if (y != anchor) {
      line(x, anchor, x, y);
      line(x - 10, y, x + 10, y);
      // The arrow's barbs appear from a distance of 6 rows.
      if (std::abs(y - anchor) > 5) {
        const int back = y > anchor ? -4 : 4;  // the barbs point back to the anchor
        line(x, y, x - 4, y + back);
        line(x, y, x + 4, y + back);
      }
    }
  }
  SetROP2(dc, old_mode);
}

// Callers erase the former figure first; once m_shown is overwritten, its pixels could no longer
// be flipped back.
void CVxChartCtrl::show_figure(const Figure& figure) {
  const HWND hwnd = GetHwnd();
  if (!hwnd) return;
  HDC dc = GetDC(hwnd);
  invert(dc, figure);
  ReleaseDC(hwnd, dc);
  m_shown = figure;
}

void CVxChartCtrl::erase_figure() {
  if (!m_shown) return;
  const Figure figure = *m_shown;
  // Forgotten even when there is no window; a second call then returns early instead of inverting
  // the figure back into view.
  m_shown.reset();
  const HWND hwnd = GetHwnd();
  if (!hwnd) return;
  HDC dc = GetDC(hwnd);
  invert(dc, figure);
  ReleaseDC(hwnd, dc);
}

}  // namespace vxchart
