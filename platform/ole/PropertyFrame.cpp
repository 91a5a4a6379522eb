// The property frame and the page framework, headless: the frame is one responder dialog, the pages hold their
// values as the user would see them and exchange them with the objects by property name.
#include "platform/ole/PropertyFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "platform/com/ClassRegistry.h"
#include "platform/com/Convert.h"
#include "platform/com/Dispatch.h"
#include "platform/forms/FileDialog.h"
#include "platform/ole/Modal.h"
#include "platform/win/MessageBox.h"

namespace fm::ole {

namespace {
// The map lives inside the function, so it is built on first use and a registration made during
// static initialisation finds it ready.
std::unordered_map<GUID, PageFactory>& page_classes() {
  static std::unordered_map<GUID, PageFactory> map;
  return map;
}
// The innermost frame now running, null when there is none; OleCreatePropertyFrame sets it and
// puts the outer one back when it ends.
PropertyFrame* g_current = nullptr;



// Uses the C locale, as the parsing in value_of does, so a number that spin writes into an edit is
// read back the same way whatever the user's locale.
std::string format_number(double x) {
  return utf16_to_utf8(format_r8(x, NumberLocale::c_locale()));
}

// The time picker's text of a second of the day, and back: "h:m:s" with one or two digits a field, in range.
constexpr long kDaySeconds = 86400;
// Expects 0 to 86399. 3725 gives hour 1, minute 62 % 60 = 2 and second 5, so "01:02:05".
std::string clock_text(long seconds) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return buf;
}
// "7:5:09" gives 7 * 3600 + 5 * 60 + 9 = 25509. "24:00:00" fails the range test, "7:5" lacks the
// second colon, and a third digit in a field is left over and refused.
std::optional<long> clock_seconds(std::string_view text) {
  long fields[3] = {};
  std::size_t at = 0;
  for (int f = 0; f < 3; ++f) {
    if (f > 0 && (at >= text.size() || text[at++] != ':')) return std::nullopt;
    std::size_t digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 2; ++at, ++digits)
      fields[f] = fields[f] * 10 + (text[at] - '0');
    if (digits == 0) return std::nullopt;
  }
  if (at != text.size() || fields[0] > 23 || fields[1] > 59 || fields[2] > 59) return std::nullopt;
  return fields[0] * 3600 + fields[1] * 60 + fields[2];
}

// The site handed to the pages. A status change needs no reaction, since PropertyFrame::apply asks
// the pages itself whether they are dirty; the locale is the one given to OleCreatePropertyFrame.
class FrameSite final : public ComObject<IPropertyPageSite> {
 public:
  explicit FrameSite(LCID lcid) : m_lcid(lcid) {}
  HRESULT OnStatusChange(DWORD) override { return S_OK; }
  HRESULT GetLocaleID(LCID* out) override {
    if (!out) return E_POINTER;
    *out = m_lcid;
    return S_OK;
  }

 private:
  LCID m_lcid;
};
}  // namespace

void register_page_class(const CLSID& clsid, PageFactory factory) { page_classes()[clsid] = std::move(factory); }
void unregister_page_class(const CLSID& clsid) { page_classes().erase(clsid); }
void reset_page_classes() { page_classes().clear(); }
// Looks among the registered factories first, so one of them hides a COM class of the same id.
// Answers null when neither source yields a page, which the caller has to test.
ComPtr<IPropertyPage> create_page(const CLSID& clsid) {
  auto it = page_classes().find(clsid);
  if (it != page_classes().end()) return it->second();
  // Else a registered page class of a deliverable.
  ComPtr<IPropertyPage> page;
  CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, page.put_void());
  return page;
}

// ---- Template builders ---------------------------------------------------------------------------------------

