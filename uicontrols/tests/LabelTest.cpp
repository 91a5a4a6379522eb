// Label: the Caption of any scalar (no input), ControlIn as the only input, the stored settings and the
// page-less message box.
#include <gtest/gtest.h>

#include <string>

#include "platform/win/MessageBox.h"
#include "uicontrols/Label.h"
#include "uicontrols/tests/UITestSupport.h"

namespace {

using fm::Variant;
using fmui::Label;
using Shown = fmui::testing::Hosted<Label>;

// Puts values of several types into a hosted Label's Caption and checks the text shown, the events
// raised and the properties reported as changed. A Caption put changes the display without
// starting a run, while ControlIn starts one at once. A Null, built by the helper here, is the
// value that Caption refuses. Settings go through a property bag into a second label, and loading
// them raises no event.
Variant null() {
  Variant v;
  v.vt = VT_NULL;
  return v;
}
const char* const kRun = "RunBlock, ErrorOut(&self,0,\"No Errors\"), DataReady, ControlOut";

TEST(Label, ACaptionShowsTheValuesTextAndRunsNothing) {
  // The text follows the value's own type: 97.3f must give "97.3", although the same number
  // widened to a double is about 97.300003.
  struct Case {
    Variant value;
    const char* text;
  } cases[] = {{Variant(97.3f), "97.3"}, {Variant(5), "5"}, {Variant(97.25), "97.25"}, {Variant(true), "True"},
               {Variant("SpO2"), "SpO2"}};
  // One label takes the values in turn, so the last, "SpO2", is what the refused put further down
  // must leave in place.
  Shown l("Label12");
  for (const Case& c : cases) {
    ASSERT_EQ(l.put("Caption", c.value), S_OK) << c.text;
    EXPECT_EQ(l.control->inner().caption(), c.text);
    const Variant got = l.get("Caption");
    EXPECT_EQ(got.vt, VT_BSTR);
    EXPECT_EQ(got.to_text(), c.text);
  }
  EXPECT_EQ(l.events(), "");
  // The report names the property even though no event was raised.
  EXPECT_EQ(l.control->changed_properties().back(), "Caption");
  EXPECT_NE(l.put("Caption", null()), S_OK);
  EXPECT_EQ(l.control->inner().caption(), "SpO2");
}

TEST(Label, ControlInIsItsOnlyInput) {
  Shown l("Label1");
  EXPECT_EQ(l.get("Caption").to_text(), "Label1");
  l.put("ControlIn", true);
  // No click and no wiring is needed: the put itself starts the whole run.
  EXPECT_EQ(l.events(), kRun);
  EXPECT_EQ(l.get("PropertyValid", 0x68030014).boolVal, VARIANT_TRUE);
  EXPECT_EQ(l.get("PropertyValid", 0x68030002).boolVal, VARIANT_FALSE);  // Caption is no input
}

TEST(Label, SavingAndLoadingKeepsTheSettings) {
  Shown l("Label12");
  l.put("Caption", 98.5);
  l.put("Alignment", static_cast<std::int16_t>(2));
  l.put("BorderStyle", static_cast<std::int16_t>(1));
  l.put("BackStyle", static_cast<std::int16_t>(0));
  l.put("ForeColor", static_cast<std::int32_t>(0x000000FF));
  l.put("FontName", "Arial");
  l.put_indexed("FlowmeshInfo", 8, "spo2");
  // An Alignment of 3 is refused, and the 2 set before it must survive, as the reloaded label
  // shows.
  EXPECT_NE(l.put("Alignment", static_cast<std::int16_t>(3)), S_OK);
  auto bag = l.save();
  // Names are compared in written order. The Caption put as the number 98.5 comes back from the
  // bag as the text "98.5".
  EXPECT_EQ(fm::testing::joined(bag->names()),
            "Alignment,Appearance,BackColor,BackStyle,BorderStyle,Caption,Enabled,Font,ForeColor,MousePointer,"
            "RightToLeft,ToolTipText,FlowmeshInfo8");
  Shown loaded("Label12", bag.get());
  struct Case {
    const char* member;
    const char* text;
  } cases[] = {{"Caption", "98.5"}, {"Alignment", "2"},     {"BorderStyle", "1"}, {"BackStyle", "0"},
               {"ForeColor", "255"}, {"FontName", "Arial"}, {"Enabled", "True"}};
  for (const Case& c : cases) {
    Variant v = loaded.get(c.member);
    EXPECT_EQ(v.vt == VT_BOOL ? (v.boolVal ? "True" : "False") : v.to_text().value_or("?"), c.text) << c.member;
  }
  EXPECT_EQ(loaded.get("FlowmeshInfo", 8).to_text(), "spo2");
  EXPECT_EQ(loaded.events(), "");
}

TEST(Label, ShowPropertyPagesSaysThereIsNoPage) {
  Shown l("Label1");
  fm::dialog_answer_next(IDOK);
  Variant r;
  EXPECT_EQ(l.driver.call("ShowPropertyPages", {}, &r), S_OK);
  EXPECT_EQ(r.boolVal, VARIANT_TRUE);
  ASSERT_EQ(fm::dialog_records().size(), 1u);
  // The box is titled with the control's kind, not with the instance name Label1.
  EXPECT_EQ(fm::dialog_records()[0].caption, "Label");
}

}  // namespace
