// The ErrorCatcher block.
#include "system/flerror/ErrorCatcherCtrl.h"

#include <algorithm>

#include "core/client/ErrorServiceClient.h"
#include "platform/com/Bstr.h"
#include "platform/gdi/Gdi.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"
#include "system/flerror/FlErrorClasses.h"

namespace flerror {

namespace {

// These ids start at 1 and stay clear of the protocol's own, which start at 0x10001. Enable and
// FileName also select input groups in GroupOfDispid.
enum : DISPID {
  DISPID_Enable = 1,
  DISPID_Clear = 2,
  DISPID_DisplayFormat = 3,
  DISPID_ShowCtrlName = 4,
  DISPID_LogToFile = 5,
  DISPID_ErrorCode = 6,
  DISPID_ErrorMsg = 7,
  DISPID_FileName = 8,
  DISPID_ErrorInput = 9,
};
constexpr LONG kHelpContext = 166;

// The edit window's styles and requests.
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr UINT EM_FMTLINES = 0x00C8;
constexpr UINT kCtlColorEdit = 0x0133;    // WM_CTLCOLOREDIT
constexpr UINT kCtlColorStatic = 0x0138;  // WM_CTLCOLORSTATIC (a disabled field)

constexpr LONG kIconSize = 24;  // pixels
constexpr LONG kMinWidth = 150, kLabelHeight = 25, kListHeight = 50;
// OpenLog prefixes the current directory only when its length is below this.
constexpr std::size_t kMaxCurrentDirectory = 256;

// The errors can't be edited: keys never reach the edit window.
WNDPROC g_edit_proc = nullptr;
LRESULT swallow_keys(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  // The right button is held back too, because the edit window's own context menu offers cut and
  // paste. WM_SETTEXT still passes, so SetWindowText can fill the field.
  if (msg == WM_KEYDOWN || msg == WM_CHAR || msg == WM_RBUTTONDOWN || msg == WM_RBUTTONUP) return 0;
  // The saved procedure is still null while the very first window is being subclassed, hence the
  // fallback.
  return g_edit_proc ? CallWindowProc(g_edit_proc, hwnd, msg, w, l) : DefWindowProc(hwnd, msg, w, l);
}

// Strips blanks at both ends: for "  a.log " the first kept index is 2 and the last is 6, so 5
// characters remain. Text made up of blanks alone gives an empty string.
std::string trimmed(std::string_view s) {
  constexpr std::string_view kBlanks = " \t\n\v\f\r";
  const std::size_t b = s.find_first_not_of(kBlanks);
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(kBlanks) - b + 1));
}

std::string window_text(HWND hwnd) {
  const int n = GetWindowTextLength(hwnd);
  // GetWindowText writes a terminating null, so the buffer has one extra character, which the
  // resize below removes again.
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  GetWindowText(hwnd, text.data(), n + 1);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

}  // namespace

// ---- The handler's registration --------------------------------------------------------------------------------

ErrorHandlerRegistration::ErrorHandlerRegistration(IUnknown* handler) {
  // Without the service the registration stays empty, and the destructor then has nothing to
  // remove.
  m_service = m_client.service();
  if (!m_service) return;
  if (FAILED(m_service->CreateHandlerEntry(m_entry.put())) || !m_entry) {
    m_entry = nullptr;
    return;
  }
  // From here the service can call the handler, until the destructor removes the entry.
  m_entry->SetHandler(handler);
}

ErrorHandlerRegistration::~ErrorHandlerRegistration() {
  if (m_entry && m_service) m_service->RemoveHandlerEntry(m_entry.get());
}

// ---- Tables ----------------------------------------------------------------------------------------------------

const fm::DispatchTable& CFlErrorCtrl::dispatch_table() {
  using M = fm::Members<CFlErrorCtrl>;
  using C = CFlErrorCtrl;
  // Built once, on the first call, and shared by all instances. The block's own members come
  // before the protocol's.
  static const fm::DispatchTable table = flerror_classes().dispatch_table(
      "ErrorCatcher",
      fm::join({
          {
              M::prop<&C::get_Enable, &C::put_Enable, VT_BOOL>("Enable", DISPID_Enable),
              M::put<&C::put_Clear, VT_VARIANT>("Clear", DISPID_Clear),
              M::prop<&C::get_DisplayFormat, &C::put_DisplayFormat, VT_I4>("DisplayFormat", DISPID_DisplayFormat),
              M::prop<&C::get_ShowCtrlName, &C::put_ShowCtrlName, VT_BOOL>("ShowCtrlName", DISPID_ShowCtrlName),
              M::prop<&C::get_LogToFile, &C::put_LogToFile, VT_BOOL>("LogToFile", DISPID_LogToFile),
              M::get<&C::get_ErrorCode, VT_I4>("ErrorCode", DISPID_ErrorCode),
              M::get<&C::get_ErrorMsg, VT_BSTR>("ErrorMsg", DISPID_ErrorMsg),
              M::prop<&C::get_FileName, &C::put_FileName, VT_BSTR>("FileName", DISPID_FileName),
              M::put<&C::put_ErrorInput, VT_BOOL>("ErrorInput", DISPID_ErrorInput),
              fm::ctl::Stock<C>::Font(),
              fm::ctl::Stock<C>::ForeColor(),
              fm::ctl::Stock<C>::BackColor(),
          },
          protocol_members<C>(),
      }),
      DISPID_DisplayFormat);
  return table;
}

