// OptionButton on a form: the group of one container, every Value put running the block, the click path without
// waiting for ControlIn, and the stored settings.
#include <gtest/gtest.h>

#include <string>

#include "platform/forms/Choices.h"
#include "platform/ole/Font.h"
#include "uicontrols/tests/FormScene.h"

namespace {

using fm::Variant;
using Options = fmui::testing::FormScene;
using fmui::testing::control;

constexpr LONG kControlIn = 0x68030017;
constexpr LONG kValue = 0x68030003;

std::string run(const char* name) {
  const std::string n = name;
  return n + ".RunBlock, " + n + ".ErrorOut(0,\"No Errors\"), " + n + ".DataReady, " + n + ".ControlOut";
}

// Buttons A, B and C in Frame1, D in Frame2, a plain option button beside A.
std::string two_frames() {
  return control("Forms.Frame", "Frame1",
                 control("FmUICtls.OptionButton", "OptionA") + control("Forms.OptionButton", "Plain") +
                     control("FmUICtls.OptionButton", "OptionB") + control("FmUICtls.OptionButton", "OptionC")) +
         control("Forms.Frame", "Frame2", control("FmUICtls.OptionButton", "OptionD", "    Value = True\n"));
}

TEST_F(Options, AClickRunsTheRestOfItsGroupFirst) {
  start(two_frames());
  inner<fm::forms::OptionButton>("Plain", "Option1");  // (a plain button has no constituent)
  fm::forms::put(form->control("Plain"), "Value", true);
  trace();
  inner<fm::forms::OptionButton>("OptionB", "Option1")->click();
  EXPECT_EQ(trace(), run("OptionA") + ", " + run("OptionC") + ", OptionB.Click, " + run("OptionB"));
  EXPECT_EQ(fm::forms::get(form->control("OptionD"), "Value").boolVal, VARIANT_TRUE);
  EXPECT_EQ(fm::forms::get(form->control("Plain"), "Value").boolVal, VARIANT_TRUE);
  // A selects: B is cleared (and runs) before A's Click.
  inner<fm::forms::OptionButton>("OptionA", "Option1")->click();
  EXPECT_EQ(trace(), run("OptionB") + ", " + run("OptionC") + ", OptionA.Click, " + run("OptionA"));
  EXPECT_EQ(fm::forms::get(form->control("OptionB"), "Value").boolVal, VARIANT_FALSE);
}

TEST_F(Options, EveryValuePutRunsTheBlock) {
  start(two_frames());
  fm::forms::put(form->control("OptionC"), "Value", false);  // not selected: still a run
  EXPECT_EQ(trace(), run("OptionC"));
  fm::forms::put(form->control("OptionC"), "Value", true);  // the click path, then the put's own run
  EXPECT_EQ(trace(), run("OptionA") + ", " + run("OptionB") + ", OptionC.Click, " + run("OptionC") + ", " +
                         run("OptionC"));
}

TEST_F(Options, TheClickPathIgnoresAControlInWireButNotAnInvalidControlIn) {
  start(two_frames());
  fm::forms::put(form->control("OptionB"), "PropertyValid", true, kControlIn);  // wired
  trace();
  inner<fm::forms::OptionButton>("OptionB", "Option1")->click();
  EXPECT_EQ(trace(), run("OptionA") + ", " + run("OptionC") + ", OptionB.Click, " + run("OptionB"));
  fm::forms::put(form->control("OptionA"), "InvalidProperty", kControlIn);
  inner<fm::forms::OptionButton>("OptionA", "Option1")->click();
  EXPECT_EQ(trace(), run("OptionB") + ", " + run("OptionC") + ", OptionA.Click");
  // Value belongs to no input.
  EXPECT_EQ(fm::forms::get(form->control("OptionA"), "PropertyValid", kValue).boolVal, VARIANT_FALSE);
  fm::forms::put(form->control("OptionA"), "PropertyValid", true, kValue);
  EXPECT_EQ(fm::forms::get(form->control("OptionA"), "PropertyValid", kControlIn).boolVal, VARIANT_FALSE);
  EXPECT_EQ(trace(), "");
}

TEST_F(Options, StoredSettingsLoad) {
  start(control("FmUICtls.OptionButton", "OptionButton3") +
        control("FmUICtls.OptionButton", "Option2",
                "    Value = True\n    Visible = False\n    Caption = \"Rat\"\n    Font = Font(\"Arial\", 8.25)\n"
                "    FlowmeshInfo8 = \"t\"\n"));
  EXPECT_EQ(fm::forms::get(form->control("OptionButton3"), "Caption").to_text(), "Option3");  // a new instance
  EXPECT_EQ(fm::forms::get(form->control("OptionButton3"), "FlowmeshInfo", 8).to_text(), "");
  auto* option2 = inner<fm::forms::OptionButton>("Option2", "Option1");
  ASSERT_TRUE(option2);
  EXPECT_TRUE(option2->value());
  EXPECT_TRUE(option2->looks().visible);
  EXPECT_EQ(fm::forms::get(form->control("Option2"), "Caption").to_text(), "Rat");
  EXPECT_EQ(fm::forms::get(form->control("Option2"), "FontSize").to_i4(), 8);
  EXPECT_EQ(fm::forms::get(form->control("Option2"), "FlowmeshInfo", 8).to_text(), "t");
  EXPECT_EQ(fm::forms::get(form->control("Option2"), "ToolTipText").to_text(), "");
  // The owner is the container that holds it: here the form.
  Variant owner = fm::forms::get(form->control("Option2"), "Owner");
  EXPECT_EQ(fm::forms::get(owner.pdispVal, "Name").to_text(), "Form3");
}

}  // namespace