PageControl static_text(int id, std::string label) {
  PageControl c;
  c.id = id;
  c.kind = PageControlKind::Static;
  c.label = std::move(label);
  return c;
}
// A max_length of 0 sets no limit; otherwise value_of compares it with the text when the page is
// applied, not while it is typed.
PageControl edit(int id, std::string label, std::string property, std::size_t max_length) {
  PageControl c = static_text(id, std::move(label));
  c.kind = PageControlKind::Edit;
  c.property = std::move(property);
  c.max_length = max_length;
  c.vt = VT_BSTR;
  return c;
}
namespace {
template <class N>
PageControl ranged_edit(PageControlKind kind, int id, std::string label, std::string property,
                        const std::optional<std::pair<N, N>>& range, VARTYPE vt) {
  PageControl c = static_text(id, std::move(label));
  c.kind = kind;
  c.property = std::move(property);
  c.vt = vt;
  if (range) {
    c.ranged = true;
    c.min = range->first;
    c.max = range->second;
  }
  return c;
}
}  // namespace
PageControl integer_edit(int id, std::string label, std::string property, std::optional<std::pair<LONG, LONG>> range,
                         VARTYPE vt) {
  return ranged_edit(PageControlKind::IntegerEdit, id, std::move(label), std::move(property), range, vt);
}
PageControl number_edit(int id, std::string label, std::string property, std::optional<std::pair<double, double>> range,
                        VARTYPE vt) {
  return ranged_edit(PageControlKind::NumberEdit, id, std::move(label), std::move(property), range, vt);
}
PageControl multi_line_edit(int id, std::string label, std::string property, std::size_t max_length) {
  PageControl c = edit(id, std::move(label), std::move(property), max_length);
  c.kind = PageControlKind::MultiLineEdit;
  return c;
}
// With values given, the chosen position is translated: values {0, 2, 5} and position 1 write 2.
// With values empty, the position itself is the property's value. The two lists run in parallel,
// so they need the same order and length.
PageControl drop_down(int id, std::string label, std::string property, std::vector<std::string> items,
                      std::vector<LONG> values) {
  PageControl c = static_text(id, std::move(label));
  c.kind = PageControlKind::DropDown;
  c.property = std::move(property);
  c.items = std::move(items);
  c.values = std::move(values);
  c.vt = VT_I4;
  return c;
}
namespace {
PageControl bound_control(PageControlKind kind, int id, std::string label, std::string property, VARTYPE vt) {
  PageControl c = static_text(id, std::move(label));
  c.kind = kind;
  c.property = std::move(property);
  c.vt = vt;
  return c;
}
}  // namespace
PageControl check_box(int id, std::string label, std::string property) {
  return bound_control(PageControlKind::CheckBox, id, std::move(label), std::move(property), VT_BOOL);
}
// Item i stands for bit i of one VT_I4 property; check_bit takes positions up to 31.
PageControl check_group(int id, std::string property, std::vector<std::string> bit_labels) {
  PageControl c = static_text(id, {});
  c.kind = PageControlKind::CheckGroup;
  c.property = std::move(property);
  c.items = std::move(bit_labels);
  c.vt = VT_I4;
  return c;
}
PageControl radio_group(int id, std::string property, std::vector<std::string> options, std::vector<LONG> values) {
  PageControl c = static_text(id, {});
  c.kind = PageControlKind::Radio;
  c.property = std::move(property);
  c.items = std::move(options);
  c.values = std::move(values);
  c.vt = VT_I4;
  return c;
}
PageControl spin(int id, int buddy) {
  PageControl c = static_text(id, {});
  c.kind = PageControlKind::Spin;
  c.buddy = buddy;
  return c;
}
// buddy is the id of the control that receives the chosen path; with 0 the dialog still runs, but
// its answer is stored nowhere.
PageControl browse(int id, int buddy, std::string filter, FileDialogKind dialog, std::string default_ext,
                   DWORD flags) {
  PageControl c = static_text(id, "Browse...");
  c.kind = PageControlKind::Browse;
  c.buddy = buddy;
  c.filter = std::move(filter);
  c.dialog = dialog;
  c.default_ext = std::move(default_ext);
  c.flags = flags;
  return c;
}
// Puts quotes round a path that has a blank in it: my tool.exe arrives in the edit as "my
// tool.exe", while tool.exe stays as it is.
PageControl program_browse(int id, int buddy, std::string filter, DWORD flags) {
  PageControl c = browse(id, buddy, std::move(filter), FileDialogKind::Open, {}, flags);
  c.quote_blanks = true;
  return c;
}
// choose takes the file dialog's place in click. An empty optional means cancelled and leaves the
// buddy untouched; an empty string counts as a choice.
PageControl browse_with(int id, int buddy, std::string label, std::function<std::optional<std::string>()> choose) {
  PageControl c = static_text(id, std::move(label));
  c.kind = PageControlKind::Browse;
  c.buddy = buddy;
  c.choose = std::move(choose);
  return c;
}
PageControl time_picker(int id, std::string label, std::string property) {
  return bound_control(PageControlKind::TimeOfDay, id, std::move(label), std::move(property), VT_DATE);
}
PageControl combo_edit(int id, std::string label, std::string property) {
  return bound_control(PageControlKind::ComboEdit, id, std::move(label), std::move(property), VT_BSTR);
}
PageControl button(int id, std::string label) {
  PageControl c = static_text(id, std::move(label));
  c.kind = PageControlKind::Button;
  return c;
}

