// The scope: member and event tables, the handlers in the table's order, the stored settings, the picture and
// the cursor's mouse input.
#include "instruments/scope/ScopeCtrl.h"

#include <cmath>

#include "instruments/base/ViClasses.h"
#include "instruments/scope/ScopePainter.h"
#include "platform/com/SafeArray.h"
#include "platform/ole/Container.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"

namespace fmvi {

using M = fm::Members<CScopeCtrl>;

namespace {
// Read as I4; put as any value whose 32 bits are the colour, as the stock colours are.
fm::MemberDecl plot_background_member() {
  // A prop entry takes one type for both directions, while this one reads as I4 and is put as a
  // VARIANT. So the entry is built from the getter, and the put half is taken from a second
  // declaration with the same name and id.
  fm::MemberDecl d = M::get<&CScopeCtrl::get_PlotBackground, VT_I4>("PlotBackground", CScopeCtrl::DISPID_PlotBackground);
  d.put = M::put<&CScopeCtrl::put_PlotBackground, VT_VARIANT>("PlotBackground", CScopeCtrl::DISPID_PlotBackground).put;
  return d;
}
}  // namespace

const fm::DispatchTable& CScopeCtrl::dispatch_table() {
  static const fm::DispatchTable table = vi_dispatch_table(kCoclass, fm::join({
      {
          M::get<&CScopeCtrl::get_YAxis, VT_DISPATCH, VT_I2>("YAxis", DISPID_YAxis),
          plot_background_member(),
          M::put<&CScopeCtrl::put_Data, VT_VARIANT>("Data", DISPID_Data),
          M::get<&CScopeCtrl::get_Cursors, VT_VARIANT>("Cursors", DISPID_Cursors),
          M::prop<&CScopeCtrl::get_Caption, &CScopeCtrl::put_Caption, VT_BSTR>("Caption", DISPID_CAPTION),
          fm::ctl::Stock<CScopeCtrl>::ForeColor(),
          M::prop<&CScopeCtrl::get_XSpacing, &CScopeCtrl::put_XSpacing, VT_R4>("XSpacing", DISPID_XSpacing),
          M::prop<&CScopeCtrl::get_XMinValue, &CScopeCtrl::put_XMinValue, VT_R4>("XMinValue", DISPID_XMinValue),
          M::prop<&CScopeCtrl::get_AutoScale, &CScopeCtrl::put_AutoScale, VT_BOOL>("AutoScale", DISPID_AutoScale),
          M::prop<&CScopeCtrl::get_AutoScalePercent, &CScopeCtrl::put_AutoScalePercent, VT_I4>(
              "AutoScalePercent", DISPID_AutoScalePercent),
      },
      instrument_members<CScopeCtrl>(),
  }));
  return table;
}

const fm::EventTable& CScopeCtrl::event_table() {
  static const fm::EventTable table = [] {
    // The shared instrument events come first and the scope's own two are appended; the lambda
    // runs once, when the static table is initialised.
    std::vector<fm::EventDecl> events = instrument_events();
    events.push_back({"DataReady", kDataReady, {}});
    events.push_back({"AllCursorsReady", kAllCursorsReady, {}});
    return vi_event_table(kCoclass, std::move(events));
  }();
  return table;
}

const fm::ctl::ControlClass& CScopeCtrl::control_class() {
  static const fm::ctl::ControlClass c = vi_control_class(kCoclass);
  return c;
}

// The model reports its changes through this callback, so handlers that call no Redraw, such as
// put_XSpacing, leave any repaint to it. Capturing this holds because the model is a member of the
// control.
CScopeCtrl::CScopeCtrl() : Instrument({DISPID_Data}, 320, 200) {
  m_model.on_change([this] { Redraw(); });
}

// ---- Members ------------------------------------------------------------------------------------------------

HRESULT CScopeCtrl::get_YAxis(SHORT index, IDispatch** out) {
  CAxis* axis = m_model.axis(index);
  if (!axis) return fm::raise(DISP_E_BADINDEX, kInvalidIndexText);
  *out = axis;
  // The model keeps its own reference to the axis; this one belongs to the caller.
  axis->AddRef();
  return S_OK;
}

HRESULT CScopeCtrl::get_PlotBackground(LONG* out) {
  *out = static_cast<LONG>(m_plot_background);
  return S_OK;
}

HRESULT CScopeCtrl::put_PlotBackground(const VARIANT& value) {
  OLE_COLOR colour = 0;
  // The value is converted into a local, so a refused put leaves the old colour in place.
  if (!fm::ctl::ole_color_of(value, colour)) return RefuseValue();
  // Compares the raw OLE_COLOR: a system colour index and the RGB it currently stands for count as
  // different, and putting the same value again neither marks the control modified nor repaints
  // it.
  if (colour == m_plot_background) return S_OK;
  m_plot_background = colour;
  SetModifiedFlag();
  Redraw();
  return S_OK;
}

HRESULT CScopeCtrl::put_Data(const VARIANT& value) {
  if (m_model.put_data(value) != DataRefusal::None) return RefuseValue();  // refused before anything changed
  // Reached after the model has accepted the data, so a refused put never counts as an input.
  InputPut(DISPID_Data);
  return S_OK;
}

HRESULT CScopeCtrl::get_Cursors(VARIANT* out) {
  const std::vector<float>& values = m_model.cursors();
  // The values are copied into a new array, so a cursor placed later does not alter what the
  // caller already holds.
  fm::SafeArray a = fm::SafeArray::create_vector(VT_R4, static_cast<ULONG>(values.size()));
  if (!a) return E_OUTOFMEMORY;
  std::copy(values.begin(), values.end(), a.elements<float>().begin());
  // Ownership moves from the array to the variant and then, through detach, to the caller, so
  // nothing is freed here on success.
  fm::Variant v(std::move(a));
  *out = v.detach();
  return S_OK;
}

HRESULT CScopeCtrl::get_Caption(BSTR* out) {
  *out = fm::alloc_bstr_utf8(m_caption);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CScopeCtrl::put_Caption(BSTR value) {
  std::string caption = fm::bstr_to_utf8(value);
  // Compared after conversion to UTF-8; the same text again leaves the modified flag alone.
  if (caption == m_caption) return S_OK;
  m_caption = std::move(caption);
  SetModifiedFlag();
  Redraw();
  return S_OK;
}

HRESULT CScopeCtrl::get_XSpacing(float* out) {
  *out = m_model.x_spacing();
  return S_OK;
}

HRESULT CScopeCtrl::put_XSpacing(float value) {
  // The model decides which spacings are usable, and the modified flag is set after it agrees.
  if (!m_model.set_x_spacing(value)) return RefuseValue();
  SetModifiedFlag();
  return S_OK;
}

HRESULT CScopeCtrl::get_XMinValue(float* out) {
  *out = m_model.x_min();
  return S_OK;
}

HRESULT CScopeCtrl::put_XMinValue(float value) {
  if (!m_model.set_x_min(value)) return RefuseValue();
  SetModifiedFlag();
  return S_OK;
}

HRESULT CScopeCtrl::get_AutoScale(VARIANT_BOOL* out) {
  *out = m_model.auto_scale() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CScopeCtrl::put_AutoScale(VARIANT_BOOL value) {
  // Any nonzero value counts as true, not just VARIANT_TRUE, which is -1.
  m_model.set_auto_scale(value != 0);  // takes effect at the next Data put
  SetModifiedFlag();
  return S_OK;
}

HRESULT CScopeCtrl::get_AutoScalePercent(LONG* out) {
  *out = m_model.auto_scale_percent();
  return S_OK;
}

HRESULT CScopeCtrl::put_AutoScalePercent(LONG value) {
  m_model.set_auto_scale_percent(value);
  SetModifiedFlag();
  return S_OK;
}

// ---- The run, the settings, the picture ----------------------------------------------------------------------

void CScopeCtrl::FireDataReady() { FireEvent(kDataReady); }

// Serves both directions. The locals start with the model's present values, which is what a save
// writes; on a load the PX_ calls replace them and the model is set from them at the end.
void CScopeCtrl::ExchangeSettings(fm::ctl::PropExchange& px) {
  float spacing = m_model.x_spacing(), xmin = m_model.x_min();
  BOOL auto_scale = m_model.auto_scale() ? TRUE : FALSE;
  LONG percent = m_model.auto_scale_percent();
  // Of the Y ranges, the one of axis 0 is stored.
  float ymin = m_model.scale(0).min_value(), ymax = m_model.scale(0).max_value();
  PX_String(px, "Caption", m_caption, "");
  PX_Color(px, "PlotBackground", m_plot_background, 0xFFFFFF);
  PX_Float(px, "XSpacing", spacing, 1.0f);
  PX_Float(px, "XMinValue", xmin, 0.0f);
  PX_Bool(px, "AutoScale", auto_scale, FALSE);
  PX_Long(px, "AutoScalePercent", percent, 10);
  PX_Float(px, "YMinValue", ymin, 0.0f);
  PX_Float(px, "YMaxValue", ymax, 10.0f);
  // A save ends here, before anything is written back to the model.
  if (!px.is_loading()) return;
  // A stored spacing or minimum the axis cannot use falls back to its default.
  if (!m_model.set_x_spacing(spacing)) m_model.set_x_spacing(1.0f);
  if (!m_model.set_x_min(xmin)) m_model.set_x_min(0.0f);
  m_model.set_auto_scale(auto_scale != FALSE);
  m_model.set_auto_scale_percent(percent);
  m_model.scale(0).set_range(ymin, ymax);
}

void CScopeCtrl::OnStockPropertyChanged(DISPID dispid) {
  // Before the first picture the optional is empty and so unequal to any colour, which lets the
  // redraw go ahead. Other stock properties redraw without a comparison.
  if (dispid == DISPID_FORECOLOR && m_painted_fore == GetForeColor()) return;
  Redraw();
}

void CScopeCtrl::Paint(HDC dc, const RECT& bounds) {
  // Recorded when painting, not when the property is put. If red was painted and blue then red are
  // put before the next paint, the second put is skipped, and the repaint already requested for
  // blue shows red.
  m_painted_fore = GetForeColor();
  ScopePicture pic;
  // The picture borrows the model's plots by pointer, so it must not outlive this call.
  pic.plots = &m_model.plots();
  pic.x = m_model.x_axis();
  pic.y_bottom = m_model.scale(0).min_value();
  pic.y_top = m_model.scale(0).max_value();
  pic.caption = m_caption;
  // Translated at each paint while the stored value stays an OLE_COLOR, so a system colour follows
  // the current scheme.
  pic.caption_colour = fm::ctl::TranslateColor(GetForeColor());
  pic.plot_background = fm::ctl::TranslateColor(m_plot_background);
  pic.background = fm::ctl::TranslateColor(GetBackColor());
  pic.cursor = m_model.cursor();
  draw_scope(dc, bounds, pic);
}

RECT CScopeCtrl::plot_rect() const {
  RECT client{0, 0, 0, 0};
  // Without a window the client rectangle stays 0 x 0, for which plot_area returns an empty
  // rectangle, and cursor_hit finds nothing in that.
  if (GetHwnd()) GetClientRect(GetHwnd(), &client);
  return plot_area(client.right - client.left, client.bottom - client.top, text_height(nullptr));
}

bool CScopeCtrl::TakesCursor() const {
  if (!GetEnabled() || !AmbientUserMode()) return false;  // in design mode the press is the designer's
  fm::ComPtr<IDispatch> extender = GetExtendedControl();
  // A host without an extender, or one whose Enabled cannot be read as a boolean, does not block
  // the cursor; an explicit false does.
  if (!extender) return true;
  fm::DispatchDriver host(extender);
  fm::Variant enabled;
  if (FAILED(host.get(fm::ole::kExtEnabled, &enabled)) || FAILED(enabled.change_type(VT_BOOL))) return true;
  return enabled.boolVal != VARIANT_FALSE;
}

// A case that breaks out of the switch goes on to place the cursor at the mouse position; the
// others return at once.
bool CScopeCtrl::OnWindowMessage(UINT msg, WPARAM w, LPARAM l, LRESULT&) {
  switch (msg) {
    case WM_LBUTTONDOWN:
      if (!TakesCursor()) return false;
      m_dragging = true;
      // Capture keeps the moves coming to this window when the drag leaves it.
      SetCapture(GetHwnd());
      break;
    case WM_MOUSEMOVE:
      // Checks the button state in the message as well as the flag, and asks TakesCursor again
      // because the control may be disabled during a drag.
      if (!m_dragging || !(w & MK_LBUTTON) || !TakesCursor()) return false;
      break;
    case WM_LBUTTONUP:
      // Released only if this scope began the drag, so a capture it did not take is left alone.
      // ReleaseCapture sends WM_CAPTURECHANGED, so the case below runs before this call returns.
      if (m_dragging) ReleaseCapture();
      m_dragging = false;
      return false;
    case WM_CAPTURECHANGED:
      // Another window taking the capture ends the drag; later moves with the button still down
      // then place nothing.
      m_dragging = false;
      return false;
    default:
      return false;
  }
  // These macros keep the sign, which matters under capture: 5 pixels left of the window reads as
  // -5, outside the plot area, where LOWORD would give 65531.
  if (m_model.place_cursor(plot_rect(), GET_X_LPARAM(l), GET_Y_LPARAM(l))) FireEvent(kAllCursorsReady);
  return false;  // the base still sees the press (focus, activation)
}

}  // namespace fmvi
