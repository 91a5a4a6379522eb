// CheckBox: the click path by the user and the program, the forwarded properties, the key events by reference
// and the stored settings.
#include <gtest/gtest.h>

#include <string>

#include "platform/ole/Font.h"
#include "uicontrols/CheckBox.h"
#include "uicontrols/tests/UITestSupport.h"

namespace {

using fm::Variant;
using fmui::CheckBox;
using Box = fmui::testing::Hosted<CheckBox>;

// Drives a hosted check box and compares the events it raises, written out as text, with an
// expected string. Each test builds its own box and acts on the inner box, as a user would, or
// through property puts, as a program would. Reading events() returns what was recorded since the
// last read and empties the record, so a read whose result is dropped marks where the checked part
// begins. The closing tests pass the settings through a property bag, and a second box built from
// that bag shows what survives.
constexpr LONG kControlIn = 0x68030016;
// One complete, uncancelled run in the order ExecuteBlock raises it. An ampersand marks an
// argument passed by reference. A control with a data group would raise ValidateGroup between
// DataReady and ControlOut; its absence here is part of the expectation.
const char* const kRun = "RunBlock, ErrorOut(&self,0,\"No Errors\"), DataReady, ControlOut";



TEST(CheckBox, ANewInstanceIsCaptionedWithItsName) {
  Box b("Check7");
  EXPECT_EQ(b.get("Caption").to_text(), "Check7");
  EXPECT_EQ(b.get("Value").boolVal, VARIANT_FALSE);
  EXPECT_FLOAT_EQ(b.control->ScaleWidth(), 1200.0f);
  EXPECT_FLOAT_EQ(b.control->ScaleHeight(), 480.0f);
}

// With ControlIn not wired, the new value is enough to run at once, and Click follows only after
// ControlOut. A handler of Click therefore sees a finished run. The second click shows that
// clearing the box runs the block just as checking it does.
TEST(CheckBox, TheUsersClickRunsTheBlockThenRaisesClick) {
  Box b("Check1");
  b.control->inner().click();
  EXPECT_EQ(b.events(), std::string(kRun) + ", Click");
  EXPECT_EQ(b.get("Value").boolVal, VARIANT_TRUE);
  b.control->inner().click();
  EXPECT_EQ(b.events(), std::string(kRun) + ", Click");
  EXPECT_EQ(b.get("Value").boolVal, VARIANT_FALSE);
  b.control->inner().SetEnabled(false);  // a disabled box takes no click
  b.control->inner().click();
  EXPECT_EQ(b.events(), "");
}

// The same through the extender's Enabled, as the windows enable a placed box.
TEST(CheckBox, EnabledThroughTheExtender) {
  Box b("Check1");
  constexpr DISPID kExtenderEnabled = static_cast<DISPID>(0x8001000D);
  // One put on the extender has to reach both the user control and its inner box, which is why
  // both are read back, and it raises no event of its own in either direction.
  ASSERT_EQ(b.driver.put(kExtenderEnabled, Variant(false)), S_OK);
  EXPECT_FALSE(b.control->inner().GetEnabled());
  EXPECT_FALSE(b.control->GetEnabled());
  b.control->inner().click();
  EXPECT_EQ(b.events(), "");
  ASSERT_EQ(b.driver.put(kExtenderEnabled, Variant(true)), S_OK);
  EXPECT_TRUE(b.control->inner().GetEnabled());
  EXPECT_TRUE(b.control->GetEnabled());
  b.control->inner().click();
  EXPECT_EQ(b.events(), std::string(kRun) + ", Click");
}

TEST(CheckBox, AClickWithAWiredControlInWaitsForIt) {
  Box b("Check1");
  // Marking ControlIn valid by its DISPID also marks it as wired. From then on SetInputValid holds
  // back a run until ControlIn itself has been put. All inputs are already valid, so this put
  // raises a ValidateGroup, which the next read discards.
  b.put_indexed("PropertyValid", kControlIn, true);
  b.events();
  // The click sets the input as arrived, but the wired ControlIn has not come yet, so
  // ValidateGroup is raised in place of the run. Click does not depend on the run and is raised
  // all the same.
  b.control->inner().click();
  EXPECT_EQ(b.events(), "ValidateGroup(&0), Click");
  b.put("Value", false);  // the box as it stands when ControlIn comes
  b.events();
  // The put completes the waiting input and the block runs with the value of that moment, False.
  // Click is missing because the box itself did not change here.
  b.put("ControlIn", true);
  EXPECT_EQ(b.events(), kRun);
  EXPECT_EQ(b.get("Value").boolVal, VARIANT_FALSE);
}

TEST(CheckBox, ACancelledRunStillRaisesClick) {
  Box b("Check1");
  fm::EventConnection cancel = fm::connect_events(b.control->unknown(), [&](DISPID d, DISPPARAMS*) {
    // Event 8 is RunBlock: the protocol events follow the control's own, so seven own events plus
    // kRunBlock, 1, give 8. The cancel has to come from inside this handler, since ExecuteBlock
    // clears CancelBlock just before raising RunBlock and reads it right after.
    if (d == 8) b.put("CancelBlock", true);
  });
  b.put("Value", true);
  EXPECT_EQ(b.events(), "RunBlock, ValidateGroup(&0), Click");
}

TEST(CheckBox, ValuePuts) {
  struct Case {
    const char* what;
    Variant before, put;
    const char* events;
    bool after;
  } cases[] = {
      {"checks", false, true, "run", true},
      {"unchanged", true, true, "", true},
      {"5 checks", false, static_cast<std::int32_t>(5), "run", true},
      {"clears", true, false, "run", false},
  };
  for (const Case& c : cases) {
    Box b("Check1");
    // This put may run the block and mark Value as changed, so the events are emptied and the
    // count of changes is taken after it. Only the put under test is then measured.
    b.put("Value", c.before);
    b.events();
    const std::size_t changed = b.control->changed_properties().size();
    EXPECT_EQ(b.put("Value", c.put), S_OK) << c.what;
    // A put that leaves the value as it was raises nothing, yet it still counts as a change below.
    // The number 5 is taken as True and reads back as a Boolean.
    EXPECT_EQ(b.events(), std::string(c.events) == "run" ? std::string(kRun) + ", Click" : "") << c.what;
    EXPECT_EQ(b.get("Value").boolVal != 0, c.after) << c.what;
    // "Value" is marked changed after the click path, every time.
    EXPECT_EQ(b.control->changed_properties().size(), changed + 1) << c.what;
    EXPECT_EQ(b.control->changed_properties().back(), "Value") << c.what;
    EXPECT_EQ(b.save()->ReadProperty("Value").boolVal != 0, c.after) << c.what;
  }
}

TEST(CheckBox, ForwardedPropertiesAndTheirRefusals) {
  Box b("Check1");
  // The control's own ToolTipText (the extender answers that name first).
  fm::DispatchDriver own(fm::ComPtr<IDispatch>(b.control->self_dispatch()));
  // The put is accepted but the control's own member still reads as empty text. The tip that is
  // shown goes through the extender, as the saving test does it.
  EXPECT_EQ(own.put(0x68030004, Variant("tip")), S_OK);
  Variant tip;
  EXPECT_EQ(own.get(0x68030004, &tip), S_OK);
  EXPECT_EQ(tip.to_text(), "");
  EXPECT_EQ(b.put("MousePointer", static_cast<std::int16_t>(4)), CTL_E_INVALIDPROPERTYVALUE);
  EXPECT_EQ(b.put("Alignment", static_cast<std::int16_t>(2)), CTL_E_INVALIDPROPERTYVALUE);
  EXPECT_TRUE(b.control->changed_properties().empty());  // neither the tip nor a refusal is a change
  EXPECT_EQ(b.put("MousePointer", static_cast<std::int16_t>(11)), S_OK);
  EXPECT_EQ(b.put("Enabled", false), S_OK);
  EXPECT_FALSE(b.control->inner().GetEnabled());
  EXPECT_FALSE(b.control->GetEnabled());
  EXPECT_EQ(b.put("Caption", "Auto"), S_OK);
  // The names stand in the order of the accepted puts, one entry for each. The refused
  // MousePointer 4 and Alignment 2 left no entry.
  EXPECT_EQ(fm::testing::joined(b.control->changed_properties()), "MousePointer,Enabled,Caption");
  EXPECT_EQ(b.control->inner().looks().mouse_pointer, 11);
  EXPECT_EQ(b.driver.call("Refresh"), S_OK);
  EXPECT_EQ(b.control->inner().looks().refreshes, 1);
}

TEST(CheckBox, FontSizesAreWholePoints) {
  Box b("Check1");
  struct Case {
    float size;
    SHORT reads;
  } cases[] = {{8.25f, 8}, {10.5f, 10}, {11.5f, 12}, {9.75f, 10}};
  // Halves go to the even number: 10.5 reads 10 and 11.5 reads 12, while 8.25 and 9.75 go to the
  // nearest, 8 and 10. The font is set on the inner box directly, so these rounds add nothing to
  // the changed properties checked at the end.
  for (const Case& c : cases) {
    b.control->inner().put_Font(fm::ole::Font::create({"Arial", c.size}).get());
    EXPECT_EQ(b.get("FontSize").iVal, c.reads) << c.size;
  }
  auto font = fm::ole::Font::create({"Arial", 9.75f, true});
  // Putting a whole font reports its parts first and Font last. The size passes through the
  // whole-point FontSize on the way, so 9.75 comes back as 10 while the name and the bold flag are
  // kept.
  EXPECT_EQ(b.driver.putref(0xFFFFFE00 /* Font */, Variant(static_cast<IDispatch*>(font.get()))), S_OK);
  const fm::ole::FontDesc d = fm::ole::font_desc_of(b.get("Font").pdispVal);
  EXPECT_EQ(d.size, 10.0f);
  EXPECT_TRUE(d.bold);
  EXPECT_EQ(d.name, "Arial");
  EXPECT_EQ(fm::testing::joined(b.control->changed_properties()), "FontBold,FontItalic,FontName,FontSize,Font");
}

TEST(CheckBox, KeyArgumentsGoByReference) {
  Box b("Check1");
  fm::EventConnection swallow = fm::connect_events(b.control->unknown(), [](DISPID d, DISPPARAMS* p) {
    // KeyPress is event 3 and its only argument is a pointer to the caller's key code. Writing 0
    // through it changes the variable the inner box passed in, which is how a handler swallows a
    // key.
    if (d == 3) *p->rgvarg[0].piVal = 0;  // KeyPress: KeyAscii = 0
  });
  SHORT key = 'a';
  b.control->inner().key_press(key);
  EXPECT_EQ(key, 0);  // the recorder saw 97 before the handler swallowed it
  SHORT code = 13, shift = 1;
  b.control->inner().key_down(code, shift);
  b.control->inner().mouse_up(1, 0, 2.5f, 3.0f);
  EXPECT_EQ(b.events(), "KeyPress(&97), KeyDown(&13,&1), MouseUp(&1,&0,&2.5,&3)");
}

TEST(CheckBox, SavingAndLoadingKeepsTheSettings) {
  Box b("Check1");
  b.put("Caption", "Auto gain");
  b.put("Alignment", static_cast<std::int16_t>(1));
  b.put("Appearance", static_cast<std::int16_t>(0));
  b.put("BackColor", static_cast<std::int32_t>(0x00112233));
  b.put("ForeColor", static_cast<std::int32_t>(0x00445566));
  b.put("MaskColor", static_cast<std::int32_t>(0x00778899));
  b.put("UseMaskColor", true);
  b.put("RightToLeft", true);
  b.put("CausesValidation", false);
  b.put("MousePointer", static_cast<std::int16_t>(2));
  b.put("FontName", "Arial");
  b.put("FontSize", static_cast<std::int16_t>(12));
  b.put("FontItalic", true);
  b.put("Value", true);
  b.put_indexed("FlowmeshInfo", 8, "tag");
  fm::DispatchDriver(b.box.extender("Check1")).put("ToolTipText", Variant("Shown tip"));
  auto bag = b.save();
  EXPECT_EQ(fm::testing::joined(bag->names()),
            "Alignment,Appearance,BackColor,Caption,CausesValidation,Enabled,Font,ForeColor,MaskColor,MousePointer,"
            "RightToLeft,ToolTipText,UseMaskColor,Value,Visible,FlowmeshInfo8");

  Box loaded("Check1", bag.get());
  // No input is wired in the new instance, so the stored True runs the block during loading.
  // Handlers must expect events before the host has touched the control.
  EXPECT_EQ(loaded.events(), std::string(kRun) + ", Click");  // the stored Value takes the click path
  struct Case {
    const char* member;
    const char* text;
  } cases[] = {{"Caption", "Auto gain"}, {"Alignment", "1"},   {"Appearance", "0"},     {"BackColor", "1122867"},
               {"ForeColor", "4478310"}, {"MaskColor", "7833753"}, {"UseMaskColor", "True"}, {"RightToLeft", "True"},
               {"CausesValidation", "False"}, {"MousePointer", "2"}, {"FontName", "Arial"}, {"FontSize", "12"},
               {"FontItalic", "True"},   {"Value", "True"},   {"Enabled", "True"},     {"Visible", "True"}};
  for (const Case& c : cases) {
    Variant v = loaded.get(c.member);
    // Booleans are spelled out here and the other values compared through their text, so one table
    // covers them all. The colours appear in decimal: 0x00112233 is 1122867.
    EXPECT_EQ(v.vt == VT_BOOL ? (v.boolVal ? "True" : "False") : v.to_text().value_or("?"), c.text) << c.member;
  }
  EXPECT_EQ(loaded.get("FlowmeshInfo", 8).to_text(), "tag");
  EXPECT_EQ(loaded.control->inner().looks().tool_tip_text, "Shown tip");
}

TEST(CheckBox, LoadingShowsTheBoxAndSkipsWhatIsMissing) {
  auto bag = fm::ole::PropertyBag::create();
  bag->WriteProperty("Visible", Variant(false));
  bag->WriteProperty("Enabled", Variant(false));
  bag->WriteProperty("MousePointer", Variant("not a number"));  // cannot apply: skipped
  Box b("Check1", bag.get());
  // A stored Visible of False does not hide the inner box, whereas a stored Enabled of False
  // reaches both the inner box and the control. MousePointer keeps its default 0 after the failed
  // conversion, and the load as a whole still succeeds.
  EXPECT_TRUE(b.control->inner().looks().visible);
  EXPECT_FALSE(b.control->inner().GetEnabled());
  EXPECT_FALSE(b.control->GetEnabled());
  EXPECT_EQ(b.get("MousePointer").iVal, 0);
  EXPECT_EQ(b.get("Caption").to_text(), "");  // a loaded instance has no default caption
  EXPECT_EQ(b.get("UseMaskColor").boolVal, VARIANT_TRUE);
  EXPECT_EQ(b.box.load_result(), S_OK);
}

}  // namespace