// ---- PropertyPage ----------------------------------------------------------------------------------------------

PropertyPage::PropertyPage(std::string title, std::vector<PageControl> controls)
    : m_title(std::move(title)), m_controls(std::move(controls)) {
  // Gives each control its State up front. State is keyed by id, so two controls with one id would
  // share it, and find would answer the first.
  for (const PageControl& c : m_controls) {
    State& s = m_state[c.id];
    if (c.kind == PageControlKind::Static) s.text = c.label;
    // -1 means that nothing is chosen, which value_of refuses for drop-downs and radios; position
    // 0 would pass for a real choice.
    if (c.kind == PageControlKind::DropDown || c.kind == PageControlKind::Radio || c.kind == PageControlKind::ComboEdit)
      s.selection = -1;
    if (c.kind == PageControlKind::TimeOfDay) {
      s.text = clock_text(0);
      s.selection = 0;  // the hours
    }
  }
}

const PageControl* PropertyPage::find(int id) const {
  for (const PageControl& c : m_controls)
    if (c.id == id) return &c;
  return nullptr;
}

HRESULT PropertyPage::SetPageSite(IPropertyPageSite* site) {
  m_site = site;
  return S_OK;
}

HRESULT PropertyPage::Activate(HWND parent, const RECT*, BOOL) {
  m_parent = parent;
  return S_OK;
}

HRESULT PropertyPage::Deactivate() {
  m_parent = nullptr;
  return S_OK;
}

HRESULT PropertyPage::GetTitle(BSTR* title) {
  if (!title) return E_POINTER;
  *title = alloc_bstr_utf8(m_title);
  return *title ? S_OK : E_OUTOFMEMORY;
}

// Loads the page from a new set of objects. The flags are cleared after the controls are read but
// before OnInitPage, so a set_text made there counts as a change and makes the page dirty. With no
// usable object the controls keep their last state.
HRESULT PropertyPage::SetObjects(ULONG count, IUnknown** objects) {
  m_objects.clear();
  for (ULONG i = 0; i < count; ++i)
    if (auto d = ComPtr<IUnknown>(objects ? objects[i] : nullptr).query<IDispatch>()) m_objects.push_back(d);
  for (const PageControl& c : m_controls) read_control(c);
  for (auto& [id, s] : m_state) s.changed = false;
  m_dirty = false;
  OnInitPage();
  return S_OK;
}

HRESULT PropertyPage::IsPageDirty() { return m_dirty ? S_OK : S_FALSE; }

