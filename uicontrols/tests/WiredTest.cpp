// FmUICtls controls among real Wires and FmCore blocks on a form loaded from its layout, the diagram started by
// Initialize: what the user and the program do to a check box reaches the blocks wired to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com/Events.h"
#include "platform/forms/Form.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Intrinsics.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/UserControl.h"
#include "platform/registry/Registry.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Messages.h"
#include "testing/Deliverables.h"

namespace {

using fm::ComPtr;
using fm::Variant;

class Window final : public fm::forms::FormClass<Window> {
 public:
  using FormClass::FormClass;
};

// Every event of every control of the form, "Check1.DataReady" or "User1.ErrorOut(0,"No Errors")" (objects left
// out, by-reference values looked through).
struct Diagram : ::testing::Test {
  std::vector<fm::EventConnection> sinks;
  std::vector<std::string> seen;
  Window* form = nullptr;

  void SetUp() override {
    fm::reg::DeferredWrites batch;
    ASSERT_EQ(fm::testing::register_deliverables({"Nestbay", "FmCore", "Wire", "FmUICtls"}), S_OK);
  }
  void TearDown() override {
    sinks.clear();
    fm::forms::reset_forms_for_test();
  }

  static std::string argument(const VARIANT& a) {
    Variant v;
    VariantCopyInd(&v, &a);
    if (v.vt == VT_BOOL) return v.boolVal ? "True" : "False";
    if (v.vt == VT_BSTR) return "\"" + fm::bstr_to_utf8(v.bstrVal) + "\"";
    if (v.vt == VT_EMPTY) return "Empty";
    return v.to_text().value_or("?");
  }
  void listen(const std::string& name, IUnknown* control) {
    ComPtr<ITypeInfo> info = fm::source_type_info(control);
    sinks.push_back(fm::connect_events(control, [this, name, info](DISPID id, DISPPARAMS* p) {
      std::string text = name + "." + fm::member_name(info.get(), id);
      std::string args;
      for (UINT i = p ? p->cArgs : 0; i-- > 0;) {
        const VARTYPE base = p->rgvarg[i].vt & ~VT_BYREF;
        if (base == VT_DISPATCH || base == VT_UNKNOWN) continue;
        args += (args.empty() ? "" : ",") + argument(p->rgvarg[i]);
      }
      seen.push_back(args.empty() ? text : text + "(" + args + ")");
    }));
  }

  // The form from its layout; its Load listens to every control and initialises the diagram on Wire1, whose
  // deferred start the next pump runs.
  void start(const std::string& controls) {
    const std::string path = "C:\\Pulsara\\Form3.layout";
    const auto file = fm::map_path(path);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "Form Form3\n" << controls << "End\n";
    fm::forms::register_form_class("Form3", [path] { return ComPtr<fm::forms::Form>(fm::make_object<Window>("Form3", path)); });
    form = fm::forms::form_as<Window>("Form3");
    form->on("Form_Load", [this](fm::forms::EventArgs&) {
      for (const ComPtr<IDispatch>& x : form->controls()) {
        Variant object = fm::forms::get(x, "Object");
        listen(fm::forms::get(x, "Name").to_text().value_or("?"), object.pdispVal);
      }
      fm::forms::call(form->control("Wire1"), "Initialize");
    });
    ASSERT_EQ(form->Load(), S_OK) << form->load_error();
    fm::pump_pending();
    seen.clear();
  }
  std::string trace() {
    std::string out;
    for (const std::string& s : seen) out += (out.empty() ? "" : ", ") + s;
    seen.clear();
    return out;
  }
  fm::forms::CheckBox* check1(const char* name) {
    return fm::forms::constituent_as<fm::forms::CheckBox>(form->control(name).get(), "Check1");
  }
};

std::string control(const char* kind, const char* name) {
  return std::string("  Begin ") + kind + " " + name + "\n  End\n";
}
std::string wire(const char* name, const char* source, const char* sink) {
  return std::string("  Begin WIRE.WireCtrl.1 ") + name + "\n    Source = \"" + source + "\"\n    Sink = \"" + sink +
         "\"\n  End\n";
}

// The monitoring window's option: a click by the user and a put by the program each hand Value on as a wired
// Boolean; the engine reads it by DISPID as it processes a block.
TEST_F(Diagram, ACheckBoxHandsItsValueOnThroughAWire) {
  start(control("FmUICtls.CheckBox", "Check2") + control("FmCore.User.1", "User1") +
        wire("Wire1", "Form3.Check2.DataReady:Value", "Form3.User1.InputX"));
  check1("Check2")->click();
  EXPECT_EQ(trace(),
            "Check2.RunBlock, Check2.ErrorOut(0,\"No Errors\"), Check2.DataReady, User1.InvalidateGroup(0), "
            "Wire1.Action(True), User1.RunBlock, User1.ValidateGroup(1), User1.ErrorOut(0,\"No Errors\"), "
            "User1.ControlOut, Wire1.Done, Check2.ControlOut, Check2.Click");
  fm::forms::put(form->control("Check2"), "Value", false);
  EXPECT_EQ(trace(),
            "Check2.RunBlock, Check2.ErrorOut(0,\"No Errors\"), Check2.DataReady, User1.InvalidateGroup(0), "
            "Wire1.Action(False), User1.RunBlock, User1.ValidateGroup(1), User1.ErrorOut(0,\"No Errors\"), "
            "User1.ControlOut, Wire1.Done, Check2.ControlOut, Check2.Click");
  EXPECT_EQ(fm::forms::get(form->control("User1"), "InputX").boolVal, VARIANT_FALSE);

  fm::DispatchDriver engine(form->control_object("Check2"));
  ASSERT_EQ(engine.put(0x68030002, Variant(true)), S_OK);
  trace();
  Variant value;
  ASSERT_EQ(engine.get(0x68030002, &value), S_OK);
  EXPECT_EQ(value.vt, VT_BOOL);
  EXPECT_EQ(value.boolVal, VARIANT_TRUE);
}

// A check box whose ControlIn is wired waits for it: the user's click only validates, the wired ControlIn runs
// the box and its value goes on.
TEST_F(Diagram, AWiredControlInReleasesTheCheckBox) {
  start(control("FmCore.User.1", "User1") + control("FmUICtls.CheckBox", "Check2") +
        control("FmCore.User.1", "User2") + wire("Wire1", "Form3.User1.ControlOut:", "Form3.Check2.ControlIn") +
        wire("Wire2", "Form3.Check2.DataReady:Value", "Form3.User2.InputX"));
  EXPECT_EQ(fm::forms::get(form->control("Check2"), "FlowmeshInfo", 5).boolVal, VARIANT_TRUE);
  check1("Check2")->click();
  EXPECT_EQ(trace(), "Check2.ValidateGroup(0), Check2.Click");
  fm::forms::put(form->control("User1"), "ControlIn", true);
  EXPECT_EQ(trace(),
            "User1.RunBlock, User1.ValidateGroup(1), User1.ErrorOut(0,\"No Errors\"), User1.ControlOut, "
            "Check2.InvalidateGroup(0), User2.InvalidateGroup(0), Wire1.Action(Empty), Check2.RunBlock, "
            "Check2.ErrorOut(0,\"No Errors\"), Check2.DataReady, Wire2.Action(True), User2.RunBlock, "
            "User2.ValidateGroup(1), User2.ErrorOut(0,\"No Errors\"), User2.ControlOut, Wire2.Done, "
            "Check2.ControlOut, Wire1.Done");
}

}  // namespace