const fm::EventTable& CFlErrorCtrl::event_table() {
  static const fm::EventTable table =
      flerror_classes().event_table("ErrorCatcher", protocol_events({{"ErrorTrapped", EVENT_ErrorTrapped, {}}}));
  return table;
}

const fm::ctl::ControlClass& CFlErrorCtrl::control_class() {
  static const fm::ctl::ControlClass c = flerror_classes().control_class("ErrorCatcher");
  return c;
}

// Three input groups: ControlIn is 1, Enable 2 and FileName 3, as GroupOfDispid maps them.
CFlErrorCtrl::CFlErrorCtrl() : ErrBlock(3) { m_help_context_id = kHelpContext; }

CFlErrorCtrl::~CFlErrorCtrl() {
  // The registration goes first, so that no error is delivered while the log and the GDI objects
  // are being released.
  m_registration.reset();
  CloseLog();
  if (m_font) DeleteObject(m_font);
  if (m_back_brush) DeleteObject(m_back_brush);
}

void* CFlErrorCtrl::query_extra(const IID& riid) {
  // The cast to the interface must happen before the pointer becomes void*, since the interface
  // part may lie at another address than the object itself.
  if (riid == IID_ICustomErrorHandler) return static_cast<ICustomErrorHandler*>(this);
  return ErrBlock::query_extra(riid);
}

// Keep these numbers within the group count given to the constructor; SetGroupValid ignores a
// group outside it.
LONG CFlErrorCtrl::GroupOfDispid(DISPID dispid) {
  switch (dispid) {
    case DISPID_Enable: return 2;
    case DISPID_FileName: return 3;
    default: return CErrBaseCtrl::GroupOfDispid(dispid);
  }
}

// ---- The handler -----------------------------------------------------------------------------------------------

HRESULT CFlErrorCtrl::ProcessErrorCode(BSTR ctrlName, LONG errCode, BSTR errMsg) {
  fm::ComPtr<IDispatch> hold(self_dispatch());  // a handler of ours may let the catcher go
  m_control_name = fm::bstr_to_utf8(ctrlName);
  SysFreeString(ctrlName);
  // Code, message and control name are stored before TrapError, because event handlers may read
  // them through ErrorCode and ErrorMsg. They stay stored even when the error is then ignored or
  // cancelled.
  m_error_code = errCode;
  m_error_msg = fm::bstr_to_utf8(errMsg);
  TrapError();
  return S_OK;
}

// Order matters: RunBlock fires first so that a handler can veto, then come the log and the
// display, and ErrorTrapped and ControlOut follow last.
void CFlErrorCtrl::TrapError() {
  if (m_error_code == 0 || !m_effective_enable) return;
  // Cleared for each error, so that a veto of an earlier one does not carry over. A handler of
  // RunBlock sets it again through put_CancelBlock.
  m_cancel_block = FALSE;
  FireBlockEvent(EVENT_RunBlock);
  if (m_cancel_block) {
    FireBlockEvent(EVENT_ValidateGroup, LONG{1});
    FireBlockEvent(EVENT_ValidateGroup, LONG{999});
    return;
  }
  // Logging does not depend on the display format, and is skipped when the log could not be
  // opened.
  if (m_log_to_file && m_log.is_open()) m_log.append(log_line(m_control_name, m_error_code, m_error_msg));
  switch (m_display_format) {
    case kvLabel:
      // A label shows the latest error only, so the line count starts over.
      if (m_display) SetWindowText(m_display, shown_line().c_str());
      m_list_lines = 0;
      break;
    case kvList:
      if (m_display) {
        // The first line replaces whatever the field holds; later ones are added after a line
        // break to the text read back from the window.
        const std::string text = m_list_lines == 0 ? shown_line() : window_text(m_display) + "\r\n" + shown_line();
        SetWindowText(m_display, text.c_str());
      }
      ++m_list_lines;
      break;
    case kvMsgBox:
      // The control name goes into the caption here, so the text is the bare message rather than
      // shown_line.
      MessageBox(GetHwnd(), m_error_msg.c_str(), m_show_ctrl_name ? m_control_name.c_str() : "Program Error", MB_OK);
      break;
    default:
      break;
  }
  // Reached for an unknown display format as well, which shows nothing but still passes control
  // on.
  FireBlockEvent(EVENT_ErrorTrapped);
  FireBlockEvent(EVENT_ControlOut);
}