// Sets two flags with different jobs: the control's own picks what OnApply writes, the page's lets
// Apply do anything at all.
void PropertyPage::mark_changed(int id) {
  state(id).changed = true;
  m_dirty = true;
  if (m_site) m_site->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

void PropertyPage::message_box(std::string_view text) {
  const std::string t(text);
  MessageBox(m_parent, t.c_str(), m_title.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

// Shows the value of the first object only, though write_control writes to all of them. A failed
// read leaves the control as it was.
void PropertyPage::read_control(const PageControl& c) {
  if (!c.bound() || m_objects.empty()) return;
  DispatchDriver drv(m_objects.front());
  Variant v;
  const HRESULT got = c.dispid != DISPID_UNKNOWN ? drv.get(c.dispid, &v) : drv.get(c.property, &v);
  if (FAILED(got)) return;
  State& s = state(c.id);
  switch (c.kind) {
    case PageControlKind::Edit:
    case PageControlKind::MultiLineEdit:
    case PageControlKind::IntegerEdit:
    case PageControlKind::NumberEdit:
      s.text = v.to_text().value_or("");
      break;
    case PageControlKind::DropDown:
    case PageControlKind::Radio: {
      // Without values, x is itself the position and must lie within the items. Otherwise x is
      // searched for, and among equal values the last one wins. A number found nowhere leaves -1,
      // nothing chosen.
      const LONG x = v.to_i4().value_or(-1);
      s.selection = -1;
      if (c.values.empty()) {
        if (x >= 0 && x < static_cast<LONG>(items_of(c).size())) s.selection = x;
      } else {
        for (std::size_t i = 0; i < c.values.size(); ++i)
          if (c.values[i] == x) s.selection = static_cast<int>(i);
      }
      break;
    }
    case PageControlKind::ComboEdit: {
      s.text = v.to_text().value_or("");
      const auto& list = items_of(c);
      const auto it = std::find(list.begin(), list.end(), s.text);
      s.selection = it == list.end() ? -1 : static_cast<int>(it - list.begin());
      break;
    }
    case PageControlKind::CheckBox:
      s.bits = v.to_bool().value_or(false) ? 1 : 0;
      break;
    case PageControlKind::CheckGroup:
      s.bits = v.to_i4().value_or(0);
      break;
    case PageControlKind::TimeOfDay: {
      // A DATE's time of day is the fraction's size, whatever the sign of its days.
      if (FAILED(v.change_type(VT_R8)) || !std::isfinite(v.dblVal)) break;
      // Splits the DATE: -1.25 gives days -1 and 0.25 * 86400 = 21600 seconds, shown as 06:00:00.
      // The days are kept so that value_of can put the date back.
      double days = std::trunc(v.dblVal);
      long seconds = std::lround(std::fabs(v.dblVal - days) * kDaySeconds);
      // Rounding can reach a full day: 2.999999 gives 86400 seconds, which becomes day 3 at
      // 00:00:00. signbit also sees the minus of -0.0, so -0.999999 moves to day -1 and not to day
      // 1.
      if (seconds >= kDaySeconds) {
        seconds -= kDaySeconds;
        days += std::signbit(days) ? -1 : 1;
      }
      s.days = days;
      s.text = clock_text(seconds);
      break;
    }
    default:
      break;
  }
}

// Turns the control's state into the variant to write. nullopt means refused: the edits and the
// time picker tell the user why, a missing selection does not. Apply calls it to check and
// write_control calls it again to write, so it must leave the entered state alone.
std::optional<Variant> PropertyPage::value_of(const PageControl& c) {
  const State& s = m_state[c.id];
  switch (c.kind) {
    case PageControlKind::Edit:
    case PageControlKind::MultiLineEdit:
    case PageControlKind::ComboEdit:
      if (c.max_length && s.text.size() > c.max_length) {
        message_box("Enter no more than " + std::to_string(c.max_length) + " characters.");
        return std::nullopt;
      }
      return Variant(s.text);
    case PageControlKind::IntegerEdit: {
      const TextNumber n = parse_number_text(utf8_to_utf16(s.text), NumberLocale::c_locale());
      Variant v(s.text);
      // A negative decimal exponent, as in 1.5, is refused here; otherwise the later change to an
      // integer type would have to round it.
      const bool whole = n.status == TextNumber::Status::Ok && n.exponent >= 0 && SUCCEEDED(v.change_type(VT_R8)) &&
                         std::isfinite(v.dblVal) && std::fabs(v.dblVal) < 9.3e18;
      const bool in_range = whole && (!c.ranged || (v.dblVal >= c.min && v.dblVal <= c.max));
      if (!in_range) {
        if (c.ranged)
          message_box("Please enter an integer between " + format_number(c.min) + " and " + format_number(c.max) + ".");
        else
          message_box("Please enter an integer.");
        return std::nullopt;
      }
      // The declared type can be narrower than what passed so far: 40000 in an edit without a
      // range gets here, but does not fit VT_I2 and is refused.
      if (FAILED(v.change_type(c.vt == VT_EMPTY ? VARTYPE(VT_I4) : c.vt))) {
        message_box("Please enter an integer.");
        return std::nullopt;
      }
      return v;
    }
    case PageControlKind::NumberEdit: {
      const TextNumber n = parse_number_text(utf8_to_utf16(s.text), NumberLocale::c_locale());
      Variant v(s.text);
      const bool number = n.status == TextNumber::Status::Ok && SUCCEEDED(v.change_type(VT_R8));
      const bool in_range = number && (!c.ranged || (v.dblVal >= c.min && v.dblVal <= c.max));
      if (!in_range) {
        if (c.ranged)
          message_box("Please enter a number between " + format_number(c.min) + " and " + format_number(c.max) + ".");
        else
          message_box("Please enter a number.");
        return std::nullopt;
      }
      if (c.vt != VT_R8 && c.vt != VT_EMPTY && FAILED(v.change_type(c.vt))) {
        message_box("Please enter a number.");
        return std::nullopt;
      }
      return v;
    }
    case PageControlKind::DropDown: {
      if (s.selection < 0) return std::nullopt;
      if (c.values.empty()) return Variant(static_cast<std::int32_t>(s.selection));
      // set_items can replace the items while values stay as they were built, so a position may
      // lie past their end.
      if (s.selection >= static_cast<int>(c.values.size())) return std::nullopt;
      return Variant(static_cast<std::int32_t>(c.values[s.selection]));
    }
    case PageControlKind::Radio:
      if (s.selection < 0) return std::nullopt;
      if (c.values.empty()) return Variant(static_cast<std::int32_t>(s.selection));
      if (s.selection >= static_cast<int>(c.values.size())) return std::nullopt;
      return Variant(static_cast<std::int32_t>(c.values[s.selection]));
    case PageControlKind::CheckBox:
      return Variant(s.bits != 0);
    case PageControlKind::CheckGroup:
      return Variant(static_cast<std::int32_t>(s.bits));
    case PageControlKind::TimeOfDay: {
      const std::optional<long> seconds = clock_seconds(s.text);
      if (!seconds) {
        message_box("Please enter a time of day.");
        return std::nullopt;
      }
      // The inverse of read_control: days -1 and 06:00:00 give -1 - 0.25 = -1.25. With days -0.0
      // the sign test still subtracts, so -0.25 comes back as -0.25.
      const double t = static_cast<double>(*seconds) / kDaySeconds;
      return Variant::from_date(std::signbit(s.days) ? s.days - t : s.days + t);
    }
    default:
      return std::nullopt;
  }
}

// An unbound control counts as written, so it cannot hold up OnApply. The value is made once and
// put to the objects in turn; the first refusal ends the loop, and the object's own description is
// shown if it gave one.
bool PropertyPage::write_control(const PageControl& c) {
  if (!c.bound()) return true;
  std::optional<Variant> v = value_of(c);
  if (!v) return false;
  for (const auto& obj : m_objects) {
    DispatchDriver drv(obj);
    const HRESULT hr = c.dispid != DISPID_UNKNOWN ? drv.put(c.dispid, *v) : drv.put(c.property, *v);
    if (FAILED(hr)) {
      if (!drv.fault().description.empty()) message_box(drv.fault().description);
      return false;
    }
  }
  return true;
}

HRESULT PropertyPage::OnApply() {
  for (const PageControl& c : m_controls)
    if (m_state[c.id].changed && !write_control(c)) return E_FAIL;
  return S_OK;
}

HRESULT PropertyPage::Apply() {
  if (!m_dirty) return S_OK;
  // Every changed value is checked before any is written, so a refusal writes nothing.
  for (const PageControl& c : m_controls)
    if (m_state[c.id].changed && c.bound() && !value_of(c)) return E_FAIL;
  // Runs after the single values have passed, so the hook can rely on each changed bound control
  // having a valid one.
  if (!OnValidate()) return E_FAIL;
  const HRESULT hr = OnApply();
  if (FAILED(hr)) return hr;
  // Reached only when OnApply succeeded; after a failure the flags stay set, so the next Apply
  // takes up the same controls again.
  for (auto& [id, s] : m_state) s.changed = false;
  m_dirty = false;
  return S_OK;
}

// Enters text as the user would. Except for the time picker it is taken as it is; number, range
// and length tests wait for value_of. The state is set first, then marked, then announced, so
// OnControlChanged sees the new text.
HRESULT PropertyPage::type(int id, std::string_view text) {
  const PageControl* c = find(id);
  if (!c) return E_INVALIDARG;
  switch (c->kind) {
    case PageControlKind::Edit:
    case PageControlKind::MultiLineEdit:
    case PageControlKind::IntegerEdit:
    case PageControlKind::NumberEdit:
    case PageControlKind::TimeOfDay:
    case PageControlKind::ComboEdit:
      break;
    default:
      return E_INVALIDARG;
  }
  if (!state(id).enabled) return E_ACCESSDENIED;
  if (c->kind == PageControlKind::TimeOfDay) {
    const std::optional<long> seconds = clock_seconds(text);
    if (!seconds) return E_INVALIDARG;  // the picker takes no text that is not a time of day
    state(id).text = clock_text(*seconds);
  } else {
    state(id).text.assign(text);
  }
  if (c->kind == PageControlKind::ComboEdit) {
    const auto& list = items_of(*c);
    const auto it = std::find(list.begin(), list.end(), state(id).text);
    state(id).selection = it == list.end() ? -1 : static_cast<int>(it - list.begin());
  }
  mark_changed(id);
  OnControlChanged(id);
  return S_OK;
}

// The range test uses items_of, so a list put in by set_items counts. A combo edit also takes over
// the item's text, because value_of writes its text and not its position.
HRESULT PropertyPage::select(int id, int index) {
  const PageControl* c = find(id);
  if (!c || (c->kind != PageControlKind::DropDown && c->kind != PageControlKind::Radio &&
             c->kind != PageControlKind::ComboEdit))
    return E_INVALIDARG;
  if (index < 0 || index >= static_cast<int>(items_of(*c).size())) return E_INVALIDARG;
  if (!state(id).enabled) return E_ACCESSDENIED;
  state(id).selection = index;
  if (c->kind == PageControlKind::ComboEdit) state(id).text = items_of(*c)[static_cast<std::size_t>(index)];
  mark_changed(id);
  OnControlChanged(id);
  return S_OK;
}

// Takes the first item equal to the text, case included, and leaves the kind and enabled tests to
// select.
HRESULT PropertyPage::select_text(int id, std::string_view text) {
  const PageControl* c = find(id);
  if (!c) return E_INVALIDARG;
  const auto& list = items_of(*c);
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] == text) return select(id, static_cast<int>(i));
  return E_INVALIDARG;
}

HRESULT PropertyPage::check(int id, bool on) {
  const PageControl* c = find(id);
  if (!c || c->kind != PageControlKind::CheckBox) return E_INVALIDARG;
  if (!state(id).enabled) return E_ACCESSDENIED;
  state(id).bits = on ? 1 : 0;
  mark_changed(id);
  OnControlChanged(id);
  return S_OK;
}

HRESULT PropertyPage::check_bit(int id, int bit, bool on) {
  const PageControl* c = find(id);
  if (!c || c->kind != PageControlKind::CheckGroup || bit < 0 || bit >= static_cast<int>(c->items.size()) || bit > 31)
    return E_INVALIDARG;
  if (!state(id).enabled) return E_ACCESSDENIED;
  // The shift is unsigned so that bit 31 can be reached. Bit 2 gives mask 4, which is set or
  // cleared while the other bits stay.
  const auto mask = static_cast<LONG>(1u << bit);
  state(id).bits = on ? (state(id).bits | mask) : (state(id).bits & ~mask);
  mark_changed(id);
  OnControlChanged(id);
  return S_OK;
}

HRESULT PropertyPage::spin(int id, int steps) {
  const PageControl* c = find(id);
  if (c && c->kind == PageControlKind::TimeOfDay) {
    if (!state(id).enabled) return E_ACCESSDENIED;
    const long now = clock_seconds(state(id).text).value_or(0);
    long fields[3] = {now / 3600, now / 60 % 60, now % 60};
    const long sizes[3] = {24, 60, 60};
    const int f = std::clamp(state(id).selection, 0, 2);
    // The second modulo brings negatives back into range: hour 0 less one step gives (-1 + 24) %
    // 24 = 23. Nothing carries, so 23:59:00 plus one hour is 00:59:00 and the kept days do not
    // move.
    fields[f] = ((fields[f] + steps) % sizes[f] + sizes[f]) % sizes[f];  // a field wraps on its own
    state(id).text = clock_text(fields[0] * 3600 + fields[1] * 60 + fields[2]);
    mark_changed(id);
    OnControlChanged(id);
    return S_OK;
  }
  if (!c || c->kind != PageControlKind::Spin) return E_INVALIDARG;
  const PageControl* buddy = find(c->buddy);
  if (!buddy) return E_INVALIDARG;
  Variant v(state(buddy->id).text);
  // Text that is no number counts as 0. "9.6" with one step up gives 10 + 1 = 11, and a maximum of
  // 10 holds it at 10.
  double x = SUCCEEDED(v.change_type(VT_R8)) ? v.dblVal : 0.0;
  x = std::round(x) + steps;
  if (buddy->ranged) x = std::min(std::max(x, buddy->min), buddy->max);
  // Going through type brings in the buddy's own kind and enabled tests and its change notices.
  return type(buddy->id, format_number(x));
}

// Picks the part of the time that spin steps: 0 hours, 1 minutes, 2 seconds. The time itself stays
// the same, so nothing is marked as changed.
HRESULT PropertyPage::select_field(int id, int field) {
  const PageControl* c = find(id);
  if (!c || c->kind != PageControlKind::TimeOfDay || field < 0 || field > 2) return E_INVALIDARG;
  if (!state(id).enabled) return E_ACCESSDENIED;
  state(id).selection = field;
  return S_OK;
}

// A plain button only calls OnClicked and changes no state here. A browse button fetches a name
// and passes it to its buddy, which is the control marked as changed; S_FALSE says that the user
// cancelled.
HRESULT PropertyPage::click(int id) {
  const PageControl* c = find(id);
  if (c && c->kind == PageControlKind::Button) {
    if (!state(id).enabled) return E_ACCESSDENIED;
    OnClicked(id);
    return S_OK;
  }
  if (!c || c->kind != PageControlKind::Browse) return E_INVALIDARG;
  if (!state(id).enabled) return E_ACCESSDENIED;
  std::string chosen;
  if (c->choose) {
    std::optional<std::string> name = c->choose();
    if (!name) return S_FALSE;
    chosen = std::move(*name);
  } else {
    forms::FileDialog dialog(c->dialog == FileDialogKind::Save ? forms::FileDialog::Kind::Save
                                                               : forms::FileDialog::Kind::Open,
                             c->default_ext, {}, c->flags, c->filter, m_parent);
    if (dialog.DoModal() != IDOK) return S_FALSE;  // cancelled or failed: the edit keeps its text
    chosen = dialog.GetPathName();
  }
  if (c->quote_blanks && chosen.find(' ') != std::string::npos) chosen = '"' + chosen + '"';
  if (!c->buddy) return S_OK;
  // Set as the program sets it, so a disabled edit takes the name too.
  state(c->buddy).text = chosen;
  mark_changed(c->buddy);
  OnControlChanged(c->buddy);
  return S_OK;
}

HRESULT PropertyPage::enable(int id, bool on) {
  if (!find(id)) return E_INVALIDARG;
  state(id).enabled = on;
  return S_OK;
}

HRESULT PropertyPage::focus(int id) {
  if (!find(id)) return E_INVALIDARG;
  if (!state(id).enabled || !state(id).visible) return E_ACCESSDENIED;
  m_focus = id;
  return S_OK;
}

// OnControlLeft runs even when the control did not hold the focus; an id of 0 in m_focus stands
// for none.
HRESULT PropertyPage::leave(int id) {
  if (!find(id)) return E_INVALIDARG;
  if (m_focus == id) m_focus = 0;
  OnControlLeft(id);
  return S_OK;
}

HRESULT PropertyPage::show(int id, bool on) {
  if (!find(id)) return E_INVALIDARG;
  state(id).visible = on;
  return S_OK;
}

// For the program's own changes: no kind or enabled test and no OnControlChanged, so calling it
// from that hook does not set the hook off again. The page still becomes dirty.
void PropertyPage::set_text(int id, std::string_view text) {
  state(id).text.assign(text);
  mark_changed(id);
}

// The new list hides the template's even when it is empty, and stays through later SetObjects
// calls. A position in the old list means nothing in the new one, so it is dropped; a combo edit
// looks its text up again. Nothing is marked as changed.
void PropertyPage::set_items(int id, std::vector<std::string> items) {
  State& s = state(id);
  s.items = std::move(items);
  s.own_items = true;
  const PageControl* c = find(id);
  s.selection = -1;
  if (c && c->kind == PageControlKind::ComboEdit) {
    const auto it = std::find(s.items.begin(), s.items.end(), s.text);
    if (it != s.items.end()) s.selection = static_cast<int>(it - s.items.begin());
  }
}

const std::vector<std::string>& PropertyPage::items_of(const PageControl& c) const {
  auto it = m_state.find(c.id);
  return it != m_state.end() && it->second.own_items ? it->second.items : c.items;
}

std::vector<std::string> PropertyPage::items(int id) const {
  const PageControl* c = find(id);
  return c ? items_of(*c) : std::vector<std::string>{};
}

// An id without state counts as visible, and likewise as enabled in enabled(), although show and
// enable refuse such an id.
bool PropertyPage::visible(int id) const {
  auto it = m_state.find(id);
  return it == m_state.end() || it->second.visible;
}

// Drop-downs and radios answer the text of the chosen item, because select moves only their
// position and leaves State's text alone.
std::string PropertyPage::text(int id) const {
  auto it = m_state.find(id);
  if (it == m_state.end()) return {};
  const PageControl* c = find(id);
  if (c && (c->kind == PageControlKind::DropDown || c->kind == PageControlKind::Radio)) {
    const auto& list = items_of(*c);
    return it->second.selection >= 0 && it->second.selection < static_cast<int>(list.size())
               ? list[static_cast<std::size_t>(it->second.selection)]
               : std::string();
  }
  return it->second.text;
}
int PropertyPage::selection(int id) const {
  auto it = m_state.find(id);
  return it == m_state.end() ? -1 : it->second.selection;
}
bool PropertyPage::checked(int id) const {
  auto it = m_state.find(id);
  return it != m_state.end() && it->second.bits != 0;
}
LONG PropertyPage::bits(int id) const {
  auto it = m_state.find(id);
  return it == m_state.end() ? 0 : it->second.bits;
}
bool PropertyPage::enabled(int id) const {
  auto it = m_state.find(id);
  return it == m_state.end() || it->second.enabled;
}
bool PropertyPage::changed(int id) const {
  auto it = m_state.find(id);
  return it != m_state.end() && it->second.changed;
}

// ---- PropertyFrame ---------------------------------------------------------------------------------------------

PropertyFrame* PropertyFrame::current() { return g_current; }

// The index is that of m_pages. Null past the end, and also for a page that is not a PropertyPage.
PropertyPage* PropertyFrame::framework_page(std::size_t i) const { return i < m_own.size() ? m_own[i] : nullptr; }

// Stops at the first page that refuses. A PropertyPage applied before it is no longer dirty, so
// the next OK passes over it.
bool PropertyFrame::apply() {
  for (const auto& p : m_pages)
    if (p->IsPageDirty() == S_OK && FAILED(p->Apply())) return false;
  return true;
}

}  // namespace fm::ole

