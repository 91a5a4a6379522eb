// TextBox: the text of a put, typed changes as the input, the options, the stored settings, the options dialog
// and the page.
#include <gtest/gtest.h>

#include <string>

#include "platform/com/SafeArray.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/MessageBox.h"
#include "uicontrols/TextBox.h"
#include "uicontrols/TextOptionsDialog.h"
#include "uicontrols/TextOptionsPage.h"
#include "platform/forms/LateBound.h"
#include "testing/Deliverables.h"
#include "uicontrols/tests/UITestSupport.h"

namespace {

using fm::Variant;
using fmui::TextBox;
using Box = fmui::testing::Hosted<TextBox>;

// DISPIDs of TextBox's two inputs, used as the index of PropertyValid. ControlIn has another
// number here than in CheckBox.
constexpr LONG kText = 0x68030003;
constexpr LONG kControlIn = 0x6803001B;
const char* const kRun = "RunBlock, ErrorOut(&self,0,\"No Errors\"), DataReady, ControlOut";
// Change comes before the run, while a CheckBox fires its Click after it.
const std::string kChangeAndRun = std::string("Change, ") + kRun;

TEST(TextBox, ANewBoxShowsItsName) {
  Box b("TextBox1");
  EXPECT_EQ(b.get("text").to_text(), "TextBox1");
  // The name is filled in as the initial text without taking the input path, so neither Change nor
  // a run appears.
  EXPECT_EQ(b.events(), "");  // its own text is no input
  EXPECT_EQ(b.get("MultiLine").boolVal, VARIANT_FALSE);
  EXPECT_EQ(b.get("FlowmeshInfo", 8).to_text(), "");
  EXPECT_EQ(b.get("FlowmeshInfo", 7).boolVal, VARIANT_TRUE);
}

// Every put, of the same text too, is the block's input; any scalar shows as the runtime's text of it.
TEST(TextBox, APutShowsTheValuesTextAndRuns) {
  struct Case {
    Variant value;
    const char* text;
  } cases[] = {{Variant(true), "True"},  {Variant(false), "False"}, {Variant(2.5f), "2.5"},
               {Variant(7), "7"},        {Variant("RTstore.txt"), "RTstore.txt"}, {Variant(-0.25), "-0.25"}};
  Box b("TextBox1");
  for (const Case& c : cases) {
    // The second put brings the same text again and must still fire Change and run. A shortcut for
    // unchanged text would fail here.
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(b.put("text", c.value), S_OK) << c.text;
      EXPECT_EQ(b.events(), kChangeAndRun) << c.text << " put " << i;
    }
    const Variant got = b.get("text");
    // Whatever type was put, the property reads back as a string; the original type is not kept.
    EXPECT_EQ(got.vt, VT_BSTR);
    EXPECT_EQ(got.to_text(), c.text);
  }
  EXPECT_EQ(b.control->changed_properties().back(), "text");
}

TEST(TextBox, AnArrayShowsOnOneLineAndNullIsRefused) {
  Box b("TextBox1");
  // Three elements from index 0, holding 1, 2 and 3. Two spaces follow each element, the last one
  // included, which gives the trailing blanks in the expected text.
  fm::SafeArray row = fm::SafeArray::create(VT_I4, {{3, 0}});
  for (LONG i = 0; i < 3; ++i) *row.at<LONG>({i}) = i + 1;
  EXPECT_EQ(b.put("text", Variant(std::move(row))), S_OK);
  EXPECT_EQ(b.get("text").to_text(), "1  2  3  ");
  EXPECT_EQ(b.events(), kChangeAndRun);  // nothing is checked
  Variant null;
  // Null is set through the type tag alone, as it has no payload. The put must fail and leave both
  // the text and the trace untouched.
  null.vt = VT_NULL;
  EXPECT_NE(b.put("text", null), S_OK);
  EXPECT_EQ(b.get("text").to_text(), "1  2  3  ");
  EXPECT_EQ(b.events(), "");
}

TEST(TextBox, TypingIsTheInputAndAWiredControlInWaitsForIt) {
  Box b("TextBox1");
  // type_text replaces the whole content, so the name the box started with is gone.
  b.control->inner().type_text("abc");
  EXPECT_EQ(b.events(), kChangeAndRun);
  b.put_indexed("PropertyValid", kControlIn, true);
  b.events();
  b.control->inner().type_text("abcd");
  // Change still fires for each edit; only the run is held back until ControlIn is put, and
  // ValidateGroup stands in its place.
  EXPECT_EQ(b.events(), "Change, ValidateGroup(&0)");
  b.put("ControlIn", false);
  EXPECT_EQ(b.events(), kRun);
  EXPECT_EQ(b.get("PropertyValid", kText).boolVal, VARIANT_TRUE);
  // This DISPID is no input of the control, so it reads False even after a run.
  EXPECT_EQ(b.get("PropertyValid", 0x68030004).boolVal, VARIANT_FALSE);
}