// With the name shown, control "Text1" and message "Overflow" give "Text1: Overflow"; without it,
// just "Overflow".
std::string CFlErrorCtrl::shown_line() const {
  return m_show_ctrl_name ? m_control_name + ": " + m_error_msg : m_error_msg;
}

// ---- Members ---------------------------------------------------------------------------------------------------

HRESULT CFlErrorCtrl::get_Enable(VARIANT_BOOL* out) {
  *out = m_effective_enable ? VARIANT_TRUE : VARIANT_FALSE;
  // The getter reports the value in force, which at run time can lag behind the last put until
  // ApplyInputs copies it.
  return S_OK;
}

HRESULT CFlErrorCtrl::put_Enable(VARIANT_BOOL value) {
  m_enable = value;
  SetModifiedFlag();
  if (AmbientUserMode()) {
    InputPut(DISPID_Enable);  // takes effect when the block runs
  } else {
    // At design time no run follows, so the value takes effect at once and the container is told.
    m_effective_enable = value;
    BoundPropertyChanged(DISPID_Enable);
  }
  return S_OK;
}

// The value passed in is ignored; any put clears. ErrorTrapped fires here too, so its handlers
// must expect an ErrorCode of 0. The log file is left alone.
HRESULT CFlErrorCtrl::put_Clear(const VARIANT&) {
  m_error_code = 0;
  m_error_msg = kNoErrorsText;
  m_list_lines = 0;
  if (m_display) SetWindowText(m_display, "");
  FireBlockEvent(EVENT_ErrorTrapped);
  SetModifiedFlag();
  return S_OK;
}

HRESULT CFlErrorCtrl::get_DisplayFormat(LONG* out) {
  *out = m_display_format;
  return S_OK;
}

HRESULT CFlErrorCtrl::put_DisplayFormat(LONG value) {
  m_display_format = value;
  // The scroll bars and border are chosen when the edit window is created, so a new format needs a
  // new window. OnCreate then starts with an empty field and a line count of 0.
  if (GetHwnd()) RecreateControlWindow();
  if (AmbientUserMode()) set_run_time_visibility();
  else size_for_format();
  InvalidateControl();
  SetModifiedFlag();
  return S_OK;
}

