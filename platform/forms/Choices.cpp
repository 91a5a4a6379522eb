// The option button and the scroll bars: member and event tables first, then each control's handlers.
#include "platform/forms/Choices.h"

#include <algorithm>

#include "platform/com/ClassRegistry.h"
#include "platform/ole/Container.h"

namespace fm::forms {

namespace {

// Gives the option button and the scroll bars their automation tables, class descriptions, stored
// settings and behaviour. User actions check input_allowed and then share the paths that property
// puts use: an option button goes through put_Value, a scroll bar through move_to. Both store the
// new state before they raise an event, so a handler reads the new value and a repeated put of it
// returns early. Selecting an option button also clears the others in its group before Click.
// Loading writes the fields directly and raises nothing here.
constexpr GUID LIBID_FormsChoices = guid("{4B0E53C1-8F0A-4C77-9E0B-53A2B8C1D6F4}");
// Declared early because the class descriptions take its address, and defined last because it
// reads those descriptions. Passing the function and not its result keeps the static initialisers
// from entering each other.
const TypeLibDesc& choices_library();

constexpr DWORD kVisibleMisc = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT |
                               OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;

constexpr DISPID kScroll = 2;  // Change is 1 (kEventChange)

HRESULT invalid_value(ctl::ControlBase& c) { return c.ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value"); }

}  // namespace

// ---- OptionButton ----------------------------------------------------------------------------------------------

const DispatchTable& OptionButton::dispatch_table() {
  using M = Members<OptionButton>;
  using S = ctl::Stock<OptionButton>;
  static const DispatchTable table(guid("{0E1F6D2A-3B4C-4D5E-8F60-718293A4B5C6}"), "IOptionButton", {
      M::prop<&OptionButton::get_Value, &OptionButton::put_Value, VT_BOOL>("Value", 1),
      M::prop<&OptionButton::get_Caption, &OptionButton::put_Caption, VT_BSTR>("Caption", DISPID_CAPTION),
      S::BackColor(), S::ForeColor(), S::Enabled(), S::Font(), S::hWnd(),
  }, 1);
  return table;
}
const EventTable& OptionButton::event_table() {
  std::vector<EventDecl> events{{"Click", DISPID_CLICK, {}}, {"DblClick", DISPID_DBLCLICK, {}}};
  for (EventDecl& e : key_and_mouse_events()) events.push_back(e);
  static const EventTable table(guid("{1F2A7E3B-4C5D-4E6F-9071-8293A4B5C6D7}"), "OptionButtonEvents", events);
  return table;
}
const ctl::ControlClass& OptionButton::control_class() {
  static const CoclassDesc coclass{guid("{2A3B8F4C-5D6E-4F70-8182-93A4B5C6D7E8}"), "OptionButton", &dispatch_table(),
                                   &event_table(), &choices_library};
  static const ctl::ControlClass k{&coclass, "OptionButton", kVisibleMisc, 0, {}};
  return k;
}
void OptionButton::DoPropExchange(ctl::PropExchange& px) {
  Control::DoPropExchange(px);
  PX_String(px, "Caption", m_caption, "");
  // PX_Bool works on a BOOL while the field is a bool, so the value passes through a local.
  // Assigning the field directly leaves the rest of the group alone and raises no Click.
  BOOL value = m_value;
  PX_Bool(px, "Value", value, FALSE);
  m_value = value != FALSE;
}
HRESULT OptionButton::get_Value(VARIANT_BOOL* out) { *out = m_value ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
// Any nonzero value selects. Putting False on the selected button leaves its group with none
// selected, and raises no Click.
HRESULT OptionButton::put_Value(VARIANT_BOOL value) {
  const bool selected = value != 0;
  if (selected == m_value) return S_OK;
  m_value = selected;
  SetModifiedFlag();
  InvalidateControl();
  if (selected) {
    // The group is cleared before Click so that the handler finds this button as the selected one.
    clear_group();
    FireEvent(DISPID_CLICK);
  }
  return S_OK;
}

namespace {
// COM promises the same IUnknown pointer for an object whichever interface is asked, so two
// results can be compared to tell whether they are one object. Null gives null.
ComPtr<IUnknown> identity(IUnknown* p) {
  ComPtr<IUnknown> id;
  if (p) p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(id.put()));
  return id;
}
// What holds a placed control: the form, or the frame or picture box it sits in (none in a bare container).
ComPtr<IUnknown> holder_of(ole::Extender* ext) {
  IDispatch* holder = nullptr;
  if (!ext || FAILED(ext->get_Container(&holder))) return nullptr;
  ComPtr<IUnknown> id = identity(holder);
  // identity took its own reference, so the one from get_Container is released here.
  holder->Release();
  return id;
}
}  // namespace

// Finds this button's site in the container, then clears each selected option button that has the
// same holder. A container of another kind, or one with no site for this control, ends the search
// with nothing changed.
void OptionButton::clear_group() {
  // A constituent of a user control has no site of its own here: it is alone.
  IOleClientSite* site = client_site();
  ComPtr<IOleContainer> holder;
  if (!site || FAILED(site->GetContainer(holder.put()))) return;
  auto* container = dynamic_cast<ole::Container*>(holder.get());
  ole::Site* mine = container ? container->site_of(unknown()) : nullptr;
  if (!mine) return;
  // Controls without a holder give null here and compare equal, so they form one group together.
  const ComPtr<IUnknown> group = holder_of(mine->extender());
  // The copy holds a reference to each site, so the loop does not depend on the container's own
  // list staying the same during the calls below.
  const std::vector<ComPtr<ole::Site>> sites = container->sites();
  for (const ComPtr<ole::Site>& other_site : sites) {
    auto* other = dynamic_cast<OptionButton*>(other_site->control());
    // The cheap tests come first, so the holder is looked up just for other option buttons that
    // are selected.
    if (!other || other == this || !other->m_value || holder_of(other_site->extender()) != group) continue;
    other->m_value = false;
    other->SetModifiedFlag();
    other->InvalidateControl();
  }
}
// The enabled check sits here and not in put_Value, so code can still select a disabled button.
void OptionButton::click() {
  if (input_allowed()) put_Value(VARIANT_TRUE);
}
void OptionButton::dbl_click() {
  if (input_allowed()) FireEvent(DISPID_DBLCLICK);
}

// ---- Scroll bars -----------------------------------------------------------------------------------------------

const DispatchTable& ScrollBar::dispatch_table() {
  using M = Members<ScrollBar>;
  using S = ctl::Stock<ScrollBar>;
  static const DispatchTable table(guid("{3B4C9A5D-6E7F-4081-9293-A4B5C6D7E8F9}"), "IScrollBar", {
      M::prop<&ScrollBar::get_Value, &ScrollBar::put_Value, VT_I2>("Value", 1),
      M::prop<&ScrollBar::get_Min, &ScrollBar::put_Min, VT_I2>("Min", 2),
      M::prop<&ScrollBar::get_Max, &ScrollBar::put_Max, VT_I2>("Max", 3),
      M::prop<&ScrollBar::get_SmallChange, &ScrollBar::put_SmallChange, VT_I2>("SmallChange", 4),
      M::prop<&ScrollBar::get_LargeChange, &ScrollBar::put_LargeChange, VT_I2>("LargeChange", 5),
      S::Enabled(), S::hWnd(),
  }, 1);
  return table;
}
const EventTable& ScrollBar::event_table() {
  std::vector<EventDecl> events{{"Change", kEventChange, {}}, {"Scroll", kScroll, {}}};
  // Of the shared events only the three key events are taken; a scroll bar declares no mouse
  // events.
  for (EventDecl& e : key_and_mouse_events())
    if (e.dispid == DISPID_KEYDOWN || e.dispid == DISPID_KEYPRESS || e.dispid == DISPID_KEYUP) events.push_back(e);
  static const EventTable table(guid("{4C5DAB6E-7F80-4192-A3A4-B5C6D7E8F90A}"), "ScrollBarEvents", events);
  return table;
}
// Code that asks the base class gets the horizontal bar's description; klass() on an object gives
// the one for its own direction.
const ctl::ControlClass& ScrollBar::control_class() { return HScrollBar::control_class(); }
const ctl::ControlClass& HScrollBar::control_class() {
  static const CoclassDesc coclass{guid("{5D6EBC7F-8091-42A3-B4B5-C6D7E8F90A1B}"), "HScrollBar", &dispatch_table(),
                                   &event_table(), &choices_library};
  static const ctl::ControlClass k{&coclass, "HScrollBar", kVisibleMisc, 0, {}};
  return k;
}
const ctl::ControlClass& VScrollBar::control_class() {
  static const CoclassDesc coclass{guid("{6E7FCD80-91A2-43B4-C5C6-D7E8F90A1B2C}"), "VScrollBar", &dispatch_table(),
                                   &event_table(), &choices_library};
  static const ctl::ControlClass k{&coclass, "VScrollBar", kVisibleMisc, 0, {}};
  return k;
}
void ScrollBar::DoPropExchange(ctl::PropExchange& px) {
  Control::DoPropExchange(px);
  PX_Short(px, "Min", m_min, 0);
  PX_Short(px, "Max", m_max, 32767);
  PX_Short(px, "SmallChange", m_small, 1);
  PX_Short(px, "LargeChange", m_large, 1);
  PX_Short(px, "Value", m_value, 0);
  // This must follow the reading of Min and Max. With Min 10 and Max 20, a stored 25 becomes 10,
  // not the nearer end 20, and no Change is raised.
  if (!in_range(m_value)) m_value = m_min;  // a stored position outside the range loads at Min
}
// Both ends count as inside, in either order: with Min 100 and Max 0, 50 is in range.
bool ScrollBar::in_range(LONG v) const { return v >= std::min(m_min, m_max) && v <= std::max(m_min, m_max); }
// The position is a LONG so that a sum past the 16-bit range arrives whole and is clamped, not
// wrapped. Both ends are SHORT, so the cast after the clamp loses nothing.
void ScrollBar::move_to(LONG position) {
  const LONG clamped = std::clamp<LONG>(position, std::min(m_min, m_max), std::max(m_min, m_max));
  if (clamped == m_value) return;
  m_value = static_cast<SHORT>(clamped);
  SetModifiedFlag();
  InvalidateControl();
  FireEvent(kEventChange);
}
// The argument refers to m_min or m_max and must be written first, because move_to clamps against
// those fields. With Value 80, lowering Max from 100 to 50 moves the position to 50 with one
// Change. With 0..100 and Value 30, putting Min 200 makes the range 100..200 and the position 100.
HRESULT ScrollBar::set_end(SHORT& end, SHORT value) {
  end = value;
  SetModifiedFlag();
  move_to(m_value);
  return S_OK;
}
HRESULT ScrollBar::set_step(SHORT& step, SHORT value) {
  // Zero is accepted and makes the matching arrow or track click do nothing.
  if (value < 0) return invalid_value(*this);
  step = value;
  SetModifiedFlag();
  return S_OK;
}
HRESULT ScrollBar::get_Value(SHORT* out) { *out = m_value; return S_OK; }
HRESULT ScrollBar::put_Value(SHORT value) {
  // Checked here because move_to would quietly clamp: with a range of 0..10, putting 11 fails and
  // leaves the position as it was.
  if (!in_range(value)) return invalid_value(*this);
  move_to(value);
  return S_OK;
}
HRESULT ScrollBar::get_Min(SHORT* out) { *out = m_min; return S_OK; }
HRESULT ScrollBar::put_Min(SHORT value) { return set_end(m_min, value); }
HRESULT ScrollBar::get_Max(SHORT* out) { *out = m_max; return S_OK; }
HRESULT ScrollBar::put_Max(SHORT value) { return set_end(m_max, value); }
HRESULT ScrollBar::get_SmallChange(SHORT* out) { *out = m_small; return S_OK; }
HRESULT ScrollBar::put_SmallChange(SHORT value) { return set_step(m_small, value); }
HRESULT ScrollBar::get_LargeChange(SHORT* out) { *out = m_large; return S_OK; }
HRESULT ScrollBar::put_LargeChange(SHORT value) { return set_step(m_large, value); }
void ScrollBar::step_by(int direction, SHORT step) {
  if (!input_allowed()) return;
  // The sign flips when Min is above Max. With Min 100, Max 0, Value 50 and a step of 5, direction
  // +1 gives 50 + 1 * -1 * 5 = 45, which is nearer Max.
  const int towards_max = m_max >= m_min ? 1 : -1;
  move_to(m_value + direction * towards_max * step);
}
void ScrollBar::click_arrow(int direction) { step_by(direction, m_small); }
void ScrollBar::click_track(int direction) { step_by(direction, m_large); }
void ScrollBar::drag_thumb(const std::vector<SHORT>& positions) {
  if (!input_allowed() || positions.empty()) return;
  const SHORT start = m_value;
  for (SHORT p : positions) {
    // Written directly, not through move_to, so that a Scroll handler reads the current position
    // without a Change at each step.
    m_value = static_cast<SHORT>(std::clamp<LONG>(p, std::min(m_min, m_max), std::max(m_min, m_max)));
    FireEvent(kScroll);
  }
  // The release reports the position once, as a change from where the drag began.
  const SHORT end = m_value;
  // Putting the start back lets move_to compare the whole drag. From 10 through 20 to 30 gives two
  // Scrolls and one Change; from 10 through 20 back to 10 gives two Scrolls and no Change.
  m_value = start;
  move_to(end);
}

namespace {
const TypeLibDesc& choices_library() {
  static const TypeLibDesc lib{LIBID_FormsChoices, 1, 0, "FormsChoices",
                               {OptionButton::control_class().coclass, HScrollBar::control_class().coclass,
                                VScrollBar::control_class().coclass}};
  return lib;
}
}  // namespace

}  // namespace fm::forms
