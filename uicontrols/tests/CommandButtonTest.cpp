// CommandButton's shell: a new instance, the stored settings both ways, the kept picture and the message box.
#include <gtest/gtest.h>

#include <string>

#include "platform/forms/LateBound.h"
#include "platform/forms/Picture.h"
#include "platform/ole/Font.h"
#include "platform/win/MessageBox.h"
#include "uicontrols/CommandButton.h"
#include "uicontrols/tests/UITestSupport.h"

namespace {

using fm::ComPtr;
using fm::Variant;
using fmui::CommandButton;
using Button = fmui::testing::Hosted<CommandButton>;

// Drives a hosted CommandButton through its late-bound members and compares the events, property
// values and stored names with expected text. A click goes in through the inner button and
// ControlIn through a property put; together they decide whether the block validates or runs.
// Reading events() also empties the trace, so each comparison covers just what happened since the
// last one. Saved settings travel in a property bag from one instance to a second, which is then
// read back member by member.
TEST(CommandButton, ANewInstance) {
  Button b("CommandButton1");
  EXPECT_EQ(b.get("Caption").to_text(), "Button1");
  const Variant picture = b.get("Picture");
  // An ASSERT, because the next lines use pdispVal, which means nothing unless the variant really
  // holds an object.
  ASSERT_EQ(picture.vt, VT_DISPATCH);
  ASSERT_TRUE(picture.pdispVal);  // an empty picture, not Nothing
  EXPECT_EQ(fm::forms::get(picture.pdispVal, "Handle").to_i4(), 0);
  EXPECT_EQ(b.get("FlowmeshInfo", 8).to_text(), "");
  EXPECT_EQ(b.get("FlowmeshInfo", 1).iVal, 1200);
}

// As the index of PropertyValid, this number marks ControlIn as wired.
constexpr LONG kControlIn = 0x68030015;
// One complete run without the leading Click, because a run started by ControlIn has none; tests
// of a click put "Click, " in front.
const char* const kRun = "RunBlock, ErrorOut(&self,0,\"No Errors\"), DataReady, ControlOut";

TEST(CommandButton, AClickRunsTheBlockAndControlInAloneDoesNot) {
  Button b("Command1");
  b.put("ControlIn", true);
  EXPECT_EQ(b.events(), "");
  b.control->inner().click();
  EXPECT_EQ(b.events(), std::string("Click, ") + kRun);
  // The run has used up the click, so none is left waiting for a later ControlIn.
  EXPECT_FALSE(b.control->button_clicked());
  b.put("ControlIn", false);
  EXPECT_EQ(b.events(), "");
}

// With ControlIn wired a click only validates; the next ControlIn runs it. A ControlIn without a click is
// remembered, so the click after it runs at once.
TEST(CommandButton, AWiredControlInHoldsTheClickBack) {
  Button b("Command1");
  b.put_indexed("PropertyValid", kControlIn, true);
  EXPECT_EQ(b.events(), "");
  b.control->inner().click();
  EXPECT_EQ(b.events(), "Click, ValidateGroup(&0)");
  b.put("ControlIn", true);
  // No Click here: it was raised when the user clicked, and ControlIn adds just the run that was
  // held back.
  EXPECT_EQ(b.events(), kRun);
  // No click is pending now, so nothing is raised, but this ControlIn is kept for the next click.
  b.put("ControlIn", true);
  EXPECT_EQ(b.events(), "");
  b.control->inner().click();
  EXPECT_EQ(b.events(), std::string("Click, ") + kRun);
  // The remembered ControlIn served one click; this one has to wait again and so only validates.
  b.control->inner().click();
  EXPECT_EQ(b.events(), "Click, ValidateGroup(&0)");
}

// The Start/Reset button's run lasts the whole scan: a click handled inside it raises Click and nothing follows.
TEST(CommandButton, AClickDuringItsOwnRunRaisesClickOnly) {
  Button b("Command1");
  int clicks = 0;
  fm::EventConnection during = fm::connect_events(b.control->unknown(), [&](DISPID d, DISPPARAMS*) {
    // The shared events are numbered after the control's own, hence the sum. The counter limits
    // the handler to one nested click; without it, a nested run would raise DataReady again and
    // recurse.
    if (d == CommandButton::kSpec.own_events + fmui::kDataReady && clicks++ == 0) b.control->inner().click();
  });
  b.control->inner().click();
  EXPECT_EQ(b.events(), "Click, RunBlock, ErrorOut(&self,0,\"No Errors\"), DataReady, Click, ControlOut");
  EXPECT_FALSE(b.control->button_clicked());
  // Shows that the nested click was not kept: a ControlIn after the run finds nothing to start.
  b.put("ControlIn", true);
  EXPECT_EQ(b.events(), "");
}

// The window enables and disables a placed button through the extender's Enabled: Command1 and the user control
// follow, and a disabled button takes no click.
TEST(CommandButton, EnabledThroughTheExtender) {
  Button b("Command1");
  constexpr DISPID kExtenderEnabled = static_cast<DISPID>(0x8001000D);
  ASSERT_EQ(b.driver.put(kExtenderEnabled, Variant(false)), S_OK);
  EXPECT_FALSE(b.control->inner().GetEnabled());
  EXPECT_FALSE(b.control->GetEnabled());
  b.control->inner().click();
  EXPECT_EQ(b.events(), "");
  ASSERT_EQ(b.driver.put(kExtenderEnabled, Variant(true)), S_OK);
  EXPECT_TRUE(b.control->inner().GetEnabled());
  EXPECT_TRUE(b.control->GetEnabled());
  Variant v;
  ASSERT_EQ(b.driver.get(kExtenderEnabled, &v), S_OK);
  EXPECT_EQ(v.boolVal, VARIANT_TRUE);
  b.control->inner().click();
  EXPECT_EQ(b.events(), std::string("Click, ") + kRun);
}

TEST(CommandButton, SavingAndLoadingKeepsTheSettings) {
  Button b("CommandButton1");
  b.put("Caption", "Start");
  b.put("BackColor", static_cast<std::int32_t>(0x00C0FFC0));
  b.put("Cancel", true);
  b.put("Default", true);
  b.put("MousePointer", static_cast<std::int16_t>(11));
  b.put("MaskColor", static_cast<std::int32_t>(0x00FF00FF));
  b.put("RightToLeft", true);
  b.put("FontName", "Arial");
  b.put_indexed("FlowmeshInfo", 8, "t");
  ComPtr<IDispatch> picture = fm::forms::LoadPicture("C:\\Pulsara\\start.bmp");
  EXPECT_EQ(b.driver.putref(0x68030005, Variant(picture.get())), S_OK);
  auto bag = b.save();
  // The names are compared in the order they were written. FontName has no entry of its own; the
  // font is stored as Font.
  EXPECT_EQ(fm::testing::joined(bag->names()),
            "Appearance,BackColor,Cancel,Caption,CausesValidation,Default,Enabled,Font,MaskColor,MousePointer,"
            "Picture,RightToLeft,ToolTipText,UseMaskColor,Visible,FlowmeshInfo8");
  Button loaded("CommandButton1", bag.get());
  struct Case {
    const char* member;
    // Colours read back as decimal text: 0x00C0FFC0 is 192*65536 + 255*256 + 192 = 12648384.
    const char* text;
  } cases[] = {{"Caption", "Start"}, {"BackColor", "12648384"}, {"Cancel", "True"}, {"Default", "True"},
               {"MousePointer", "11"}, {"MaskColor", "16711935"}, {"RightToLeft", "True"}, {"FontName", "Arial"},
               {"Enabled", "True"}};
  for (const Case& c : cases) {
    Variant v = loaded.get(c.member);
    EXPECT_EQ(v.vt == VT_BOOL ? (v.boolVal ? "True" : "False") : v.to_text().value_or("?"), c.text) << c.member;
  }
  EXPECT_EQ(loaded.get("FlowmeshInfo", 8).to_text(), "t");
  // Compares object identity, not content: the loaded button holds the very picture that was set.
  EXPECT_EQ(loaded.get("Picture").pdispVal, picture.get());
  EXPECT_EQ(loaded.control->inner().picture(), picture.get());
}

TEST(CommandButton, LoadingShowsTheButtonAndKeepsTheRest) {
  auto bag = fm::ole::PropertyBag::create();
  bag->WriteProperty("Visible", Variant(false));
  bag->WriteProperty("Enabled", Variant(false));
  Button b("CommandButton1", bag.get());
  // The stored False for Visible is not applied, while the stored False for Enabled is.
  EXPECT_TRUE(b.control->inner().looks().visible);
  EXPECT_FALSE(b.control->inner().GetEnabled());
  EXPECT_FALSE(b.control->GetEnabled());
  EXPECT_EQ(b.get("Caption").to_text(), "");  // a loaded instance has no default caption
  EXPECT_EQ(b.get("Picture").pdispVal, nullptr);
}

TEST(CommandButton, ShowPropertyPagesSaysThereIsNoPage) {
  Button b("CommandButton1");
  // The answer has to be queued before the call, since the box takes it while the call is still
  // running.
  fm::dialog_answer_next(IDOK);
  Variant r;
  EXPECT_EQ(b.driver.call("ShowPropertyPages", {}, &r), S_OK);
  EXPECT_EQ(r.boolVal, VARIANT_TRUE);
  ASSERT_EQ(fm::dialog_records().size(), 1u);
  EXPECT_EQ(fm::dialog_records()[0].caption, "CommandButton");
}

}  // namespace