HRESULT CFlErrorCtrl::get_ShowCtrlName(VARIANT_BOOL* out) {
  *out = m_show_ctrl_name ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CFlErrorCtrl::put_ShowCtrlName(VARIANT_BOOL value) {
  m_show_ctrl_name = value;
  SetModifiedFlag();
  return S_OK;
}

HRESULT CFlErrorCtrl::get_LogToFile(VARIANT_BOOL* out) {
  *out = m_log_to_file ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Neither opens nor closes the log.
HRESULT CFlErrorCtrl::put_LogToFile(VARIANT_BOOL value) {
  m_log_to_file = value;
  SetModifiedFlag();
  return S_OK;
}

HRESULT CFlErrorCtrl::get_ErrorCode(LONG* out) {
  *out = m_error_code;
  return S_OK;
}

// The name is prefixed only for a real error: after Clear the code is 0 while the last control
// name is still held, and the text for no errors must stand alone.
HRESULT CFlErrorCtrl::get_ErrorMsg(BSTR* out) {
  *out = fm::alloc_bstr_utf8(m_show_ctrl_name && m_error_code != 0 ? m_control_name + ": " + m_error_msg
                                                                    : m_error_msg);
  return S_OK;
}

// The absolute name once the log opened under it, else the name as applied.
HRESULT CFlErrorCtrl::get_FileName(BSTR* out) {
  *out = fm::alloc_bstr_utf8(m_resolved_name.empty() ? m_applied_name : m_resolved_name);
  return S_OK;
}

HRESULT CFlErrorCtrl::put_FileName(BSTR value) {
  std::string name = fm::bstr_to_utf8(value);
  if (AmbientUserMode()) {
    // At run time surrounding blanks are dropped and a blank name falls back to the default. At
    // design time the name is kept exactly as typed.
    name = trimmed(name);
    m_file_name = name.empty() ? kDefaultLogName : name;
    SetModifiedFlag();
    InputPut(DISPID_FileName);
  } else {
    m_file_name = name;
    m_applied_name = name;
    // A path resolved for the former name would otherwise still be returned by get_FileName.
    m_resolved_name.clear();
    SetModifiedFlag();
    BoundPropertyChanged(DISPID_FileName);
  }
  return S_OK;
}

HRESULT CFlErrorCtrl::put_ErrorInput(VARIANT_BOOL value) {
  m_error_input = value;
  SetModifiedFlag();
  return S_OK;
}

// ---- Inputs and the log ----------------------------------------------------------------------------------------

// Only a changed request reopens the log: the name resolved at its first open stays as it is.
void CFlErrorCtrl::ApplyInputs() {
  // Three names are in play: m_file_name is the request, m_applied_name the one in use, and
  // m_resolved_name the path the log was opened under. Putting "b.log" while "a.log" is applied
  // switches the log; putting "b.log" again returns at the comparison.
  m_effective_enable = m_enable;
  if (m_file_name == m_applied_name) return;
  m_applied_name = m_file_name;
  m_resolved_name.clear();
  if (m_log_to_file) {
    CloseLog();
    OpenLog();
  }
}

void CFlErrorCtrl::OpenLog() {
  // No log is opened at design time.
  if (!AmbientUserMode()) return;
  if (m_resolved_name.empty()) {
    m_resolved_name = m_applied_name;
    const std::string folder = fm::current_directory();
    if (m_applied_name.find('\\') == std::string::npos && folder.size() < kMaxCurrentDirectory)
      m_resolved_name = (folder.ends_with('\\') ? folder : folder + "\\") + m_applied_name;
  }
  m_log.open(m_resolved_name);  // a log that does not open stays closed, silently
}

void CFlErrorCtrl::CloseLog() { m_log.close(); }

// ---- Persistence -----------------------------------------------------------------------------------------------

void CFlErrorCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  // The version leads the stream, followed by the base's items and then the block's own. Loading
  // and saving share this order.
  fm::ctl::ExchangeVersion(px, 1, 0);
  CErrBaseCtrl::DoPropExchange(px);
  fm::ctl::PX_Bool(px, "Enable", m_enable, TRUE);
  fm::ctl::PX_Long(px, "DisplayFormat", m_display_format, kvMsgBox);
  fm::ctl::PX_Bool(px, "ShowCtrlName", m_show_ctrl_name, TRUE);
  fm::ctl::PX_Bool(px, "LogToFile", m_log_to_file, TRUE);
  fm::ctl::PX_String(px, "FileName", m_file_name, kDefaultLogName);
  if (px.is_loading()) {
    // Loaded values count as already applied. ApplyInputs would then see no change of name, so
    // opening the log is left to OnLoaded.
    m_applied_name = m_file_name;
    m_resolved_name.clear();
    m_effective_enable = m_enable;
  }
}

void CFlErrorCtrl::OnLoaded() {
  if (m_log_to_file) {
    // Closes first, in case a log is still open from an earlier load.
    CloseLog();
    OpenLog();
  }
}

void CFlErrorCtrl::OnResetState() {
  CErrBaseCtrl::OnResetState();
  SetBackColor(0x8000000F);  // the system's button face
}

// ---- The window ------------------------------------------------------------------------------------------------

void CFlErrorCtrl::set_run_time_visibility() {
  fm::ComPtr<IDispatch> extender = GetExtendedControl();
  // Not every container supplies an extender; without one the visibility is left as it is.
  if (!extender) return;
  fm::DispatchDriver(extender).put("Visible", fm::Variant(shows_window()));
}

// At design time a label or list is at least 150 wide and 25 or 50 high; the icon formats are 24 x 24.
void CFlErrorCtrl::size_for_format() {
  SIZEL size = extent();
  if (shows_window()) {
    // The limits only enlarge: a list of 200 x 40 pixels becomes 200 x 50, while one of 300 x 80
    // keeps its size. Pixels are converted because extents are held in HIMETRIC.
    size.cx = std::max(size.cx, fm::ctl::pixels_to_himetric(kMinWidth));
    size.cy = std::max(size.cy, fm::ctl::pixels_to_himetric(m_display_format == kvLabel ? kLabelHeight : kListHeight));
  } else {
    size = {fm::ctl::pixels_to_himetric(kIconSize), fm::ctl::pixels_to_himetric(kIconSize)};
  }
  // Calls the base directly, since the size is already settled and needs no pass through this
  // class's own SetExtent.
  ControlBase::SetExtent(DVASPECT_CONTENT, &size);
  if (m_display) EnableWindow(m_display, shows_window());
}

HRESULT CFlErrorCtrl::SetExtent(DWORD aspect, SIZEL* size) {
  // Overwrites the caller's size, so the container also learns that an icon format cannot be
  // resized at design time.
  if (size && !AmbientUserMode() && !shows_window())
    *size = {fm::ctl::pixels_to_himetric(kIconSize), fm::ctl::pixels_to_himetric(kIconSize)};
  return ControlBase::SetExtent(aspect, size);
}

bool CFlErrorCtrl::OnCreate() {
  // A new edit window is empty, so the next list error must not be joined to earlier text.
  m_list_lines = 0;
  RECT client{};
  GetClientRect(GetHwnd(), &client);
  DWORD style = WS_CHILD | WS_VISIBLE | ES_MULTILINE;
  DWORD ex_style = 0;
  if (m_display_format == kvList) {
    // Automatic horizontal scrolling turns word wrap off, so each list entry keeps its own line; a
    // label has no such style and wraps.
    style |= WS_VSCROLL | WS_HSCROLL | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_BORDER;
    ex_style = WS_EX_CLIENTEDGE;
  }
  m_display = CreateWindowEx(ex_style, WC_EDIT, "", style, 0, 0, client.right - client.left,
                             client.bottom - client.top, GetHwnd(), nullptr, nullptr, nullptr);
  if (m_display) {
    WNDPROC previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(m_display, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&swallow_keys)));
    // Only the first window's procedure is saved. Later edit windows share the same class
    // procedure, and the saved pointer is used for all of them.
    if (!g_edit_proc) g_edit_proc = previous;
    // The font outlives the window: a recreated one reuses it, and the destructor deletes it.
    if (!m_font) m_font = CreateFontA(14, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 2, 0x12, "Arial");
    if (m_font) SendMessage(m_display, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), 0);
    EnableWindow(m_display, shows_window());
    if (m_display_format == kvLabel) SendMessage(m_display, EM_FMTLINES, TRUE, 0);
  }
  // Registered last, once the display exists, and only at run time, so a catcher being designed
  // receives no errors.
  if (AmbientUserMode()) {
    m_registration = std::make_unique<ErrorHandlerRegistration>(static_cast<ICustomErrorHandler*>(this));
    set_run_time_visibility();
  }
  return true;
}

