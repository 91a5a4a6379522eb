// The wired instruments' fixture.
#include "instruments/base/tests/WiredInstruments.h"

#include <filesystem>
#include <fstream>

#include "core/client/LoopStackClient.h"
#include "platform/forms/Forms.h"
#include "platform/forms/LateBound.h"
#include "platform/registry/Registry.h"
#include "platform/services/ErrorService.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Messages.h"
#include "testing/Deliverables.h"

namespace fmvi::testing {

namespace {

// Runs a diagram of instruments and Wires from layout text and turns the events of its controls
// into one string that a test can compare. start writes the text to the mapped path and loads the
// form, whose Load handler connects the recorders and then initialises the diagram; trace and
// wire_lines hand out what has gathered and empty it. control, put and get go through m_form
// unchecked, so start must come before them. TearDown drops the recorders before the forms are
// reset.
class LayoutForm final : public fm::forms::FormClass<LayoutForm> {
 public:
  using FormClass::FormClass;
};

// Text is quoted, so the string "0" and the number 0 look different in a trace. An array shows
// only as a word, and a value without a text form as "?".
std::string argument_text(const VARIANT& v) {
  const fm::Variant c = fm::Variant::copy_of(v);
  if (c.vt == VT_EMPTY) return "Empty";
  if (c.vt == VT_BOOL) return c.boolVal ? "True" : "False";
  if (c.vt == VT_BSTR) return "\"" + fm::bstr_to_utf8(c.bstrVal) + "\"";
  if (c.vt & VT_ARRAY) return "Array";
  return c.to_text().value_or("?");
}

}  // namespace

void WiredInstruments::SetUp() {
  fm::reg::DeferredWrites batch;
  ASSERT_EQ(fm::testing::register_deliverables({"Nestbay", "FmCore", "FmDaq", "Wire", "FmMathCtrl", "FmSystem", "fmVI"}),
            S_OK);
  fm::register_error_service();
  // Without a listening log, the empty wire_lines that TearDown expects would prove nothing.
  ASSERT_TRUE(m_wire_log.listening());
}

void WiredInstruments::TearDown() {
  EXPECT_EQ(wire_lines(), "");
  m_recorders.clear();
  fm::forms::reset_forms_for_test();
  fm::LoopStackResetApplicationQuit();
}

fm::forms::Form* WiredInstruments::start(const std::string& layout) { return start(layout, {}); }

fm::forms::Form* WiredInstruments::start(const std::string& layout,
                                          const std::function<void(fm::forms::Form&)>& bind) {
  const std::string path = "C:\\instruments\\Form1.layout";
  const auto host = fm::map_path(path);
  std::filesystem::create_directories(host.parent_path());
  // The temporary stream closes at the end of this statement, so the whole layout is on disk
  // before Load reads it. A later start overwrites the file.
  std::ofstream(host, std::ios::binary) << layout;
  fm::forms::register_form_class(
      "Form1", [path] { return fm::ComPtr<fm::forms::Form>(fm::make_object<LayoutForm>("Form1", path)); });
  m_form = fm::forms::form_as<LayoutForm>("Form1");
  if (bind) bind(*m_form);
  // The recorders need the form's controls, so they are connected inside Load, and before
  // Initialize puts the diagram to work.
  m_form->on("Form_Load", [this](fm::forms::EventArgs&) {
    record();
    fm::forms::call(m_form->control("Wire1"), "Initialize");
  });
  EXPECT_EQ(m_form->Load(), S_OK) << m_form->load_error();
  // Events raised during the load are dropped; the trace begins with those that pump_pending
  // brings.
  m_lines.clear();
  fm::pump_pending();
  return m_form;
}

// Each control's events by the names of its event interface.
void WiredInstruments::record() {
  for (const fm::ComPtr<IDispatch>& x : m_form->controls()) {
    fm::Variant object = fm::forms::get(x, "Object");
    const std::string name = fm::forms::get(x, "Name").to_text().value_or("?");
    fm::ComPtr<IUnknown> control(object.pdispVal);
    fm::ComPtr<ITypeInfo> info = fm::source_type_info(control.get());
    m_recorders.push_back(fm::connect_events(control.get(), [this, name, info](DISPID dispid, DISPPARAMS* p) {
      std::string args;
      // DISPPARAMS holds the arguments last first, so counting down restores their declared order.
      // For ErrorOut(self,0,"No Errors") index 2 is the object and is skipped, then indexes 1 and
      // 0 give 0,"No Errors". A null p counts as no arguments.
      for (UINT i = p ? p->cArgs : 0; i-- > 0;) {
        if (p->rgvarg[i].vt == VT_DISPATCH) continue;
        args += (args.empty() ? "" : ",") + argument_text(p->rgvarg[i]);
      }
      m_lines.push_back(name + "." + fm::member_name(info.get(), dispid) + (args.empty() ? "" : "(" + args + ")"));
    }));
  }
}

fm::ComPtr<IDispatch> WiredInstruments::control(const char* name) const { return m_form->control(name); }

void WiredInstruments::put(const char* control_name, const char* member, const fm::Variant& value) {
  fm::forms::put(control(control_name), member, value);
}

fm::Variant WiredInstruments::get(const char* control_name, const char* member) const {
  return fm::forms::get(control(control_name), member);
}

std::string WiredInstruments::trace() {
  std::string out;
  for (const std::string& l : m_lines) out += (out.empty() ? "" : ", ") + l;
  m_lines.clear();
  return out;
}

std::string WiredInstruments::wire_lines() {
  const std::string out = m_wire_log.joined();
  m_wire_log.clear();
  return out;
}

// items goes in unchanged, so its last line must bring its own newline, or End would join it.
std::string block(const char* kind, const char* name, const std::string& items) {
  return std::string("  Begin ") + kind + " " + name + "\n" + items + "  End\n";
}

std::string wire(const char* name, const char* source, const char* sink, int source_group) {
  std::string text = std::string("  Begin WIRE.WireCtrl.1 ") + name + "\n    Source = \"" + source +
                     "\"\n    Sink = \"" + sink + "\"\n";
  if (source_group != 0) text += "    SourceGroup = " + std::to_string(source_group) + "\n";
  return text + "  End\n";
}

}  // namespace fmvi::testing
