// Typing into a text box key by key: the events of each key, what handlers write back, the caret and the
// selection, multi-line boxes.
#include <gtest/gtest.h>

#include "platform/forms/Intrinsics.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/UserControl.h"
#include "platform/forms/tests/Fixture.h"
#include "testing/TestContainer.h"

namespace formstest {
namespace {

using fm::ComPtr;
using fm::forms::TextBox;

// Each form test loads a form of two text boxes, sends keystrokes straight to a box, then checks
// its text and caret against a shared log of raised events. The tests below the fixture need no
// form: one checks how characters map to keys, the other drives a lone text box in a test
// container. Extra handlers go on before Load, and where the log from one step matters it is
// cleared first.
class TypingTest : public FormsFixture {
 protected:
  // Two boxes, the second multi-line by its layout; every key and Change event of both, in order.
  static TestForm* typing_form(std::vector<std::string>& seen);
};

// The handlers keep a reference to seen, so the vector must outlive any typing on the form.
TestForm* TypingTest::typing_form(std::vector<std::string>& seen) {
  TestForm* form = declare("T", R"(Form T
  Begin Forms.TextBox Text1
    Text = "hello"
  End
  Begin Forms.TextBox Text2
    MultiLine = True
  End
End
)");
  // Entries carry no control name, so a test that types into both boxes must clear the log in
  // between to tell them apart.
  for (const char* control : {"Text1", "Text2"})
    for (const char* event : {"KeyDown", "KeyPress", "KeyUp", "Change"})
      form->on(control, event, [&seen](fm::forms::EventArgs& a) {
        std::string e = a.event;
        // Joins the arguments as "KeyDown(65,0)"; an event without arguments stays a bare
        // "Change".
        for (std::size_t i = 0; i < a.count(); ++i) e += (i ? "," : "(") + a.arg(i).to_text().value_or("?");
        seen.push_back(e + (a.count() ? ")" : ""));
      });
  return form;
}

// The result holds no reference of its own, so use it only while the form keeps the control.
TextBox* box(TestForm* form, const char* name) {
  auto object = form->control_object(name);
  return dynamic_cast<TextBox*>(static_cast<IDispatch*>(object.get()));
}

TEST_F(TypingTest, EachKeyGoesDownPressesChangesTheTextAndGoesUp) {
  std::vector<std::string> seen;
  TestForm* form = typing_form(seen);
  ASSERT_EQ(form->Load(), S_OK) << form->load_error();
  TextBox* text = box(form, "Text1");
  // The first key replaces the selection, giving "hao" with the caret at 2; the second goes in
  // there, giving "haBo" and 3.
  text->select(1, 3);  // "ell"
  text->type("aB");
  EXPECT_EQ(text->text(), "haBo");
  EXPECT_EQ(text->sel_start(), 3);
  const std::vector<std::string> want{"KeyDown(65,0)", "KeyPress(97)", "Change", "KeyUp(65,0)",
                                      "KeyDown(66,1)", "KeyPress(66)", "Change", "KeyUp(66,1)"};
  // The log was not cleared after Load, so an exact match also requires that setting the initial
  // "hello" raises no Change.
  EXPECT_EQ(seen, want);
}

TEST_F(TypingTest, KeyAsciiWrittenByAHandlerIsWhatTheBoxTakes) {
  std::vector<std::string> seen;
  TestForm* form = typing_form(seen);
  // Added after the recorder, which therefore logs the character as typed, before this handler
  // rewrites it.
  form->on("Text1", "KeyPress", [](fm::forms::EventArgs& a) {
    // 'y' is 121 and becomes 89, 'Y'; writing 0 cancels the character.
    const int ascii = a.arg(0).to_i4().value_or(0);
    if (ascii == 'x') a.set(0, fm::Variant(static_cast<std::int16_t>(0)));           // swallowed
    else if (ascii >= 'a' && ascii <= 'z') a.set(0, fm::Variant(static_cast<std::int16_t>(ascii - 32)));
  });
  ASSERT_EQ(form->Load(), S_OK) << form->load_error();
  TextBox* text = box(form, "Text1");
  text->select(5, 0);
  seen.clear();
  text->type("x");
  EXPECT_EQ(text->text(), "hello");
  // A swallowed key raises no Change, but its KeyUp still comes.
  EXPECT_EQ(seen, (std::vector<std::string>{"KeyDown(88,0)", "KeyPress(120)", "KeyUp(88,0)"}));
  text->type("y");
  EXPECT_EQ(text->text(), "helloY");
}

TEST_F(TypingTest, EnterStartsALineOnlyInAMultiLineBoxAndCtrlEnterToo) {
  std::vector<std::string> seen;
  TestForm* form = typing_form(seen);
  ASSERT_EQ(form->Load(), S_OK) << form->load_error();
  TextBox* single = box(form, "Text1");
  TextBox* multi = box(form, "Text2");
  EXPECT_FALSE(fm::forms::get(form->control("Text1"), "MultiLine").boolVal);
  EXPECT_TRUE(fm::forms::get(form->control("Text2"), "MultiLine").boolVal);
  single->select(5, 0);
  single->key_stroke(fm::forms::kEnter);
  single->key_stroke(fm::forms::kCtrlEnter);
  EXPECT_EQ(single->text(), "hello");
  seen.clear();
  multi->type("a\rb");
  multi->key_stroke(fm::forms::kCtrlEnter);
  EXPECT_EQ(multi->text(), "a\r\nb\r\n");
  // "a" fills entries 0 to 3 with its four events, so Enter begins at 4.
  EXPECT_EQ(seen[4], "KeyDown(13,0)");
  EXPECT_EQ(seen[5], "KeyPress(13)");
  // Ctrl+Enter reports character 10 where Enter reports 13, yet both insert "\r\n".
  const std::vector<std::string> ctrl_enter(seen.end() - 4, seen.end());
  EXPECT_EQ(ctrl_enter, (std::vector<std::string>{"KeyDown(13,2)", "KeyPress(10)", "Change", "KeyUp(13,2)"}));
}

TEST(Typing, EachCharacterIsTypedWithItsKey) {
  // The code names the key and ascii the character: "." and ">" share 190 and differ by shift. The
  // last case is two UTF-8 bytes that must make one keystroke.
  struct Case {
    const char* text;
    SHORT code, shift, ascii;
  } cases[] = {{"a", 65, 0, 97},   {"A", 65, 1, 65},   {"7", 55, 0, 55},   {" ", 32, 0, 32},
               {".", 190, 0, 46},  {">", 190, 1, 62},  {"!", 49, 1, 33},   {"-", 189, 0, 45},
               {"\r", 13, 0, 13}, {"\b", 8, 0, 8},   {"\xC3\xA9", 231, 0, 233}};
  for (const Case& c : cases) {
    const auto keys = fm::forms::keystrokes_of(c.text);
    // Must stop the test on failure, because keys[0] is read next.
    ASSERT_EQ(keys.size(), 1u) << c.text;
    EXPECT_EQ(keys[0].key_code, c.code) << c.text;
    EXPECT_EQ(keys[0].shift, c.shift) << c.text;
    EXPECT_EQ(keys[0].ascii, c.ascii) << c.text;
  }
}

TEST(Typing, BackspaceDeleteMaxLengthAndLocked) {
  auto text = fm::make_object<TextBox>();
  fm::testing::TestContainer host;
  host.add(text.get(), "Text1");
  ComPtr<IDispatch> ext = host.extender("Text1");
  fm::forms::put(ext, "Text", "abcd");
  // Stays in force for the rest of the test; "a-1.5" below just fits.
  fm::forms::put(ext, "MaxLength", 5);
  // The rows build on each other and must keep their order: each edits the text the previous one
  // left, from "abcd" through "abc", "a", "a" and "" back to "a".
  struct Case {
    LONG start, length;
    fm::forms::Keystroke key;
    const char* text;
    LONG caret;
  } cases[] = {
      {4, 0, fm::forms::kBackspace, "abc", 3},
      {1, 2, fm::forms::kBackspace, "a", 1},                           // the selection goes
      {0, 0, fm::forms::kBackspace, "a", 0},                           // nothing before the caret
      {0, 0, fm::forms::key_only(fm::forms::kKeyDelete), "", 0},
      {0, 0, {'A', 0, 'a'}, "a", 1},
  };
  for (const Case& c : cases) {
    text->select(c.start, c.length);
    text->key_stroke(c.key);
    EXPECT_EQ(text->text(), c.text);
    EXPECT_EQ(text->sel_start(), c.caret);
  }
  text->type("-1.5");  // signs are keys of their own, not Delete (46) or Home (36)
  EXPECT_EQ(text->text(), "a-1.5");
  fm::forms::put(ext, "Text", "a");
  // Puts the caret after the "a", so b to e fill the box and f and g are dropped.
  text->select(1, 0);
  text->type("bcdefg");  // five at most
  EXPECT_EQ(text->text(), "abcde");
  fm::forms::put(ext, "Locked", true);
  host.clear_trace();
  text->type("\b");
  EXPECT_EQ(text->text(), "abcde");
  // A locked box still raises the key events but keeps its text, so there is no Change.
  EXPECT_EQ(host.trace(), "KeyDown(&8,&0), KeyPress(&8), KeyUp(&8,&0)");
  // Unlocked first, so that the empty trace below comes from Enabled alone: a disabled box raises
  // not even KeyDown.
  fm::forms::put(ext, "Locked", false);
  fm::forms::put(ext, "Enabled", false);
  host.clear_trace();
  text->type("z");
  EXPECT_EQ(host.trace(), "");
}

}  // namespace
}  // namespace formstest