// The service holds the handler until the entry goes, so the entry goes with the window whatever the mode is by
// then (design mode never made one).
void CFlErrorCtrl::OnDestroy() {
  m_registration.reset();
  // The parent window takes the edit window down with it; clearing the handle makes later errors
  // and Clear skip the display.
  m_display = nullptr;
}

// At design time the icon formats paint the picture on a raised button face; at run time they show nothing.
void CFlErrorCtrl::OnDraw(HDC dc, const RECT& bounds, const RECT&) {
  if (AmbientUserMode() || shows_window()) return;
  RECT r = bounds;
  // Background, picture and edge are painted in that order, so the raised border ends up on top.
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  design_picture().draw_centred(dc, r);
  DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
}

// The edit window paints with BackColor behind ForeColor; command notices from it are ignored.
bool CFlErrorCtrl::OnWindowMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) {
  if (msg == WM_COMMAND && m_display && reinterpret_cast<HWND>(l) == m_display) {
    result = 0;
    return true;
  }
  // Colour requests from any other window are left to the default handling.
  if ((msg != kCtlColorEdit && msg != kCtlColorStatic) || !m_display || reinterpret_cast<HWND>(l) != m_display)
    return false;
  const auto dc = reinterpret_cast<HDC>(w);
  const COLORREF back = fm::ctl::TranslateColor(GetBackColor());
  // The brush is made on demand and cached. Windows does not take ownership of a brush returned
  // from these messages, so it stays the control's to delete.
  if (!m_back_brush) m_back_brush = CreateSolidBrush(back);
  SetTextColor(dc, fm::ctl::TranslateColor(GetForeColor()));
  SetBkColor(dc, back);
  result = reinterpret_cast<LRESULT>(m_back_brush);
  return true;
}

void CFlErrorCtrl::OnStockPropertyChanged(DISPID dispid) {
  if (dispid != DISPID_BACKCOLOR) return;
  // The cached brush holds the old colour. It is dropped here, and the repaint requested below
  // makes OnWindowMessage build a new one.
  if (m_back_brush) DeleteObject(m_back_brush);
  m_back_brush = nullptr;
  InvalidateControl();
  if (m_display) InvalidateRect(m_display, nullptr, TRUE);
}

}  // namespace flerror