TEST(TextBox, OutputOnLostFocusAndSelectAllOnFocus) {
  Box b("TextBox1");
  // With this option typed text stays inside the box until the focus leaves; not even Change is
  // fired while typing.
  b.put("OutputOnLostFocus", true);
  b.put("SelectAllOnFocus", true);
  b.control->inner().type_text("typed");
  EXPECT_EQ(b.events(), "");
  b.control->inner().focus_in();
  // Entering the box selects its full text, so the selection equals what was typed.
  EXPECT_EQ(b.get("selText").to_text(), "typed");
  b.control->inner().focus_out();
  // Leaving the box sends the held text out as a plain run, without a Change.
  EXPECT_EQ(b.events(), kRun);
  b.put("text", "put");  // a put goes out at once
  // The option also suppresses Change for a put, but does not delay the run.
  EXPECT_EQ(b.events(), kRun);
}

// The options by their DISPIDs, each put telling the host its name; MultiLine comes from the stored settings.
TEST(TextBox, TheOptionsAndMultiLine) {
  struct Case {
    DISPID dispid;
    const char* name;
  } cases[] = {{0x68030033, "TabOnEnter"}, {0x68030034, "OutputOnLostFocus"}, {0x68030035, "SelectAllOnFocus"}};
  Box b("TextBox1");
  for (const Case& c : cases) {
    // Goes through the DISPID instead of the name, so a renumbered member fails here even if
    // lookup by name still works.
    ASSERT_EQ(b.driver.put(c.dispid, Variant(true)), S_OK) << c.name;
    EXPECT_EQ(b.control->changed_properties().back(), c.name);
    Variant v;
    ASSERT_EQ(b.driver.get(c.dispid, &v), S_OK);
    EXPECT_EQ(v.boolVal, VARIANT_TRUE) << c.name;
  }
  auto bag = fm::ole::PropertyBag::create();
  // MultiLine is written to the bag before the box is created, so it is in force from loading on.
  bag->WriteProperty("MultiLine", Variant(true));
  Box multi("TextBox2", bag.get());
  Variant v;
  ASSERT_EQ(multi.driver.get(0x68030009, &v), S_OK);
  EXPECT_EQ(v.boolVal, VARIANT_TRUE);
}

TEST(TextBox, TheButtonFaceAsBackground) {
  Box b("TextBox3");
  // The high bit marks a system colour and the low part, 15, is the index COLOR_BTNFACE. The
  // property must return this code unresolved, so that the colour can follow the system settings.
  ASSERT_EQ(b.put("BackColor", static_cast<std::int32_t>(0x8000000F)), S_OK);
  EXPECT_EQ(static_cast<DWORD>(b.get("BackColor").lVal), 0x8000000Fu);
  COLORREF shown = 0;
  // Resolves the inner control's colour to RGB, which shows that the put reached the control on
  // screen and not just the property.
  ASSERT_EQ(OleTranslateColor(b.control->inner().GetBackColor(), nullptr, &shown), S_OK);
  EXPECT_EQ(shown, GetSysColor(COLOR_BTNFACE));
}

TEST(TextBox, SavingAndLoadingKeepsTheSettings) {
  Box b("TextBox1");
  b.put("text", "File Name");
  b.put("BackColor", static_cast<std::int32_t>(0x8000000F));
  b.put("ForeColor", 0);
  b.put("Alignment", static_cast<std::int16_t>(2));
  b.put("FontName", "Arial");
  b.put("TabOnEnter", true);
  b.put("Locked", true);
  b.put_indexed("FlowmeshInfo", 8, "tag");
  // Empties the trace, which the text puts above have filled.
  b.events();
  auto bag = b.save();
  // The names in the order they are written. OutputOnLostFocus is absent because it still has its
  // default, while some settings never put here, such as MaxLength and ToolTipText, are written
  // anyway.
  EXPECT_EQ(fm::testing::joined(bag->names()),
            "BackColor,ForeColor,Font,Alignment,FontName,FontSize,MousePointer,MaxLength,Text,ToolTipText,"
            "TabOnEnter,Locked,FlowmeshInfo8");
  Box loaded("TextBox1", bag.get());
  EXPECT_EQ(loaded.events(), "");  // the loaded text is no input
  // The background appears as a signed number: 0x8000000F is -2147483648 + 15 = -2147483633.
  // Settings missing from the bag, such as Enabled, must load as their defaults.
  struct Case {
    const char* member;
    const char* text;
  } cases[] = {{"text", "File Name"}, {"BackColor", "-2147483633"}, {"ForeColor", "0"}, {"Alignment", "2"},
               {"FontName", "Arial"}, {"TabOnEnter", "True"},       {"Locked", "True"}, {"Enabled", "True"},
               {"OutputOnLostFocus", "False"}, {"MultiLine", "False"}};
  for (const Case& c : cases) {
    Variant v = loaded.get(c.member);
    // Booleans are spelled out by hand; the other types use their own text.
    EXPECT_EQ(v.vt == VT_BOOL ? (v.boolVal ? "True" : "False") : v.to_text().value_or("?"), c.text) << c.member;
  }
  EXPECT_EQ(loaded.get("FlowmeshInfo", 8).to_text(), "tag");
}

