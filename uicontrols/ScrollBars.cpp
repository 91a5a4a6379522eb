// The scroll bars: the tables both share, the change path, Value and the stored settings.
#include "uicontrols/ScrollBars.h"

#include "uicontrols/FmUICtlsLibrary.h"

namespace fmui {

// Builds what both scroll bars share on top of one constituent bar that does the real scrolling.
// Puts go down to the constituent, and a changed position comes back as its change event to
// OnInnerEvent, which takes the position over, marks the input as arrived and raises Change. Two
// copies of the position are kept: m_current follows the constituent, while m_reported, the one
// clients read as Value, stands still during a run. Saving and loading go through the same
// constituent and must agree on their defaults. The constructor has to make the constituent before
// any member here can work.
template <class T, class C>
const fm::DispatchTable& ScrollShell<T, C>::dispatch_table() {
  using M = fm::Members<T>;
  using S = ScrollShell;
  // Each instantiation has its own statics, so the two controls get separate tables although they
  // share this code and these dispids.
  static const bool horizontal = std::is_same_v<T, HScrollBar>;
  static const fm::DispatchTable table = fmuictls_classes().dispatch_table(
      horizontal ? "HScrollBar" : "VScrollBar",
      fm::join({{
                    M::template prop<&S::get_Visible, &S::put_Visible, VT_BOOL>("Visible", 0x68030001),
                    M::template prop<&S::get_Value, &S::put_Value, VT_I2>("Value", 0x68030002),
                    M::template prop<&S::get_SmallChange, &S::put_SmallChange, VT_I2>("SmallChange", 0x68030003),
                    M::template prop<&S::get_RightToLeft, &S::put_RightToLeft, VT_BOOL>("RightToLeft", 0x68030004),
                    M::template prop<&S::get_MousePointer, &S::put_MousePointer, VT_I2>("MousePointer", 0x68030005),
                    M::template prop<&S::get_Min, &S::put_Min, VT_I2>("Min", 0x68030006),
                    M::template prop<&S::get_Max, &S::put_Max, VT_I2>("Max", 0x68030007),
                    M::template prop<&S::get_LargeChange, &S::put_LargeChange, VT_I2>("LargeChange", 0x68030008),
                    M::template prop<&S::get_Enabled, &S::put_Enabled, VT_BOOL>("Enabled", 0x68030009),
                    M::template prop<&S::get_CausesValidation, &S::put_CausesValidation, VT_BOOL>(
                        "CausesValidation", 0x6803000A),
                    M::template method<&S::Refresh, VT_VARIANT>("Refresh", 0x6003001A),
                },
                S::protocol_members()}),
      0x68030002);
  return table;
}

template <class T, class C>
const fm::EventTable& ScrollShell<T, C>::event_table() {
  // Key arguments are declared as 16-bit integers by reference.
  constexpr VARTYPE S = VT_BYREF | VT_I2;
  static const bool horizontal = std::is_same_v<T, HScrollBar>;
  // These ids must match what OnInnerEvent raises: kChange is 1, KeyDown, KeyPress and KeyUp are
  // 5, 6 and 7, and kScroll is 8.
  std::vector<fm::EventDecl> events{{"Change", kChange, {}},   {"Click", 2, {}},        {"DblClick", 3, {}},
                                    {"DropDown", 4, {}},       {"KeyDown", 5, {S, S}},  {"KeyPress", 6, {S}},
                                    {"KeyUp", 7, {S, S}},      {"Scroll", kScroll, {}}};
  for (fm::EventDecl& e : protocol_events(T::kSpec.own_events)) events.push_back(e);
  // The list above is rebuilt on each call, but only the first call's list goes into the table.
  static const fm::EventTable table =
      fmuictls_classes().event_table(horizontal ? "HScrollBar" : "VScrollBar", events);
  return table;
}

const fm::ctl::ControlClass& HScrollBar::control_class() {
  static const fm::ctl::ControlClass k = fmuictls_classes().control_class("HScrollBar");
  return k;
}
const fm::ctl::ControlClass& VScrollBar::control_class() {
  static const fm::ctl::ControlClass k = fmuictls_classes().control_class("VScrollBar");
  return k;
}

// The order matters: Resize moves the constituent through inner(), so make_constituent must have
// filled m_inner by then. The virtual call to Resize resolves to this class's version, because the
// derived part is not yet constructed.
template <class T, class C>
ScrollShell<T, C>::ScrollShell(const char* constituent, LONG width_px, LONG height_px) {
  this->InitializeProtocol();
  // The handler captures this object's address, so it may only be called while the shell is alive.
  m_inner = this->template make_constituent<C>(constituent, [this](DISPID d, DISPPARAMS* p) { OnInnerEvent(d, p); });
  this->SetInitialSize(width_px, height_px);
  Resize();
}

// The current position, and the reported one too while no run is under way.
template <class T, class C>
void ScrollShell<T, C>::take_position() {
  m_current = inner().value();
  // If a run starts at 5 and the bar moves to 9 meanwhile, m_current becomes 9 but Value still
  // answers 5; AfterRun then brings it to 9.
  if (!this->m_running) m_reported = m_current;
}

// The change path; Scroll and the keys go on as they came.
template <class T, class C>
void ScrollShell<T, C>::OnInnerEvent(DISPID dispid, DISPPARAMS* params) {
  if (dispid == fm::forms::kEventChange) {
    this->m_input_arrived = true;
    // True for VScrollBar only: the ControlIn seen earlier no longer counts after a change.
    if (T::kChangeForgetsControlIn) this->m_control_in_arrived = false;
    // Taken before SetInputValid and the event, so that outside a run a handler reading Value
    // finds the new position.
    take_position();
    this->SetInputValid(2, VARIANT_TRUE);
    // Change comes after SetInputValid here, whereas TextBox raises its Change before it.
    this->FireEvent(kChange);
    return;
  }
  DISPID own = 0;
  // The constituent's ids are not the control's own: its 2 is Scroll, while 2 in the event table
  // is Click. Events without a case here are dropped.
  switch (dispid) {
    case 2: own = kScroll; break;  // the constituent's Scroll
    case DISPID_KEYDOWN: own = 5; break;
    case DISPID_KEYPRESS: own = 6; break;
    case DISPID_KEYUP: own = 7; break;
    default: return;
  }
  std::vector<Variant> args;
  // A DISPPARAMS holds its arguments last first, so walking from the highest index restores the
  // declared order: for KeyDown with two arguments, rgvarg[1] goes in first and rgvarg[0] second.
  // Null params give an empty list, and the decrement inside the test keeps the unsigned index
  // from wrapping within the body.
  for (UINT i = params ? params->cArgs : 0; i-- > 0;) args.push_back(Variant::copy_of(params->rgvarg[i]));
  this->fire_event(own, args.data(), args.size(), nullptr);
}

// A changed position takes the change path inside the constituent's put; a refused one changes nothing.
template <class T, class C>
HRESULT ScrollShell<T, C>::put_Value(SHORT v) {
  const HRESULT hr = inner().put_Value(v);
  if (FAILED(hr)) return hr;
  // OnInnerEvent may have done this already during the put; doing it again is harmless, since
  // m_reported still holds while a run is under way.
  take_position();
  this->PropertyChanged("Value");
  return S_OK;
}

template <class T, class C>
HRESULT ScrollShell<T, C>::put_MousePointer(SHORT v) {
  // Checked before anything is stored, so a refused value leaves the old pointer in place and
  // sends no notification.
  if (!fm::forms::valid_mouse_pointer(v)) return this->ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  inner().looks().mouse_pointer = v;
  this->PropertyChanged("MousePointer");
  return S_OK;
}

template <class T, class C>
HRESULT ScrollShell<T, C>::put_Enabled(VARIANT_BOOL v) {
  // Both levels are set because get_Enabled answers from the constituent, while the control keeps
  // an enabled state of its own.
  inner().SetEnabled(v != 0);
  this->SetEnabled(v != 0);
  this->PropertyChanged("Enabled");
  return S_OK;
}

template <class T, class C>
HRESULT ScrollShell<T, C>::Refresh(VARIANT* out) {
  ++inner().looks().refreshes;
  inner().InvalidateControl();
  // The method has no result to give, so the caller gets an empty variant. VariantInit does not
  // free earlier contents, and out must not be null.
  VariantInit(out);
  return S_OK;
}

// The member pointer picks which flag of the looks is set, which lets Visible, RightToLeft and
// CausesValidation share this code. Any nonzero value counts as true, and the notification goes
// out even if the flag did not change.
template <class T, class C>
HRESULT ScrollShell<T, C>::set_flag(bool Looks::*f, VARIANT_BOOL v, const char* name) {
  inner().looks().*f = v != 0;
  this->PropertyChanged(name);
  return S_OK;
}

// Takes the constituent's own put as a member pointer, so the constituent decides what it accepts.
// Its failure code goes back unchanged, and then neither the position nor the notification is
// touched.
template <class T, class C>
HRESULT ScrollShell<T, C>::forward(HRESULT (fm::forms::ScrollBar::*put)(SHORT), SHORT v, const char* name) {
  const HRESULT hr = (inner().*put)(v);
  if (FAILED(hr)) return hr;
  take_position();  // a new range may have moved the position
  this->PropertyChanged(name);
  return S_OK;
}

// Written with their defaults, so a value equal to its default is left out; MousePointer and the designer tag
// always.
template <class T, class C>
void ScrollShell<T, C>::WriteProperties(fm::forms::UserPropertyBag& bag) {
  C& c = inner();
  const Looks& l = c.looks();
  auto i2 = [](SHORT v) { return Variant(static_cast<std::int16_t>(v)); };
  // These defaults must equal those in ReadProperties: a LargeChange of 1 is left out of the bag
  // and comes back only because the load also assumes 1.
  const Variant yes(true), no(false), one = i2(1), zero = i2(0), top = i2(32767);
  bag.WriteProperty("CausesValidation", Variant(l.causes_validation), &yes);
  bag.WriteProperty("Enabled", Variant(c.GetEnabled()), &yes);
  bag.WriteProperty("LargeChange", i2(c.large_change()), &one);
  bag.WriteProperty("Max", i2(c.max()), &top);
  bag.WriteProperty("Min", i2(c.min()), &zero);
  bag.WriteProperty("MousePointer", i2(l.mouse_pointer));
  bag.WriteProperty("RightToLeft", Variant(l.right_to_left), &no);
  bag.WriteProperty("SmallChange", i2(c.small_change()), &one);
  // Stores the constituent's live position, not m_reported, so a save in the middle of a run keeps
  // where the bar really stands.
  bag.WriteProperty("Value", i2(c.value()), &zero);
  bag.WriteProperty("Visible", Variant(l.visible), &yes);
  this->WriteDesignerTag(bag);
}

template <class T, class C>
void ScrollShell<T, C>::ReadProperties(fm::forms::UserPropertyBag& bag) {
  C& c = inner();
  Looks& l = c.looks();
  auto i2 = [](SHORT v) { return Variant(static_cast<std::int16_t>(v)); };
  const Variant yes(true), no(false), one = i2(1), zero = i2(0), top = i2(32767);
  // False when the bag cannot deliver the key or the value does not convert to the wanted type;
  // the setting then keeps what it had. A missing key yields the default.
  auto read = [&](const char* key, const Variant& d, VARTYPE vt, Variant& v) {
    return SUCCEEDED(bag.ReadProperty(key, &v, &d)) && v.change_type(vt) == S_OK;
  };
  Variant v;
  if (read("CausesValidation", yes, VT_BOOL, v)) l.causes_validation = v.boolVal != 0;
  if (read("Enabled", yes, VT_BOOL, v)) {
    c.SetEnabled(v.boolVal != 0);
    this->SetEnabled(c.GetEnabled());
  }
  if (read("LargeChange", one, VT_I2, v)) c.put_LargeChange(v.iVal);
  // The range is loaded before Value, so that the stored position meets the stored limits and not
  // those of a new bar.
  if (read("Max", top, VT_I2, v)) c.put_Max(v.iVal);
  if (read("Min", zero, VT_I2, v)) c.put_Min(v.iVal);
  if (read("MousePointer", zero, VT_I2, v) && fm::forms::valid_mouse_pointer(v.iVal)) l.mouse_pointer = v.iVal;
  if (read("RightToLeft", no, VT_BOOL, v)) l.right_to_left = v.boolVal != 0;
  if (read("SmallChange", one, VT_I2, v)) c.put_SmallChange(v.iVal);
  if (read("Value", zero, VT_I2, v)) c.put_Value(v.iVal);  // a changed position takes the change path
  // Set directly and not through take_position, so Value reports the loaded position even if a run
  // is under way.
  m_current = m_reported = c.value();
  l.visible = true;  // shown whatever the stored "Visible" held
  this->ReadDesignerTag(bag);
}

// The member templates are defined in this source file, so these instantiations supply the code
// other sources link against. A further control built on the shell needs its own line here.
template class ScrollShell<HScrollBar, fm::forms::HScrollBar>;
template class ScrollShell<VScrollBar, fm::forms::VScrollBar>;

}  // namespace fmui
