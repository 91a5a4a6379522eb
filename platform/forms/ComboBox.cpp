// The plain combo box: member and event tables first, then the members, then what the user does.
#include "platform/forms/ComboBox.h"

#include "platform/com/ClassRegistry.h"
#include "platform/forms/UserControl.h"

namespace fm::forms {

namespace {

// Implements the combo box by keeping two pieces of state in step, the list's selected index and
// the edit text. A choice from the list goes through select_item, which copies the item into the
// edit field and raises Click. A changed text goes through edit_changed, which drops a selection
// that no longer matches and raises Change. Neither path calls the other, so one action does not
// raise both events. In the drop-down list style the edit field stays empty and the text is read
// from the selected item.
constexpr GUID LIBID_FormsCombo = guid("{A3C1E6D2-5B7F-4E2A-9C41-6F0B2D8E7A13}");
const TypeLibDesc& combo_library();

constexpr DWORD kVisibleMisc = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT |
                               OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;

HRESULT text_out(const std::string& text, BSTR* out) {
  *out = alloc_bstr_utf8(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

VARIANT_BOOL vbool(BOOL b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

namespace {
// Unnumbered entries count on from the one before, so SelLength is 9, SelText 10 and Locked 11.
// Inserting an entry among them would renumber members that clients may have bound by number.
enum ComboDispid : DISPID { kSelStart = 8, kSelLength, kSelText, kLocked, kIntegralHeight = 13 };
}  // namespace

const DispatchTable& ComboBox::dispatch_table() {
  using M = Members<ComboBox>;
  using S = ctl::Stock<ComboBox>;
  // Style and IntegralHeight have getters only, so automation cannot change them; the list's
  // shared members are joined on at the end.
  static const DispatchTable table(guid("{B4D2F7E3-6C80-4F3B-AD52-7019E3F98B24}"), "IComboBox", join({{
      M::prop<&ComboBox::get_Text, &ComboBox::put_Text, VT_BSTR>("Text", DISPID_TEXT),
      M::get<&ComboBox::get_Style, VT_I2>("Style", kListStyle),
      M::prop<&ComboBox::get_SelStart, &ComboBox::put_SelStart, VT_I4>("SelStart", kSelStart),
      M::prop<&ComboBox::get_SelLength, &ComboBox::put_SelLength, VT_I4>("SelLength", kSelLength),
      M::prop<&ComboBox::get_SelText, &ComboBox::put_SelText, VT_BSTR>("SelText", kSelText),
      M::prop<&ComboBox::get_Locked, &ComboBox::put_Locked, VT_BOOL>("Locked", kLocked),
      M::get<&ComboBox::get_IntegralHeight, VT_BOOL>("IntegralHeight", kIntegralHeight),
      S::BackColor(), S::ForeColor(), S::Enabled(), S::Font(), S::hWnd(),
  }, list_members()}), DISPID_TEXT);
  return table;
}

const EventTable& ComboBox::event_table() {
  std::vector<EventDecl> events{{"Change", kEventChange, {}},         {"Click", DISPID_CLICK, {}},
                                {"DblClick", DISPID_DBLCLICK, {}},    {"DropDown", kEventDropDown, {}},
                                {"GotFocus", kEventGotFocus, {}},     {"LostFocus", kEventLostFocus, {}},
                                {"Scroll", kEventScroll, {}}};
  for (EventDecl& e : key_and_mouse_events())
    if (e.dispid == DISPID_KEYDOWN || e.dispid == DISPID_KEYPRESS || e.dispid == DISPID_KEYUP) events.push_back(e);
  static const EventTable table(guid("{C5E308F4-7D91-4A4C-BE63-812AF40A9C35}"), "ComboBoxEvents", events);
  return table;
}

const ctl::ControlClass& ComboBox::control_class() {
  static const CoclassDesc coclass{guid("{D6F41905-8EA2-4B5D-8F74-923B051BAD46}"), "ComboBox", &dispatch_table(),
                                   &event_table(), &combo_library};
  static const ctl::ControlClass k{&coclass, "ComboBox", kVisibleMisc, 0, {}};
  return k;
}

// A style outside 0..2 becomes the drop-down combo. The size is set first because fit_height
// starts from the current extent.
ComboBox::ComboBox(SHORT style) : m_style(style >= 0 && style <= 2 ? style : SHORT{kDropDownCombo}) {
  SetInitialSize(81, 21);  // 1215 x 315 twips
  fit_height();
}

void ComboBox::DoPropExchange(ctl::PropExchange& px) {
  Control::DoPropExchange(px);
  // The style is a design setting: stored settings may give it; a reset and nothing later change it.
  SHORT style = m_style;
  PX_Short(px, "Style", style, kDropDownCombo);
  if (px.is_loading() && !px.is_reset() && style >= 0 && style <= 2) m_style = style;
  // The exchange works on a copy, so saving leaves the edit field and its selection untouched.
  std::string text = m_edit.text();
  PX_String(px, "Text", text, "");
  PX_Bool(px, "Locked", m_locked, FALSE);
  PX_Bool(px, "IntegralHeight", m_integral_height, TRUE);
  m_list.exchange(px);
  if (px.is_loading()) {
    // Set directly, so loading raises no Change. A drop-down list discards any stored text, since
    // its text comes from the list.
    m_edit.set(has_edit() ? std::move(text) : std::string());
    m_edit.select(0, 0);
  }
}

ComPtr<IDispatch> ComboBox::shown_font() const {
  if (GetFont()) return ComPtr<IDispatch>(GetFont());
  return AmbientFont();
}

HRESULT ComboBox::SetExtent(DWORD aspect, SIZEL* size) {
  if (!size) return E_POINTER;
  // The height is replaced in a copy, so the caller's size is not altered. For the drop-down
  // styles only the requested width counts; the simple combo passes both through.
  SIZEL fitted = *size;
  if (m_style != kSimpleCombo) fitted.cy = twips_to_himetric(drop_down_height(shown_font().get()));
  return ControlBase::SetExtent(aspect, &fitted);
}

// Submits the current extent again so that SetExtent can correct its height.
void ComboBox::fit_height() {
  SIZEL size = extent();
  SetExtent(DVASPECT_CONTENT, &size);
}

std::string ComboBox::text() const {
  if (has_edit()) return m_edit.text();
  return m_list.index() >= 0 ? m_list.text(m_list.index()) : std::string();
}

// An index of -1 selects nothing and empties the edit field. When the index did not move, the edit
// text is left as it is.
void ComboBox::select_item(SHORT i) {
  bool moved = false;
  m_list.select(i, &moved);
  if (!moved) return;
  if (has_edit()) {
    // The text is set without edit_changed, which would raise Change, and before Click, so that
    // the handler reads the new item's text.
    m_edit.set(i >= 0 ? m_list.text(i) : std::string());
    m_edit.select_all();
  }
  InvalidateControl();
  FireEvent(DISPID_CLICK);
}

void ComboBox::edit_changed() {
  const SHORT i = m_list.index();
  // The comparison is exact: with "Apple" selected, typing "Apples" or "apple" sets the index to
  // -1. It happens before Change so that the handler sees the matching ListIndex. Text that equals
  // some other item does not select it.
  if (i >= 0 && m_list.text(i) != m_edit.text()) m_list.select(-1);
  SetModifiedFlag();
  InvalidateControl();
  FireEvent(kEventChange);
}

void ComboBox::replace_selection(const std::string& text) {
  if (m_edit.replace_selection(text)) edit_changed();
}

// ---- Members ---------------------------------------------------------------------------------------------------

HRESULT ComboBox::get_Text(BSTR* out) { return text_out(text(), out); }
// Locked is not consulted, as it restrains the user and not code. A drop-down list accepts the put
// and ignores it.
HRESULT ComboBox::put_Text(BSTR value) {
  if (!has_edit()) return S_OK;
  if (m_edit.set(bstr_to_utf8(value))) edit_changed();
  return S_OK;
}
HRESULT ComboBox::get_Style(SHORT* out) { *out = m_style; return S_OK; }
HRESULT ComboBox::get_SelStart(LONG* out) { *out = m_edit.sel_start(); return S_OK; }
HRESULT ComboBox::put_SelStart(LONG value) {
  if (value < 0) return invalid_value();
  // The selection collapses to a caret, so a caller that wants a range must put SelStart first and
  // SelLength after it.
  m_edit.select(value, 0);
  return S_OK;
}
HRESULT ComboBox::get_SelLength(LONG* out) { *out = m_edit.sel_length(); return S_OK; }
HRESULT ComboBox::put_SelLength(LONG value) {
  if (value < 0) return invalid_value();
  m_edit.select(m_edit.sel_start(), value);
  return S_OK;
}
HRESULT ComboBox::get_SelText(BSTR* out) { return text_out(m_edit.sel_text(), out); }
HRESULT ComboBox::put_SelText(BSTR value) {
  if (has_edit()) replace_selection(bstr_to_utf8(value));
  return S_OK;
}
HRESULT ComboBox::get_Locked(VARIANT_BOOL* out) { *out = vbool(m_locked); return S_OK; }
HRESULT ComboBox::put_Locked(VARIANT_BOOL value) {
  // Any nonzero value is stored as 1; vbool turns it back into VARIANT_TRUE, which is -1, when
  // read.
  m_locked = value != 0;
  SetModifiedFlag();
  return S_OK;
}
HRESULT ComboBox::get_IntegralHeight(VARIANT_BOOL* out) { *out = vbool(m_integral_height); return S_OK; }

// ---- The user --------------------------------------------------------------------------------------------------

void ComboBox::drop_down() {
  if (input_allowed() && m_style != kSimpleCombo) FireEvent(kEventDropDown);
}

void ComboBox::key_stroke(const Keystroke& k) {
  // Taken before the key acts, for the comparison at the end.
  const LONG start = sel_start(), length = sel_length();
  // While the list is open, Esc and Return just close it and never reach run_keystroke.
  if (m_list_window && (k.key_code == kKeyEscape || k.key_code == kKeyReturn)) {
    close_list();
    return;
  }
  run_keystroke(
      *this, k,
      [this, &k](SHORT code) {
        // Tested before the lock, so a locked box can still show its list, and before move_by_key,
        // so that Alt+Down opens the list and does not move the selection.
        if (code == kKeyF4 || (code == kKeyDown && (k.shift & kAltMask))) {
          if (m_list_window) close_list();
          else open_list();
          return;
        }
        // A key that move_by_key handles does not go on to the edit field.
        if (m_locked || move_by_key(code)) return;
        if (has_edit()) apply_edit_key(*this, code, k.shift);
      },
      [this](SHORT ascii) {
        if (m_locked) return;
        if (has_edit()) apply_typed_character(*this, ascii, false, 0);
        else select_by_character(ascii);
      });
  // A caret or selection move changes no text and so does not pass through edit_changed; it needs
  // its own repaint.
  if (start != sel_start() || length != sel_length()) InvalidateControl();
}

void ComboBox::type(std::string_view keys) {
  for (const Keystroke& k : keystrokes_of(keys)) key_stroke(k);
}

namespace {
// Defined after the class because it reads the coclass, which itself stores just this function's
// address.
const TypeLibDesc& combo_library() {
  static const TypeLibDesc lib{LIBID_FormsCombo, 1, 0, "FormsCombo", {ComboBox::control_class().coclass}};
  return lib;
}
}  // namespace

}  // namespace fm::forms