// Runs a whole frame in one call: builds the pages, asks the responder until it is done, then
// detaches the pages. Once a page could be made the answer is S_OK, after Cancel as well as after
// OK, so the caller cannot tell from it whether anything was written.
HRESULT OleCreatePropertyFrame(HWND owner, UINT, UINT, LPCOLESTR caption, ULONG cObjects, IUnknown** ppUnk,
                               ULONG cPages, const CLSID* pPageClsID, LCID lcid, DWORD, void*) {
  using namespace fm::ole;
  if (cObjects == 0 || !ppUnk || cPages == 0 || !pPageClsID) return E_INVALIDARG;
  PropertyFrame frame;
  frame.m_caption = caption ? fm::utf16_to_utf8(caption) : std::string();
  frame.m_locale = lcid;
  frame.m_owner = owner;
  auto site = fm::make_object<FrameSite>(lcid);
  for (ULONG i = 0; i < cPages; ++i) {
    // A page class that is not here (the standard colour and font pages) is left out; the others still show.
    fm::ComPtr<IPropertyPage> page = create_page(pPageClsID[i]);
    if (!page) continue;
    // The site comes before the objects, so that changes OnInitPage makes during SetObjects can
    // already be reported to it.
    page->SetPageSite(site.get());
    page->SetObjects(cObjects, ppUnk);
    page->Activate(owner, nullptr, TRUE);
    // Pushed even when the cast gives null, which keeps m_own and m_pages on the same indexes.
    frame.m_own.push_back(dynamic_cast<PropertyPage*>(page.get()));
    frame.m_pages.push_back(page);
  }
  if (frame.m_pages.empty()) return REGDB_E_CLASSNOTREG;  // nothing to show
  // Another frame may be opened while this one runs; keeping the outer pointer lets current()
  // answer it again afterwards.
  PropertyFrame* const outer = g_current;
  g_current = &frame;
  fm::DialogRequest req;
  req.kind = "PropertyFrame";
  req.caption = frame.m_caption;
  req.owner = owner;
  req.style = MB_OKCANCEL;
  req.buttons = {IDOK, IDCANCEL};
  req.default_answer = IDOK;
  for (const auto& p : frame.m_pages) {
    fm::Bstr title;
    p->GetTitle(title.put());
    if (!req.text.empty()) req.text += "|";
    req.text += title.utf8();
  }
  // A refused OK keeps the frame open: the responder is asked again. A default answer that keeps being refused
  // ends as Cancel, so an unscripted frame cannot loop for ever.
  for (int round = 0; round < 64; ++round) {
    const fm::DialogAnswer answer = run_modal(req);
    if (answer.button != IDOK) break;
    if (frame.apply()) break;
  }
  g_current = outer;
  // A page can outlive the frame if someone else holds it, so it is made to let go of window,
  // objects and site. For a PropertyPage, SetObjects with 0 runs OnInitPage once more, now without
  // objects.
  for (const auto& p : frame.m_pages) {
    p->Deactivate();
    p->SetObjects(0, nullptr);
    p->SetPageSite(nullptr);
  }
  return S_OK;
}
