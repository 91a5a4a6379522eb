// Framework-built blocks on a form: found by ProgID and by "Library.Coclass", loaded from their stream in hex,
// their events reaching the form's handlers by control and event name, before a Wire triggered by the same event.
#include "platform/com/ClassRegistry.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/tests/Fixture.h"
#include "platform/ole/OleInterfaces.h"
#include "platform/ole/Stream.h"
#include "platform/win/Messages.h"
#include "testing/Deliverables.h"

namespace formstest {
namespace {

using fm::ComPtr;

// Makes a fresh instance of the class registered under prog_id, gives it its new-instance state
// with InitNew, and returns what it saves as hex, ready for a Stream setting in a layout. The
// class must be registered before the call. If creation fails, the expectation records it and the
// result is an empty string.
std::string saved_block(const char* prog_id) {
  CLSID clsid{};
  const std::u16string w = fm::utf8_to_utf16(prog_id);
  EXPECT_EQ(CLSIDFromProgID(w.c_str(), &clsid), S_OK);
  ComPtr<IPersistStreamInit> block;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistStreamInit, block.put_void()), S_OK);
  // EXPECT_EQ lets the function go on after a failure, so without this return a failed creation
  // would be followed by calls through a null pointer.
  if (!block) return {};
  block->InitNew();
  auto stream = fm::ole::MemoryStream::create();
  EXPECT_EQ(block->Save(stream.get(), TRUE), S_OK);
  return stream->hex();
}

using BlocksOnFormsTest = FormsFixture;

TEST_F(BlocksOnFormsTest, AUserBlocksRunBlockReachesTheFormsHandler) {
  // Registration comes before the layout text, because building that text already creates both
  // blocks through saved_block.
  ASSERT_EQ(fm::testing::register_deliverables({"Nestbay", "FmCore"}), S_OK);
  // The layout spells the second class in lower case and saved_block spells it in mixed case, so
  // the test also needs a lookup that ignores case.
  const std::string layout = "Form Form6\n"
                             "  Begin FmCore.User.1 User1\n    Stream = " + saved_block("FmCore.User.1") + "\n  End\n"
                             "  Begin fmcorelib.constant Constant1\n    Stream = " + saved_block("FMCORELib.Constant") +
                             "\n  End\n"
                             "End\n";
  TestForm* f = declare("Form6", layout);
  // The handler writes back to the very block that raised the event. The trace entry is pushed
  // before the put, so it shows only that the handler was entered.
  f->on("User1_RunBlock", [](fm::forms::EventArgs& a) {
    trace().push_back("User1_RunBlock");
    fm::forms::put(a.form->control("User1"), "Value", 5);
  });
  ASSERT_EQ(f->Load(), S_OK) << f->load_error();
  ASSERT_EQ(f->control_count(), 2u);
  fm::forms::put(f->control("User1"), "ControlIn", true);
  EXPECT_EQ(joined(), "User1_RunBlock");
  // The 5 can only be seen if the put inside the handler reached the block.
  EXPECT_EQ(fm::forms::get(f->control("User1"), "Value").to_i4(), 5);
  EXPECT_TRUE(fm::forms::runtime_errors().empty());
  // Blocks know the protocol's names; the form's plain controls do not.
  EXPECT_NE(fm::dispid_of(f->control("Constant1").get(), "FlowmeshInfo"), DISPID_UNKNOWN);
  ASSERT_EQ(f->Unload(), S_OK);
}

}  // namespace
}  // namespace formstest

namespace formstest {
namespace {

TEST_F(BlocksOnFormsTest, TheFormsHandlerOfAClickRunsBeforeAWireTriggeredByIt) {
  ASSERT_EQ(fm::testing::register_deliverables({"Nestbay", "FmCore", "Wire"}), S_OK);
  const std::string layout = "Form Form1\n"
                             "  Begin Forms.CommandButton Command1\n  End\n"
                             "  Begin FmCore.User.1 User1\n    Stream = " + saved_block("FmCore.User.1") + "\n  End\n"
                             "  Begin WIRE.WireCtrl.1 Wire1\n"
                             "    Trigger = \"Form1.Command1.Click\"\n"
                             "    Sink = \"Form1.User1.ControlIn\"\n"
                             "  End\n"
                             "End\n";
  TestForm* f = declare("Form1", layout);
  // Wire1 is started from Form_Load, when the controls it names as trigger and sink can already be
  // found on the form.
  f->on("Form_Load", [](fm::forms::EventArgs& a) { fm::forms::call(a.form->control("Wire1"), "Initialize"); });
  f->on("Command1_Click", [](fm::forms::EventArgs&) { trace().push_back("Command1_Click"); });
  f->on("User1_RunBlock", [](fm::forms::EventArgs&) { trace().push_back("User1_RunBlock"); });
  ASSERT_EQ(f->Load(), S_OK) << f->load_error();
  fm::pump_pending();  // the diagram's deferred start
  // Anything traced while loading or starting is dropped, so the check below sees the click alone.
  trace().clear();
  // Putting True into the button's Value raises its Click. The form's handler is traced first,
  // then the wire drives ControlIn of User1, whose RunBlock adds the second entry.
  fm::forms::put(f->control("Command1"), "Value", true);
  EXPECT_EQ(joined(), "Command1_Click, User1_RunBlock");
  EXPECT_TRUE(fm::forms::runtime_errors().empty());
}

}  // namespace
}  // namespace formstest
