// Wires among FmCore blocks on forms loaded from layout files: binding through the forms runtime and the main
// road of one block of samples (a source block, wires 17, 52, 16, 15 and 25, User blocks 5, 1, 2, 4 and 3).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/wire/tests/WireTestSupport.h"
#include "platform/com/SafeArray.h"
#include "platform/forms/Form.h"
#include "platform/forms/Forms.h"
#include "platform/forms/LateBound.h"
#include "platform/registry/Registry.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Messages.h"
#include "testing/Deliverables.h"
#include "testing/WireDebugLines.h"

namespace {

using namespace wiretest;
using fm::forms::Form;

class LoadedForm final : public fm::forms::FormClass<LoadedForm> {
 public:
  using FormClass::FormClass;
};

void pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
}

struct WireForms : ::testing::Test {
  DWORD source_cookie = 0;
  std::vector<fm::EventConnection> recorders;
  fm::testing::WireDebugLines log;  // the lines of the library the forms' wires come from

  void SetUp() override {
    fm::reg::DeferredWrites batch;
    ASSERT_EQ(fm::testing::register_deliverables({"Nestbay", "FmCore", "Wire"}), S_OK);
    // The test block stands in for the acquisition block at the head of the road.
    source_cookie = fm::add_class_object(TestBlock::control_class().coclass->clsid, &fm::create_instance<TestBlock>);
    const std::string clsid = fm::guid_string(TestBlock::control_class().coclass->clsid);
    RegSetValueA(HKEY_CLASSES_ROOT, "Test.Source\\CLSID", REG_SZ, clsid.c_str(), static_cast<DWORD>(clsid.size()));
    trace_lines().clear();
    ASSERT_TRUE(log.listening());
  }
  void TearDown() override {
    recorders.clear();
    fm::forms::reset_forms_for_test();
    fm::revoke_class_object(source_cookie);
    trace_lines().clear();
  }

  LoadedForm* declare(const std::string& name, const std::string& text) {
    const std::string path = "C:\\forms\\" + name + ".layout";
    const auto host = fm::map_path(path);
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary) << text;
    fm::forms::register_form_class(name, [name, path] { return ComPtr<Form>(fm::make_object<LoadedForm>(name, path)); });
    return fm::forms::form_as<LoadedForm>(name);
  }

  // Every event of every control of the form into the trace (connected after the form's own handlers).
  void record(Form* form) {
    for (const ComPtr<IDispatch>& x : form->controls()) {
      Variant obj = fm::forms::get(x, "Object");
      std::string name = fm::forms::get(x, "Name").to_text().value_or("?");
      ComPtr<IUnknown> control(obj.pdispVal);
      ComPtr<ITypeInfo> info = fm::source_type_info(control.get());
      recorders.push_back(fm::connect_events(control.get(), [name, info](DISPID dispid, DISPPARAMS* p) {
        std::string text = fm::member_name(info.get(), dispid);
        if (p && p->cArgs == 1) text += "(" + text_of(p->rgvarg[0]) + ")";
        note(name, text);
      }));
    }
  }

  static std::string joined() {
    std::string out;
    for (const std::string& l : trace_lines()) out += (out.empty() ? "" : ", ") + l;
    return out;
  }
};

std::string wire(const char* name, const char* source, const char* sink, int group = 0) {
  std::string text = std::string("  Begin WIRE.WireCtrl.1 ") + name + "\n    Source = \"" + source + "\"\n    Sink = \"" +
                     sink + "\"\n";
  if (group) text += "    SourceGroup = " + std::to_string(group) + "\n";
  return text + "  End\n";
}

