/*
 * Checks the WireText.h parsers, which turn the text of a wire's ends into a form, control, index,
 * member and trigger. Most tests walk a table of texts with the expected parts, so a new rule is
 * usually one more row. Malformed texts are among the rows, since the parsers answer them with
 * defaults rather than an error.
 */
#include <gtest/gtest.h>

#include "core/wire/WireText.h"

namespace {

using namespace fm::wire;

// Parts are counted from the right, so a leading "Project" is dropped. A lone word is the control,
// not the member, and an empty middle part stays empty.
TEST(WireText, SplitKeepsTheLastThreeParts) {
  struct Case {
    const char* text;
    const char* form;
    const char* control;
    const char* member;
  } cases[] = {
      {"Form1.CKnob1.DataReady", "Form1", "CKnob1", "DataReady"},
      {"CKnob1.DataReady", "", "CKnob1", "DataReady"},
      {"Project.Form1.CKnob1.DataReady", "Form1", "CKnob1", "DataReady"},
      {"CKnob1", "", "CKnob1", ""},
      {"Form1..DataReady", "Form1", "", "DataReady"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    const WireTextParts p = SplitWireText(c.text);
    // The streamed text names the failing row, as all rows share these lines.
    EXPECT_EQ(p.form, c.form) << c.text;
    EXPECT_EQ(p.control, c.control) << c.text;
    EXPECT_EQ(p.member, c.member) << c.text;
  }
}

// An index of -1 means no parenthesis at all. Once one is open, a missing ")" is tolerated,
// non-digits give 0 and a number too large stops at 2147483647.
TEST(WireText, ControlPartIndex) {
  struct Case {
    const char* control;
    const char* name;
    long index;
  } cases[] = {
      {"CKnob1(3)", "CKnob1", 3}, {"CKnob1(abc", "CKnob1", 0}, {"CKnob1", "CKnob1", -1},
      {"X( -2)", "X", -2},        {"X(+7", "X", 7},            {"X(99999999999)", "X", 2147483647},
  };
  for (const Case& c : cases) {
    const ControlPart p = ParseControlPart(c.control);
    EXPECT_EQ(p.name, c.name) << c.control;
    EXPECT_EQ(p.index, c.index) << c.control;
  }
}

// Only an event name before the colon makes a trigger: "Form2.Text1.:Text" has none, so it reads
// like "Form2.Text1.Text".
TEST(WireText, SourceWithAnEventNamesTheTrigger) {
  struct Case {
    const char* text;
    const char* property;
    const char* trigger;
    long index;
  } cases[] = {
      {"Form6.User1.StatusReady:Value", "Value", "Form6.User1.StatusReady", -1},
      {"Form8.Inhibit1.ControlOut:", "", "Form8.Inhibit1.ControlOut", -1},
      {"Form11.Timer1.StatusReady:LoopIndex", "LoopIndex", "Form11.Timer1.StatusReady", -1},
      {"User1.StatusReady:Value", "Value", "User1.StatusReady", -1},
      {"Form2.Knob(3).Changed:Value", "Value", "Form2.Knob(3).Changed", 3},
      {"Form2.Text1.Text", "Text", "", -1},
      {"Form2.Text1.:Text", "Text", "", -1},
  };
  for (const Case& c : cases) {
    const SourceText s = ParseSourceText(c.text);
    EXPECT_EQ(s.property, c.property) << c.text;
    EXPECT_EQ(s.trigger, c.trigger) << c.text;
    EXPECT_EQ(s.index, c.index) << c.text;
  }
}

// The parentheses alone tell a method call from a property put. A missing or empty "@" argument
// reads as 0.
TEST(WireText, SinkMethodsAndTriggerArguments) {
  const SinkText reset = ParseSinkText("Form1.Count1.Reset()");
  EXPECT_TRUE(reset.is_method);
  EXPECT_EQ(reset.member, "Reset");
  const SinkText put = ParseSinkText("Form1.Count1.Reset");
  EXPECT_FALSE(put.is_method);
  EXPECT_EQ(put.member, "Reset");

  const TriggerText t = ParseTriggerText("Form1.Add1.ErrorOut@2");
  EXPECT_EQ(t.event, "ErrorOut");
  EXPECT_EQ(t.argument, 2);
  EXPECT_EQ(ParseTriggerText("Form1.Add1.ErrorOut").argument, 0);
  EXPECT_EQ(ParseTriggerText("Form1.Add1.ErrorOut@").argument, 0);
}

}  // namespace