// The options dialog for a TextBox hides Beep On Error; for a multi-line box the Tab and output options are
// disabled and left as they were after OK.
TEST(TextBox, TheOptionsDialog) {
  ASSERT_EQ(fm::testing::register_deliverables({"OutsideCtls"}), S_OK);
  struct Case {
    bool multi_line;
    // TabOnEnter is stored as True and the output option starts as False. On one line both boxes
    // are clicked and end as False and True; in a multi-line box neither is touched, so they stay
    // True and False.
    bool tab_after, output_after;
  } cases[] = {{false, false, true}, {true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.multi_line ? "multi-line" : "one line");
    auto bag = fm::ole::PropertyBag::create();
    bag->WriteProperty("MultiLine", Variant(c.multi_line));
    bag->WriteProperty("Text", Variant("a"));
    bag->WriteProperty("TabOnEnter", Variant(true));
    Box b("TextBox1", bag.get());
    // Runs while ShowPropertyPages is still waiting, which is when the form's fields can be
    // checked and filled in. Returning false leaves requests of other kinds alone.
    fm::dialog_set_handler([&](const fm::DialogRequest& r, fm::DialogAnswer& a) {
      if (r.kind != "Form") return false;
      auto* f = fmui::NumericTextPpgDlg::instance().fields();
      EXPECT_FALSE(fm::forms::get(fmui::NumericTextPpgDlg::instance().control("chkBeepOnError"), "Visible").boolVal);
      EXPECT_EQ(f->chkTabOnEnter->GetEnabled(), !c.multi_line);
      EXPECT_EQ(f->chkOutputOnEnter->GetEnabled(), !c.multi_line);
      EXPECT_EQ(f->txtInputText->text(), "a");
      f->txtInputText->type_text("b");
      // Clicked only where the box is enabled; the multi-line case must keep its stored values.
      if (!c.multi_line) f->chkTabOnEnter->click();
      if (!c.multi_line) f->chkOutputOnEnter->click();
      f->chkSelectAllOnFocus->click();
      a.button = IDOK;
      return true;
    });
    b.events();
    EXPECT_EQ(b.driver.call("ShowPropertyPages"), S_OK);
    // The handler refers to locals of this loop pass, so it must be removed before they go out of
    // scope.
    fm::dialog_set_handler({});
    // One input from the whole dialog. In the one-line case OutputOnLostFocus ends up on, which
    // would suppress Change, so the text has to be applied before that option.
    EXPECT_EQ(b.events(), kChangeAndRun);
    EXPECT_EQ(b.get("text").to_text(), "b");
    EXPECT_EQ(b.get("TabOnEnter").boolVal != 0, c.tab_after);
    EXPECT_EQ(b.get("OutputOnLostFocus").boolVal != 0, c.output_after);
    EXPECT_EQ(b.get("SelectAllOnFocus").boolVal, VARIANT_TRUE);
  }
}

// The page over a multi-line TextBox shows its text, hides the beep box, disables the Tab and output boxes and
// applies only the text and Select All On Focus.
TEST(TextBox, ThePageOverAMultiLineBox) {
  auto bag = fm::ole::PropertyBag::create();
  bag->WriteProperty("MultiLine", Variant(true));
  bag->WriteProperty("Text", Variant("notes"));
  // Stored as True so that a page writing back its disabled boxes could be noticed at the end.
  bag->WriteProperty("OutputOnLostFocus", Variant(true));
  Box b("TextBox1", bag.get());
  auto page = fm::make_object<fmui::NumericTextPpg>();
  IUnknown* selected[] = {b.control->unknown()};
  // The page reads its fields from the selected object here, so this must come before any check of
  // them.
  ASSERT_EQ(page->SetObjects(1, selected), S_OK);
  EXPECT_EQ(page->text(fmui::NumericTextPpg::txtInputText), "notes");
  EXPECT_FALSE(page->beep_visible());
  EXPECT_FALSE(page->enabled(fmui::NumericTextPpg::chkTabOnEnter));
  EXPECT_FALSE(page->enabled(fmui::NumericTextPpg::chkOutputOnEnter));
  page->type(fmui::NumericTextPpg::txtInputText, "more notes");
  page->check(fmui::NumericTextPpg::chkSelectAllOnFocus, true);
  b.events();
  // Remembers how many notices came before Apply, so that the comparison below covers only those
  // Apply causes.
  const std::size_t notices = b.control->changed_properties().size();
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(b.get("text").to_text(), "more notes");
  EXPECT_EQ(b.events(), kRun);  // OutputOnLostFocus: the put goes out at once
  const std::vector<std::string>& changed = b.control->changed_properties();
  // Only the two applied properties are reported, the text first. A put of a disabled option would
  // add its name here even if its value stayed the same.
  EXPECT_EQ(fm::testing::joined({changed.begin() + static_cast<std::ptrdiff_t>(notices), changed.end()}),
            "text,SelectAllOnFocus");
  EXPECT_EQ(b.get("OutputOnLostFocus").boolVal, VARIANT_TRUE);
}

}  // namespace