TEST_F(WireForms, FormsLoadedNestedBindOnceAndStartTheirHeads) {
  LoadedForm* f1 = declare("Form1", "Form Form1\n  Begin Forms.TextBox Text1\n    Text = \"7\"\n  End\n" +
                                        wire("Wire1", "Form1.Text1.Text", "Form2.User2.InputX") + "End\n");
  LoadedForm* f2 = declare("Form2", "Form Form2\n  Begin FmCore.User.1 User2\n  End\n" +
                                        wire("Wire2", "Form2.User2.StatusReady:InputX", "Form1.Text1.Text") + "End\n");
  f1->on("Form_Load", [&](fm::forms::EventArgs&) {
    record(f1);
    fm::forms::load("Form2");
    fm::forms::call(f1->control("Wire1"), "Initialize");
  });
  f2->on("Form_Load", [&](fm::forms::EventArgs&) {
    record(f2);
    fm::forms::call(f2->control("Wire2"), "Initialize");
  });
  f2->on("User2_RunBlock", [&](fm::forms::EventArgs&) { fm::forms::put(f2->control("User2"), "Value", 1); });
  ASSERT_EQ(f1->Load(), S_OK) << f1->load_error();
  // Form2 binds the diagram: the probe of User2's input, and the plain head's path invalid. Nothing runs before
  // the next message loop, and Form1's Initialize did nothing more.
  EXPECT_EQ(joined(), "User2.InvalidateGroup(0), User2.ValidateGroup(0), User2.InvalidateGroup(0)");
  trace_lines().clear();
  pump();
  // The text box is a plain head: its wire runs with its current text; User2 hands the text back.
  EXPECT_EQ(joined(), "Wire1.Action(\"7\"), User2.RunBlock, User2.StatusReady, Wire2.Action(\"7\"), Wire2.Done, "
                      "User2.ErrorOut, User2.ControlOut, Wire1.Done");
  EXPECT_EQ(fm::forms::get(f1->control("Text1"), "Text").to_text(), "7");
  // The text box, a plain control, has neither the trigger event (none is named) nor the validity events.
  EXPECT_EQ(log.joined(), "Trigger event  not found! | Validation event InvalidateGroup not found! | "
                          "Validation event ValidateGroup not found!");
}

// Wires 17 and 52 carry the source's Value to User5 and User4 (one ring); User5's handler puts its Value, wire 16
// takes it to User1, whose handler puts User4.Value (and in one case its own); wire 15 goes on to User2; wire 52
// then runs User4, and wire 25 carries what User1 put to User3.
struct MainRoad : WireForms {
  LoadedForm* form = nullptr;
  ComPtr<IDispatch> source_x;
  void build(bool user1_puts_its_value) {
    form = declare("Form1", "Form Form1\n  Begin Test.Source Source1\n  End\n"
                            "  Begin FmCore.User.1 User5\n  End\n  Begin FmCore.User.1 User4\n  End\n"
                            "  Begin FmCore.User.1 User1\n  End\n  Begin FmCore.User.1 User2\n  End\n"
                            "  Begin FmCore.User.1 User3\n  End\n" +
                                wire("Wire17", "Form1.Source1.DataReady:Value", "Form1.User5.InputX", 1) +
                                wire("Wire52", "Form1.Source1.DataReady:Value", "Form1.User4.InputX", 1) +
                                wire("Wire16", "Form1.User5.StatusReady:Value", "Form1.User1.InputX") +
                                wire("Wire15", "Form1.User1.StatusReady:Value", "Form1.User2.InputX") +
                                wire("Wire25", "Form1.User4.StatusReady:Value", "Form1.User3.InputX") + "End\n");
    form->on("User5_RunBlock", [this](fm::forms::EventArgs&) {
      fm::forms::put(form->control("User5"), "Value", fm::forms::get(form->control("User5"), "InputX"));
    });
    form->on("User1_RunBlock", [this, user1_puts_its_value](fm::forms::EventArgs&) {
      const Variant x = fm::forms::get(form->control("User1"), "InputX");
      fm::forms::put(form->control("User4"), "Value", x);
      if (user1_puts_its_value) fm::forms::put(form->control("User1"), "Value", x);
    });
    form->on("Form_Load", [this](fm::forms::EventArgs&) {
      record(form);
      fm::forms::call(form->control("Wire17"), "Initialize");
    });
    ASSERT_EQ(form->Load(), S_OK) << form->load_error();
    source_x = form->control("Source1");
    // The source's first run at the start delivers (empty) data, so the flow comes to rest with valid paths.
    source()->after_run = [this] { source()->FireEvent(7); };
    pump();
    source()->after_run = nullptr;
    trace_lines().clear();
    log.clear();
  }
  TestBlock* source() {
    return static_cast<TestBlock*>(static_cast<fm::ctl::ControlBase*>(fm::forms::get(source_x, "Object").pdispVal));
  }
  void chunk() {
    fm::SafeArray a = fm::SafeArray::create(VT_R4, {{4, 0}, {217, 0}});
    auto e = a.elements<float>();
    for (std::size_t i = 0; i < e.size(); ++i) e[i] = static_cast<float>(i) * 0.5f;
    source()->m_value = Variant(std::move(a));
    source()->FireEvent(7);  // DataReady, no arguments
  }
};

