// The strip chart.
#include "instruments/stripchart/StripChartCtrl.h"

#include <cmath>

#include "instruments/base/ViClasses.h"
#include "platform/com/Bstr.h"

namespace fmvi {

namespace {

using M = fm::Members<CStripChartCtrl>;

// Got as the colour's 32 bits, put as any value that holds them (stored colours come as I4 or UI4).
fm::MemberDecl plot_background_member() {
  // A prop declaration takes one type for both directions. Here they differ, so a get and a put
  // are declared separately and the put half is moved into the get's declaration.
  fm::MemberDecl d = M::get<&CStripChartCtrl::get_PlotBackground, VT_I4>("PlotBackground",
                                                                         CStripChartCtrl::DISPID_PlotBackground);
  d.put = M::put<&CStripChartCtrl::put_PlotBackground, VT_VARIANT>("PlotBackground",
                                                                   CStripChartCtrl::DISPID_PlotBackground)
              .put;
  return d;
}

}  // namespace

const fm::DispatchTable& CStripChartCtrl::dispatch_table() {
  // Data is declared with a put only, so the samples cannot be read back through it.
  static const fm::DispatchTable table = vi_dispatch_table(
      kCoclass, fm::join({{
                              M::put<&CStripChartCtrl::put_Data, VT_VARIANT>("Data", DISPID_Data),
                              M::prop<&CStripChartCtrl::get_YMin, &CStripChartCtrl::put_YMin, VT_R4>(
                                  "YMin", DISPID_YMin),
                              M::prop<&CStripChartCtrl::get_YMax, &CStripChartCtrl::put_YMax, VT_R4>(
                                  "YMax", DISPID_YMax),
                              M::prop<&CStripChartCtrl::get_XSpacing, &CStripChartCtrl::put_XSpacing, VT_R4>(
                                  "XSpacing", DISPID_XSpacing),
                              plot_background_member(),
                              M::prop<&CStripChartCtrl::get_Caption, &CStripChartCtrl::put_Caption, VT_BSTR>(
                                  "Caption", DISPID_CAPTION),
                          },
                          instrument_members<CStripChartCtrl>()}));
  return table;
}

const fm::EventTable& CStripChartCtrl::event_table() {
  static const fm::EventTable table = vi_event_table(kCoclass, instrument_events());
  return table;
}

const fm::ctl::ControlClass& CStripChartCtrl::control_class() {
  static const fm::ctl::ControlClass c = vi_control_class(kCoclass);
  return c;
}

// Data is the one input named to the base. The history needs a capacity from the start, so it is
// sized from the default width and spacing; loading sizes it again from the stored ones.
CStripChartCtrl::CStripChartCtrl()
    : Instrument({DISPID_Data}, 320, 160), m_history(history_capacity(kDefaultXAxisWidth, kDefaultXSpacing)) {}

// ---- Members ------------------------------------------------------------------------------------------------

// Refused before anything changes: a value that is neither a number nor an array of numbers, more than 32
// traces, more than two dimensions. Only the samples the history can keep are read.
HRESULT CStripChartCtrl::put_Data(const VARIANT& value) {
  // The samples are read into m_put and the history is touched only after that succeeds, so a
  // refused put leaves the picture as it was.
  if (read_samples(value, m_history.capacity(), TraceHistory::kMaxTraces, m_put) != SampleError::None)
    return RefuseValue();
  if (m_put.samples > 0) {
    // Trace t of the put extends trace t of the history, so a put with fewer traces leaves the
    // remaining ones unchanged.
    for (std::size_t t = 0; t < m_put.traces; ++t) m_history.append(t, m_put.trace(t));
    // Redraw alone, without the modified flag: samples are not among the stored settings, so new
    // data gives nothing to save.
    Redraw();
  }
  // Comes last, so anything it sets off finds the history up to date. An empty array gets here
  // too: it draws nothing but still counts as an input.
  InputPut(DISPID_Data);
  return S_OK;
}

HRESULT CStripChartCtrl::get_YMin(float* out) {
  *out = m_y_min;
  return S_OK;
}
HRESULT CStripChartCtrl::put_YMin(float value) { return put_bound(m_y_min, value); }
HRESULT CStripChartCtrl::get_YMax(float* out) {
  *out = m_y_max;
  return S_OK;
}
HRESULT CStripChartCtrl::put_YMax(float value) { return put_bound(m_y_max, value); }

// Any finite bound; nothing keeps YMax above YMin (an inverted range draws upside down).
HRESULT CStripChartCtrl::put_bound(float& bound, float value) {
  // Tested before the comparison, because a NaN equals nothing and would otherwise be stored as a
  // new bound.
  if (!std::isfinite(value)) return RefuseValue();
  // Putting the same bound again neither marks the chart modified nor repaints it.
  if (value == bound) return S_OK;
  bound = value;
  settings_changed();
  return S_OK;
}

HRESULT CStripChartCtrl::get_XSpacing(float* out) {
  *out = m_x_spacing;
  return S_OK;
}

// A new spacing changes how many samples fit; each trace keeps its newest ones.
HRESULT CStripChartCtrl::put_XSpacing(float value) {
  if (!std::isfinite(value) || value <= 0) return RefuseValue();
  if (value == m_x_spacing) return S_OK;
  m_x_spacing = value;
  // Resized before settings_changed asks for a repaint, so the picture is drawn with spacing and
  // capacity that match.
  m_history.set_capacity(history_capacity(m_x_width, m_x_spacing));
  settings_changed();
  return S_OK;
}

HRESULT CStripChartCtrl::get_PlotBackground(LONG* out) {
  *out = static_cast<LONG>(m_plot_background);
  return S_OK;
}

HRESULT CStripChartCtrl::put_PlotBackground(const VARIANT& value) {
  OLE_COLOR colour = 0;
  // Converted into a local first, so a value that is no colour leaves the current background
  // alone.
  if (!fm::ctl::ole_color_of(value, colour)) return RefuseValue();
  if (colour == m_plot_background) return S_OK;
  m_plot_background = colour;
  settings_changed();
  return S_OK;
}

// detach gives the string to the caller, who has to free it, as COM requires of an out BSTR.
HRESULT CStripChartCtrl::get_Caption(BSTR* out) {
  *out = fm::Bstr(m_caption).detach();
  return S_OK;
}

HRESULT CStripChartCtrl::put_Caption(BSTR value) {
  std::string caption = fm::bstr_to_utf8(value);
  if (caption == m_caption) return S_OK;
  m_caption = std::move(caption);
  settings_changed();
  return S_OK;
}

// The common end of the setters for stored settings: the flag tells the container there is
// something to save, and the redraw shows it. Setters call it only after a real change.
void CStripChartCtrl::settings_changed() {
  SetModifiedFlag();
  Redraw();
}

// ---- Settings and picture -----------------------------------------------------------------------------------

void CStripChartCtrl::ExchangeSettings(fm::ctl::PropExchange& px) {
  // The same calls serve saving and loading, so names and defaults cannot drift apart between the
  // two.
  fm::ctl::PX_String(px, "Caption", m_caption, "");
  fm::ctl::PX_Float(px, "YMin", m_y_min, kDefaultYMin);
  fm::ctl::PX_Float(px, "YMax", m_y_max, kDefaultYMax);
  fm::ctl::PX_Float(px, "XSpacing", m_x_spacing, kDefaultXSpacing);
  // No setter here changes the width; it comes from the default or from stored settings.
  fm::ctl::PX_Float(px, "XAxisWidth", m_x_width, kDefaultXAxisWidth);
  fm::ctl::PX_Color(px, "PlotBackground", m_plot_background, 0);
  // Saving ends here, so it never alters a setting or empties the history.
  if (!px.is_loading()) return;
  // Stored values the chart cannot draw with fall back to their defaults.
  if (!std::isfinite(m_y_min)) m_y_min = kDefaultYMin;
  if (!std::isfinite(m_y_max)) m_y_max = kDefaultYMax;
  // Zero and negative spacings are replaced as well as NaN and infinity, the same values
  // put_XSpacing refuses.
  if (!std::isfinite(m_x_spacing) || m_x_spacing <= 0) m_x_spacing = kDefaultXSpacing;
  if (!std::isfinite(m_x_width) || m_x_width <= 0) m_x_width = kDefaultXAxisWidth;
  // A loaded chart starts without samples.
  m_history.clear();
  // Has to follow the checks above, so that the capacity comes from a width and spacing that are
  // finite and positive.
  m_history.set_capacity(history_capacity(m_x_width, m_x_spacing));
}

StripChartLook CStripChartCtrl::look() const {
  StripChartLook look;
  look.y_min = m_y_min;
  look.y_max = m_y_max;
  look.x_spacing = m_x_spacing;
  look.x_width = m_x_width;
  // Translated for each picture and not when put, so a system colour follows the current colour
  // scheme while the stored value stays as it was given.
  look.plot_background = fm::ctl::TranslateColor(m_plot_background);
  look.caption = m_caption;
  return look;
}

void CStripChartCtrl::Paint(HDC dc, const RECT& bounds) { paint_strip_chart(dc, bounds, look(), m_history); }

}  // namespace fmvi
