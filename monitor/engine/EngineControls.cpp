// The stages' reads and writes of controls: on the live windows and recorded for tests.
#include "monitor/engine/EngineControls.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "platform/com/SafeArray.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Runtime.h"

namespace pulsara {

// Turns a control's name and a member into a late-bound access on the loaded windows, or into a
// line of a test trace. Both sides build the same text key, such as "Form1.Text11.Text". The live
// side resolves a key to an object and DISPID once, keeps that in a map, and drops the map when
// the set of loaded windows changes. The recording side looks reads up among scripted values and
// appends writes, calls, pumps and boxes to one list, so their relative order can be checked.
std::string ControlName::text() const {
  std::string t = *name ? std::string(form) + "." + name : std::string(form);
  if (index >= 0) t += "(" + std::to_string(index) + ")";
  return t;
}

namespace {
// "Form1.Text11.Text", "Form4.Text13(0).Text", "Form5.Show" into out, which keeps its capacity.
void assign_key(std::string& out, const ControlName& control, std::string_view member) {
  out.assign(control.form);
  if (*control.name) out.append(".").append(control.name);
  if (control.index >= 0) {
    // Room for a 32-bit index of at most ten digits; to_chars writes no terminator, hence the
    // append by range.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, control.index).ptr;
    out.append("(").append(digits, end).append(")");
  }
  out.append(".").append(member);
}

std::string key_of(const ControlName& control, std::string_view member) {
  std::string key;
  assign_key(key, control, member);
  return key;
}

// A value as a trace shows it: a text in quotes, an array by its bounds.
std::string value_text(const VARIANT& value) {
  // Tested first because an array's vt also carries its element type, so it equals no plain type.
  if ((value.vt & VT_ARRAY) && value.parray) {
    std::string line = "array";
    SAFEARRAY* a = value.parray;
    for (UINT d = 1; d <= SafeArrayGetDim(a); ++d) {
      // Dimensions count from 1. Should a bound not be readable, these starting values print as
      // the empty range "0 to -1".
      LONG low = 0, high = -1;
      SafeArrayGetLBound(a, d, &low);
      SafeArrayGetUBound(a, d, &high);
      line += "(" + std::to_string(low) + " to " + std::to_string(high) + ")";
    }
    return line;
  }
  if (value.vt == VT_BSTR) return "\"" + fm::bstr_to_utf8(value.bstrVal) + "\"";
  const fm::Variant copy = fm::Variant::copy_of(value);
  return copy.to_text().value_or("?");
}
}  // namespace

// Builds the same text as a recorded write, so a test can compare the two directly.
std::string EngineControls::describe(const ControlName& control, std::string_view member, const VARIANT& value) {
  return key_of(control, member) + " = " + value_text(value);
}

// ---- LiveControls -------------------------------------------------------------------------------------------

namespace {
// The kinds that only show: "Lib.Class" as a layout names them (case folded), any version suffix ignored.
bool is_display_kind(std::string_view kind) {
  static constexpr std::string_view kDisplays[] = {"fmvi.cscope",          "fmvi.cstripchart", "fmvi.cled",
                                                   "fmvi.cbarmeter",       "fmuictls.numerictext",
                                                   "fmuictls.label",       "fmuictls.textbox", "forms.label",
                                                   "forms.textbox",        "flgrid.grid"};
  const std::size_t first_dot = kind.find('.');
  if (first_dot == std::string_view::npos) return false;
  // Cuts at the second dot: "FMVI.CLed.1" is compared as "fmvi.cled". Without a second dot, find
  // gives npos and the whole name is kept.
  const std::string folded = fm::fold_name(kind.substr(0, kind.find('.', first_dot + 1)));
  return std::find(std::begin(kDisplays), std::end(kDisplays), folded) != std::end(kDisplays);
}
}  // namespace


void LiveControls::forget_if_windows_changed() {
  // The generation is compared on each lookup, so no cached object is used after a form has loaded
  // or unloaded since.
  if (m_bound_generation == fm::forms::forms_generation()) return;
  forget();
  m_bound_generation = fm::forms::forms_generation();
}

void LiveControls::forget() {
  m_bound.clear();
  m_transforms.reset();
}

// The reference points into the map, whose elements stay put when others are added; it holds until
// forget clears them. A failed lookup throws before anything is stored, so the next use tries
// again.
const LiveControls::Bound& LiveControls::bind(const ControlName& control, const char* member) {
  forget_if_windows_changed();
  // The key in a buffer kept between calls: a lookup allocates nothing.
  std::string& key = m_key;
  assign_key(key, control, member);
  if (auto found = m_bound.find(key); found != m_bound.end()) return found->second;
  Bound b;
  const fm::ComPtr<fm::forms::Form> form = fm::forms::form(control.form);
  // Without a control name, the window itself.
  if (form)
    b.object = *control.name ? form->control_object(control.name, control.index) : fm::ComPtr<IDispatch>(form.get());
  if (!b.object) throw fm::DispatchException(DISP_E_UNKNOWNNAME, "Object required: " + control.text());
  // Decided from the control's kind, not the member, and before the extender may replace the
  // object: Visible or a colour of a display is therefore held back along with its data.
  b.display = *control.name && is_display_kind(form->control_kind(control.name, control.index));
  b.dispid = fm::dispid_of(b.object.get(), member);
  if (b.dispid == DISPID_UNKNOWN && *control.name) {
    // A member the host keeps for every control (Visible, Left ...) is its extender's.
    b.object = form->control(control.name, control.index);
    b.dispid = fm::dispid_of(b.object.get(), member);
  }
  if (b.dispid == DISPID_UNKNOWN)
    throw fm::DispatchException(DISP_E_UNKNOWNNAME, "Object doesn't support this property or method: " + key);
  return m_bound.emplace(key, std::move(b)).first->second;
}

const Transforms& LiveControls::transforms() {
  forget_if_windows_changed();
  // Filled only after the engine window is found, so a call made too early throws and a later one
  // can still succeed.
  if (!m_transforms) {
    const fm::ComPtr<fm::forms::Form> engine = fm::forms::form("Form1");
    if (!engine) throw fm::DispatchException(DISP_E_UNKNOWNNAME, "Object required: Form1");
    const fm::ComPtr<IDispatch> fftx = engine->control_object("FFTX1"), sortx = engine->control_object("SortX1");
    m_transforms = Transforms::of_controls(fftx.get(), sortx.get());
  }
  return *m_transforms;
}

fm::Variant LiveControls::read(const ControlName& control, const char* member) {
  const Bound& b = bind(control, member);
  fm::DispatchDriver driver(b.object);
  fm::Variant out;
  // The control's own error description goes into the exception; when it gave none, the key tells
  // which access failed.
  if (const HRESULT hr = driver.get(b.dispid, &out); FAILED(hr))
    throw fm::DispatchException(hr, driver.fault().description.empty() ? key_of(control, member)
                                                                       : driver.fault().description);
  return out;
}

void LiveControls::write(const ControlName& control, const char* member, const fm::Variant& value) {
  const Bound& b = bind(control, member);
  // Comes after the lookup, so a missing control or member raises its error even with the displays
  // off.
  if (b.display && !m_displays_shown) return;
  fm::DispatchDriver driver(b.object);
  if (const HRESULT hr = driver.put(b.dispid, value); FAILED(hr))
    throw fm::DispatchException(hr, driver.fault().description.empty() ? key_of(control, member)
                                                                       : driver.fault().description);
}

void LiveControls::call(const ControlName& control, const char* method, std::span<const fm::Variant> args) {
  const Bound& b = bind(control, method);
  fm::DispatchDriver driver(b.object);
  // fm::Variant is a VARIANT of the same size.
  const std::span<const VARIANT> plain(static_cast<const VARIANT*>(args.data()), args.size());
  if (const HRESULT hr = driver.call(b.dispid, plain); FAILED(hr))
    throw fm::DispatchException(hr, driver.fault().description.empty() ? key_of(control, method)
                                                                       : driver.fault().description);
}

bool LiveControls::pump_messages() {
  fm::forms::DoEvents();
  // Looked up after the events, since a handler run by them may have unloaded the window; a
  // missing form counts as gone.
  const fm::ComPtr<fm::forms::Form> engine = fm::forms::form("Form1");
  return engine && engine->state() == fm::forms::FormState::Loaded;
}

int LiveControls::message_box(std::string_view prompt, UINT buttons, std::string_view title) {
  return fm::forms::MsgBox(prompt, buttons, title);
}

void LiveControls::beep() { fm::forms::Beep(); }

// ---- RecordingControls --------------------------------------------------------------------------------------

void RecordingControls::script(const ControlName& control, std::string_view member, fm::Variant value) {
  m_scripted[key_of(control, member)] = std::move(value);
}

std::string RecordingControls::trace() const {
  std::string t;
  // The separator goes before each entry but the first, so an empty trace is an empty string.
  for (const std::string& w : m_writes) t += (t.empty() ? "" : ", ") + w;
  return t;
}

const Transforms& RecordingControls::transforms() {
  if (!m_transforms) m_transforms = Transforms::created();
  return *m_transforms;
}

fm::Variant RecordingControls::written(const ControlName& control, std::string_view member) const {
  const auto found = m_last_written.find(key_of(control, member));
  return found == m_last_written.end() ? fm::Variant() : found->second;
}

// Answers from the script alone: a write does not change what is read next. A test that needs a
// slider to follow its input scripts the new ValueOut from the write hook.
fm::Variant RecordingControls::read(const ControlName& control, const char* member) {
  const auto found = m_scripted.find(key_of(control, member));
  return found == m_scripted.end() ? fm::Variant() : found->second;
}

void RecordingControls::write(const ControlName& control, const char* member, const fm::Variant& value) {
  std::string key = key_of(control, member);
  m_writes.push_back(key + " = " + value_text(value));
  // Runs before the last-written value is updated, so inside the hook written() still gives the
  // previous one. The key is moved away only afterwards, because the hook receives it by
  // reference.
  if (m_write_hook) m_write_hook(key, value);
  m_last_written.insert_or_assign(std::move(key), value);
}

bool RecordingControls::pump_messages() {
  m_writes.push_back("DoEvents");
  // Without a hook the engine window counts as still loaded, so the stage carries on.
  return m_pump_hook ? m_pump_hook() : true;
}

void RecordingControls::call(const ControlName& control, const char* method, std::span<const fm::Variant> args) {
  std::string line = key_of(control, method) + "(";
  // Arguments appear in call order, texts quoted: one text argument "0" to AddItem ends the line
  // with AddItem("0").
  for (std::size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + value_text(args[i]);
  m_writes.push_back(line + ")");
}

int RecordingControls::message_box(std::string_view prompt, UINT buttons, std::string_view title) {
  m_writes.push_back("MsgBox(" + value_text(fm::Variant(prompt)) + ", " + std::to_string(buttons) + ", " +
                     value_text(fm::Variant(title)) + ")");
  // The answer is OK whatever buttons were asked for, so a Yes/No question gets neither of its own
  // answers here.
  return IDOK;
}

void RecordingControls::beep() { m_writes.push_back("Beep"); }

}  // namespace pulsara
