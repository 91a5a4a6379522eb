// The Count block.
#include "core/blocks/CountCtrl.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/gdi/Gdi.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"

namespace fmcore {

namespace {

enum : DISPID {
  DISPID_Value = 1,
  DISPID_Reset = 2,
  DISPID_InitialValue = 3,
  DISPID_IncrementValue = 4,
  DISPID_DisplayFormat = 5,
};
constexpr LONG kHelpContext = 160;
constexpr ULONG kVersion11 = 0x00010001;
// The text field's styles.
constexpr DWORD kRightAligned = 0x0002;  // ES_RIGHT
constexpr DWORD kMultiLine = 0x0004;     // ES_MULTILINE

// What a text field asks its parent before it paints: the brush of its background, its text colour set on the DC.
constexpr UINT kCtlColorEdit = 0x0133;    // WM_CTLCOLOREDIT
constexpr UINT kCtlColorStatic = 0x0138;  // WM_CTLCOLORSTATIC (a disabled field)

constexpr LONG kIconSize = 24;  // pixels
constexpr LONG kLabelWidth = 100, kLabelHeight = 25;

// The text field takes no keys: the count can't be edited.
WNDPROC g_edit_proc = nullptr;
LRESULT swallow_keys(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR || msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP) return 0;
  return g_edit_proc ? CallWindowProc(g_edit_proc, hwnd, msg, w, l) : DefWindowProc(hwnd, msg, w, l);
}

LONG wrapping_add(LONG a, LONG b) {
  return static_cast<LONG>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

const fm::DispatchTable& CountCtrl::dispatch_table() {
  using M = fm::Members<CountCtrl>;
  using C = CountCtrl;
  static const fm::DispatchTable table = block_dispatch_table<C>(
      "Count",
      {
          M::prop<&C::get_Value, &C::put_Value, VT_I4>("Value", DISPID_Value),
          M::put<&C::put_Reset, VT_VARIANT>("Reset", DISPID_Reset),
          M::prop<&C::get_InitialValue, &C::put_InitialValue, VT_I4>("InitialValue", DISPID_InitialValue),
          M::prop<&C::get_IncrementValue, &C::put_IncrementValue, VT_I4>("IncrementValue", DISPID_IncrementValue),
          M::prop<&C::get_DisplayFormat, &C::put_DisplayFormat, VT_I4>("DisplayFormat", DISPID_DisplayFormat),
          fm::ctl::Stock<C>::Font(),
          fm::ctl::Stock<C>::ForeColor(),
          fm::ctl::Stock<C>::BackColor(),
      },
      DISPID_Value);
  return table;
}

const fm::EventTable& CountCtrl::event_table() {
  static const fm::EventTable table = block_event_table("Count");
  return table;
}

const fm::ctl::ControlClass& CountCtrl::control_class() {
  static const fm::ctl::ControlClass c = block_control_class("Count");
  return c;
}

CountCtrl::CountCtrl() : Block(1) { m_help_context_id = kHelpContext; }

CountCtrl::~CountCtrl() {
  if (m_font) DeleteObject(m_font);
  if (m_back_brush) DeleteObject(m_back_brush);
}

// ---- Members ---------------------------------------------------------------------------------------------------

HRESULT CountCtrl::get_Value(LONG* out) { *out = m_count; return S_OK; }

// No run, and the display keeps what it shows.
HRESULT CountCtrl::put_Value(LONG value) {
  m_count = value;
  SetModifiedFlag();
  return S_OK;
}

// Inside the block's own run the next run starts over; otherwise the reset runs at once and outputs 0.
HRESULT CountCtrl::put_Reset(const VARIANT&) {
  if (busy()) {
    m_reset_pending = TRUE;
    m_first_count = TRUE;
    return S_OK;
  }
  m_count = static_cast<LONG>(0u - static_cast<std::uint32_t>(m_increment_value));
  m_first_count = FALSE;
  ExecuteBlock();
  m_first_count = TRUE;
  return S_OK;
}

HRESULT CountCtrl::get_InitialValue(LONG* out) { *out = m_initial_value; return S_OK; }
HRESULT CountCtrl::put_InitialValue(LONG value) {
  m_initial_value = value;
  m_count = value;
  SetModifiedFlag();
  if (!AmbientUserMode()) {
    BoundPropertyChanged(DISPID_InitialValue);
    show(value);
  }
  return S_OK;
}

HRESULT CountCtrl::get_IncrementValue(LONG* out) { *out = m_increment_value; return S_OK; }
HRESULT CountCtrl::put_IncrementValue(LONG value) {
  m_increment_value = value;
  SetModifiedFlag();
  BoundPropertyChangedAtDesignTime(DISPID_IncrementValue);
  return S_OK;
}

HRESULT CountCtrl::get_DisplayFormat(LONG* out) { *out = m_display_format; return S_OK; }
HRESULT CountCtrl::put_DisplayFormat(LONG value) {
  m_display_format = value;
  if (GetHwnd()) RecreateControlWindow();
  if (!AmbientUserMode()) size_for_format();
  InvalidateControl();
  SetModifiedFlag();
  return S_OK;
}

// ---- The run ---------------------------------------------------------------------------------------------------

void CountCtrl::ExecuteBlock() {
  RunGuard run(*this);
  if (!run) return;
  if (m_reset_pending) {
    m_reset_pending = FALSE;
    m_count = m_initial_value;
  }
  m_status_code = 0;
  m_status_text = kNoErrors;
  m_cancel_block = FALSE;
  if (m_first_count) {
    m_first_count = FALSE;
    m_count = m_initial_value;
  } else {
    m_count = wrapping_add(m_count, m_increment_value);
  }
  if (!FireRunBlock()) return;  // the handler sees the new count
  if (m_display_format == ctrLabel) show(m_count);
  FireBlockEvent(EVENT_StatusReady);
  ReportStatus(self_dispatch());
  FireBlockEvent(EVENT_ControlOut);
}

// ---- The display -----------------------------------------------------------------------------------------------

void CountCtrl::show(LONG value) {
  if (!m_display) return;
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  SetWindowText(m_display, text);
}

// At design time a label is at least 100 x 25 pixels (a larger size is kept); the icon is 24 x 24.
void CountCtrl::size_for_format() {
  SIZEL size = extent();
  if (m_display_format == ctrNoUI) {
    size = {fm::ctl::pixels_to_himetric(kIconSize), fm::ctl::pixels_to_himetric(kIconSize)};
  } else {
    size.cx = std::max(size.cx, fm::ctl::pixels_to_himetric(kLabelWidth));
    size.cy = std::max(size.cy, fm::ctl::pixels_to_himetric(kLabelHeight));
  }
  ControlBase::SetExtent(DVASPECT_CONTENT, &size);
  if (m_display) EnableWindow(m_display, m_display_format != ctrNoUI);
}

HRESULT CountCtrl::SetExtent(DWORD aspect, SIZEL* size) {
  if (size && !AmbientUserMode() && m_display_format == ctrNoUI)
    *size = {fm::ctl::pixels_to_himetric(kIconSize), fm::ctl::pixels_to_himetric(kIconSize)};
  return ControlBase::SetExtent(aspect, size);
}

// At design time the icon format paints a raised button face; the label paints itself; at run time the icon
// format shows nothing.
void CountCtrl::OnDraw(HDC dc, const RECT& bounds, const RECT&) {
  if (AmbientUserMode() || m_display_format != ctrNoUI) return;
  RECT r = bounds;
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
}

bool CountCtrl::OnCreate() {
  RECT client{};
  GetClientRect(GetHwnd(), &client);
  m_display = CreateWindowEx(0, "Edit", "", WS_CHILD | WS_VISIBLE | kRightAligned | kMultiLine, 0, 0,
                             client.right - client.left, client.bottom - client.top, GetHwnd(), nullptr, nullptr,
                             nullptr);
  if (!m_display) return true;  // the block works without its display
  WNDPROC previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(m_display, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&swallow_keys)));
  if (!g_edit_proc) g_edit_proc = previous;
  if (!m_font) m_font = CreateFontA(14, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 2, 0x12, "Arial");
  if (m_font) SendMessage(m_display, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), 0);
  if (m_display_format != ctrNoUI) {
    EnableWindow(m_display, TRUE);
    show(m_initial_value);
  } else {
    EnableWindow(m_display, FALSE);
  }
  return true;
}