TEST_F(MainRoad, OneChunkWhenUser1PutsItsValue) {
  build(true);
  chunk();
  EXPECT_EQ(joined(),
            "Source1.DataReady, User5.InvalidateGroup(0), User1.InvalidateGroup(0), User2.InvalidateGroup(0), "
            "User4.InvalidateGroup(0), User3.InvalidateGroup(0), "
            "Wire17.Action(array), User5.RunBlock, User5.StatusReady, Wire16.Action(array), User1.RunBlock, "
            "User1.StatusReady, Wire15.Action(array), User2.RunBlock, User2.ValidateGroup(1), User2.ErrorOut, "
            "User2.ControlOut, Wire15.Done, User1.ErrorOut, User1.ControlOut, Wire16.Done, User5.ErrorOut, "
            "User5.ControlOut, Wire17.Done, "
            "Wire52.Action(array), User4.RunBlock, User4.StatusReady, Wire25.Action(array), User3.RunBlock, "
            "User3.ValidateGroup(1), User3.ErrorOut, User3.ControlOut, Wire25.Done, User4.ErrorOut, User4.ControlOut, "
            "Wire52.Done");
  EXPECT_TRUE(log.lines().empty()) << log.joined();
  Variant at3 = fm::forms::get(form->control("User3"), "InputX");
  ASSERT_TRUE(at3.vt & VT_ARRAY);
  fm::SafeArray copy = fm::SafeArray::copy_of(at3.parray);
  EXPECT_EQ(copy.dims(), 2u);
  EXPECT_EQ(copy.count(1), 4u);
  EXPECT_EQ(copy.count(2), 217u);
  EXPECT_EQ(*copy.at<float>({3, 216}), (216 * 4 + 3) * 0.5f);
}

TEST_F(MainRoad, OneChunkWhenUser1PutsNoValue) {
  build(false);
  chunk();
  EXPECT_EQ(joined(),
            "Source1.DataReady, User5.InvalidateGroup(0), User1.InvalidateGroup(0), User2.InvalidateGroup(0), "
            "User4.InvalidateGroup(0), User3.InvalidateGroup(0), "
            "Wire17.Action(array), User5.RunBlock, User5.StatusReady, Wire16.Action(array), User1.RunBlock, "
            "User1.ValidateGroup(1), User2.ValidateGroup(0), User1.ErrorOut, User1.ControlOut, Wire16.Done, "
            "User5.ErrorOut, User5.ControlOut, Wire17.Done, "
            "Wire52.Action(array), User4.RunBlock, User4.StatusReady, Wire25.Action(array), User3.RunBlock, "
            "User3.ValidateGroup(1), User3.ErrorOut, User3.ControlOut, Wire25.Done, User4.ErrorOut, User4.ControlOut, "
            "Wire52.Done");
  Variant at2 = fm::forms::get(form->control("User2"), "InputX");
  EXPECT_FALSE(at2.vt & VT_ARRAY);  // wire 15 delivered nothing
}

}  // namespace