void CountCtrl::OnDestroy() { m_display = nullptr; }

// The display paints with the block's colours: BackColor as its background, ForeColor as its text.
bool CountCtrl::OnWindowMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) {
  if ((msg != kCtlColorEdit && msg != kCtlColorStatic) || !m_display || reinterpret_cast<HWND>(l) != m_display)
    return false;
  const auto dc = reinterpret_cast<HDC>(w);
  const COLORREF back = fm::ctl::TranslateColor(GetBackColor());
  if (!m_back_brush) m_back_brush = CreateSolidBrush(back);
  SetTextColor(dc, fm::ctl::TranslateColor(GetForeColor()));
  SetBkColor(dc, back);
  result = reinterpret_cast<LRESULT>(m_back_brush);
  return true;
}

// A new BackColor makes a new brush at the next paint.
void CountCtrl::OnStockPropertyChanged(DISPID dispid) {
  if (dispid != DISPID_BACKCOLOR || !m_back_brush) return;
  DeleteObject(m_back_brush);
  m_back_brush = nullptr;
}

// ---- Persistence: the own items exist from version 1.1 on ---------------------------------------------------

void CountCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseCtrl::DoPropExchange(px);
  if (px.is_loading() && px.version() < kVersion11) {
    m_initial_value = 1;
    m_increment_value = 1;
    m_display_format = ctrNoUI;
    return;
  }
  fm::ctl::PX_Long(px, "InitialValue", m_initial_value, 1);
  fm::ctl::PX_Long(px, "IncrementValue", m_increment_value, 1);
  fm::ctl::PX_Long(px, "DisplayFormat", m_display_format, ctrNoUI);
}

void CountCtrl::OnResetState() {
  CFMBaseCtrl::OnResetState();
  m_count = 0;
  m_first_count = TRUE;
  m_reset_pending = FALSE;
  m_help_context_id = kHelpContext;
  SetBackColor(0x8000000F);  // the system's button face
}

}  // namespace fmcore
