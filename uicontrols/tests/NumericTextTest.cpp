// NumericText: which texts are numbers and what they are worth, the text of a put, the runs and refusals, the
// options, the stored value and the options dialog.
#include <gtest/gtest.h>

#include <string>

#include "platform/com/SafeArray.h"
#include "platform/win/MessageBox.h"
#include "uicontrols/NumericText.h"
#include "uicontrols/TextOptionsDialog.h"
#include "platform/forms/LateBound.h"
#include "testing/Deliverables.h"
#include "uicontrols/tests/UITestSupport.h"

namespace {

using fm::Variant;
using fmui::NumericText;
using Box = fmui::testing::Hosted<NumericText>;

// The trace of an accepted text. Tests that expect the shown text to change put "Change, " in
// front of it.
const char* const kRun = "RunBlock, ErrorOut(&self,0,\"No Errors\"), DataReady, ControlOut";
// The trace of a refused text: it has no RunBlock, DataReady or ControlOut.
const char* const kRefused = "ErrorOut(&self,1,\"Input Error\"), ErrorOccurred(1,\"Input Error\"), ValidateGroup(&0)";

// Puts type and value in one string, so a test fails on a Double 5 where a Long 5 is due. Doubles
// are written in the C locale whatever locale the test has set, so the expected strings hold under
// a decimal comma as well.
std::string typed(const Variant& v) {
  switch (v.vt) {
    case VT_BOOL: return v.boolVal ? "Boolean True" : "Boolean False";
    case VT_I4: return "Long " + std::to_string(v.lVal);
    case VT_R8: return "Double " + fm::utf16_to_utf8(fm::format_r8(v.dblVal, fm::NumberLocale::c_locale()));
    default: return fm::vartype_name(v.vt);
  }
}

// A whole value that fits 32 bits becomes a Long however it is written, so "1.0" gives 1 and "1e3"
// gives 1000. Fractions and values past the range become Doubles: 2147483647 is a Long, 2147483648
// a Double. Reading stops at the first character that cannot belong to the number, so "1,000"
// gives 1 and "$5" gives 0, while the blank in "1 000" is skipped. Too large an exponent gives
// Boolean True.
TEST(NumericText, TheValueOfAText) {
  struct Case {
    const char* text;
    const char* value;
  } cases[] = {{"12", "Long 12"},          {"2.5", "Double 2.5"},           {"3000000000", "Double 3000000000"},
               {" TRUE ", "Boolean True"}, {"false", "Boolean False"},      {"2147483647", "Long 2147483647"},
               {"2147483648", "Double 2147483648"}, {"-2147483648", "Long -2147483648"},
               {"-2147483649", "Double -2147483649"}, {"1.0", "Long 1"}, {"1e3", "Long 1000"}, {"0.5", "Double 0.5"},
               {"NumericText1", "Long 0"}, {"&HFF", "Long 255"}, {"&O17", "Long 15"}, {"1e999", "Boolean True"},
               {"1 000", "Long 1000"}, {"1,000", "Long 1"}, {"$5", "Long 0"}, {"2,5", "Long 2"}, {"-.5", "Double -0.5"}};
  for (const Case& c : cases) EXPECT_EQ(typed(fmui::ParseInputText(c.text)), c.value) << c.text;
}

// Which typed texts are accepted, in the C locale, an English one and one with a decimal comma.
TEST(NumericText, WhichTextsAreAccepted) {
  const fm::NumberLocale english = fm::NumberLocale::english();
  struct Case {
    const char* text;
    bool c, en, comma;
  } cases[] = {{"true", true, true, true},     {" True ", true, true, true}, {"FALSE", true, true, true},
               {"yes", false, false, false},   {"12", true, true, true},     {"1,000", false, true, true},
               {"$5", true, true, false},      {"2,5", false, true, true},   {"2.5", true, true, true},
               {"", false, false, false},      {"   ", false, false, false}, {"NumericText1", true, true, true},
               {" NumericText1", false, false, false}, {"numerictext1", false, false, false}};
  Box b("NumericText1");
  // The comma shows why three locales are needed: "1,000" is refused in the C locale but accepted
  // in the other two. True and False may have blanks round them and any case, but the control's
  // name counts only when it matches exactly.
  for (const Case& c : cases) {
    for (int l = 0; l < 3; ++l) {
      fm::ScopedNumberLocale locale(l == 0 ? fm::NumberLocale::c_locale()
                                           : l == 1 ? english : fm::NumberLocale::decimal_comma());
      // Each text is typed three times running, once for each locale. The "x" between makes every
      // typing a real change, and as it is refused itself, a True afterwards can only come from
      // the case's own text.
      b.control->inner().type_text("x");
      b.control->inner().type_text(c.text);
      EXPECT_EQ(b.control->text_valid(), l == 0 ? c.c : l == 1 ? c.en : c.comma) << c.text << " locale " << l;
    }
  }
}

// A number the locale accepts goes on with the value that locale reads, at typing, at a put and at a load.
TEST(NumericText, ALocaleNumberKeepsItsValue) {
  // These values differ from those of ParseInputText for the same text: "1,000" is 1000 here and 1
  // there, "$5" is 5 here and 0 there. Under the decimal comma the point groups digits, so "1.000"
  // is 1000.
  struct Case {
    const char* text;
    bool comma;
    const char* value;
  } cases[] = {{"1,000", false, "Long 1000"}, {"$5", false, "Long 5"},        {"1e3", false, "Long 1000"},
               {" 2.5 ", false, "Double 2.5"}, {"2,5", true, "Double 2.5"},   {"1.000", true, "Long 1000"},
               {"-7", true, "Long -7"},       {"1e999", false, "Boolean True"}, {"TRUE", true, "Boolean True"},
               {"NumericText1", false, "Long 0"}};
  Box b("NumericText1");
  for (const Case& c : cases) {
    fm::ScopedNumberLocale locale(c.comma ? fm::NumberLocale::decimal_comma() : fm::NumberLocale::english());
    b.control->inner().type_text("x");
    b.control->inner().type_text(c.text);
    EXPECT_TRUE(b.control->text_valid()) << c.text;
    EXPECT_EQ(typed(b.get("text")), c.value) << c.text;
  }
  // Stays in force to the end of the test, so the put, the load and the save below all run under
  // the decimal comma.
  fm::ScopedNumberLocale comma(fm::NumberLocale::decimal_comma());
  b.put("InputText", 2.5);
  EXPECT_EQ(b.get("InputText").to_text(), "2,5");
  EXPECT_EQ(typed(b.get("text")), "Double 2.5");
  auto bag = fm::ole::PropertyBag::create();
  // The bag holds a Double and not a text. The control writes it as "2,5" for the locale it is
  // loaded in, and saving gives the Double 2.5 back, so the stored form does not depend on the
  // locale.
  bag->WriteProperty("Text", Variant(2.5));
  Box loaded("NumericText2", bag.get());
  EXPECT_EQ(loaded.get("InputText").to_text(), "2,5");
  EXPECT_EQ(typed(loaded.get("text")), "Double 2.5");
  EXPECT_EQ(typed(loaded.save()->ReadProperty("Text")), "Double 2.5");
}

TEST(NumericText, TheTextIsInputTwoAndTheValueNone) {
  Box b("NumericText1");
  EXPECT_EQ(b.get("PropertyValid", 0x68030003).boolVal, VARIANT_TRUE);
  EXPECT_EQ(b.get("PropertyValid", 0x68030004).boolVal, VARIANT_FALSE);
  // Putting an id to InvalidProperty turns that id's PropertyValid to False. The way back is a put
  // of True to PropertyValid with the same id, as at the end of this test.
  b.put("InvalidProperty", 0x68030003);
  EXPECT_EQ(b.get("PropertyValid", 0x68030003).boolVal, VARIANT_FALSE);
  b.put("InvalidProperty", 0x68030004);  // no input: nothing changes
  EXPECT_EQ(b.get("PropertyValid", 0x6803001B).boolVal, VARIANT_TRUE);
  b.put_indexed("PropertyValid", 0x68030003, true);
  EXPECT_EQ(b.get("PropertyValid", 0x68030003).boolVal, VARIANT_TRUE);
}

// Three dimensions walk as two, but no element is read: the text is the blanks that end the rows.
TEST(NumericText, AnArrayOfThreeDimensionsGivesOnlyTheRowEnds) {
  // The pairs are element count and lower bound. The middle dimension has 3 elements, each ends
  // one row, and each row end adds one blank, which makes the three blanks expected.
  fm::SafeArray cube = fm::SafeArray::create(VT_I4, {{2, 0}, {3, 0}, {2, 0}});
  EXPECT_EQ(fmui::input_text_of(Variant(std::move(cube))), "   ");
}

TEST(NumericText, APutShowsTheNumberAndRunsEveryTime) {
  Box b("NumericText1");
  // The second pass puts the same 5 again and must still raise Change and run the block: the
  // control does not skip a put that leaves the text alike.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(b.put("InputText", 5), S_OK);
    EXPECT_EQ(b.events(), std::string("Change, ") + kRun) << i;
  }
  EXPECT_EQ(b.get("InputText").to_text(), "5");
  EXPECT_EQ(typed(b.get("text")), "Long 5");
  EXPECT_EQ(b.control->changed_properties().back(), "InputText");
}

TEST(NumericText, ArraysBecomeOneLineOfText) {
  Box b("NumericText1");
  fm::SafeArray row = fm::SafeArray::create(VT_I4, {{3, 0}});
  // Each element is followed by two blanks, the last one too, so 1, 2, 3 give "1  2  3  " with
  // blanks at the end.
  for (LONG i = 0; i < 3; ++i) *row.at<LONG>({i}) = i + 1;
  EXPECT_EQ(b.put("InputText", Variant(std::move(row))), S_OK);
  EXPECT_EQ(b.get("InputText").to_text(), "1  2  3  ");
  EXPECT_EQ(b.events(), kRefused);  // inner blanks: no number
  EXPECT_EQ(b.control->inner().GetBackColor(), NumericText::kLightYellow);

  // One element gives "7" and two blanks. Blanks at the end do not spoil a number, so the text is
  // accepted and the highlight of the refused text before it goes away.
  fm::SafeArray one = fm::SafeArray::create(VT_R8, {{1, 0}});
  *one.at<double>({0}) = 7;
  b.put("InputText", Variant(std::move(one)));
  EXPECT_EQ(typed(b.get("text")), "Long 7");
  EXPECT_EQ(b.control->inner().GetBackColor(), b.control->normal_back_color());  // restored

  fm::SafeArray grid = fm::SafeArray::create(VT_VARIANT, {{2, 0}, {2, 0}});
  const int values[2][2] = {{1, 3}, {2, 4}};  // (0,0)=1 (1,0)=2 (0,1)=3 (1,1)=4
  // The first index runs fastest in the text: (0,0) and (1,0) make the first row, "1  2  ", and
  // one more blank ends it before "3  4  ". Each Variant is detached so that the array element
  // takes over its contents.
  for (LONG j = 0; j < 2; ++j)
    for (LONG i = 0; i < 2; ++i) *grid.at<VARIANT>({j, i}) = Variant(values[j][i]).detach();
  EXPECT_EQ(fmui::input_text_of(Variant(std::move(grid))), "1  2   3  4   ");
}

// A put and a typed text raise the same refusal events; the beep is the one difference. The log is
// emptied first, so the single entry at the end belongs to the typing.
TEST(NumericText, ARefusedTextIsHighlightedAndBeepsOnlyWhenTyped) {
  Box b("NumericText1");
  b.put("BeepOnError", true);
  fm::beep_reset();
  b.put("InputText", "abc");  // a put is silent
  EXPECT_EQ(b.events(), kRefused);
  EXPECT_TRUE(fm::beep_log().empty());
  b.control->inner().type_text("abcd");
  EXPECT_EQ(b.events(), kRefused);
  EXPECT_EQ(fm::beep_log().size(), 1u);
  EXPECT_EQ(typed(b.get("text")), "Long 0");  // the last acceptable text's value stays
  // On a light yellow box the highlight is white.
  b.put("BackColor", static_cast<std::int32_t>(NumericText::kLightYellow));
  // The text has to differ from "abcd" to be a new change. White is used here because a light
  // yellow highlight could not be told from the box's own colour.
  b.control->inner().type_text("abcde");
  EXPECT_EQ(b.control->inner().GetBackColor(), NumericText::kBrightWhite);
}

TEST(NumericText, AnErrorOutHandlerThatCancelsSuppressesTheHighlight) {
  Box b("NumericText1");
  b.put("BeepOnError", true);
  fm::EventConnection c = fm::connect_events(b.control->unknown(), [&](DISPID d, DISPPARAMS*) {
    // The put is made while the event is still being raised, so the control has to look at
    // CancelBlock after its handlers return. Cancelling stops the highlight and the beep but none
    // of the events: the trace is still the full refusal.
    if (d == 14) b.put("CancelBlock", true);
  });
  fm::beep_reset();
  b.control->inner().type_text("x");
  EXPECT_EQ(b.events(), kRefused);
  EXPECT_NE(b.control->inner().GetBackColor(), NumericText::kLightYellow);
  EXPECT_TRUE(fm::beep_log().empty());
}

// With this option on, typing raises no events, but a refused text is still marked at once.
// Leaving the box then raises just ValidateGroup for a refused text, and the full run for an
// accepted one.
TEST(NumericText, OutputOnLostFocusWaitsForTheFocusToLeave) {
  Box b("NumericText1");
  b.put("OutputOnLostFocus", true);
  b.put("BeepOnError", true);
  fm::beep_reset();
  b.control->inner().type_text("x");
  EXPECT_EQ(b.events(), "");  // highlighted and beeped only
  EXPECT_EQ(b.control->inner().GetBackColor(), NumericText::kLightYellow);
  EXPECT_EQ(fm::beep_log().size(), 1u);
  b.control->inner().focus_out();
  EXPECT_EQ(b.events(), "ValidateGroup(&0)");
  b.control->inner().type_text("42");
  EXPECT_EQ(b.events(), "");
  b.control->inner().focus_out();
  EXPECT_EQ(b.events(), kRun);
  // A put does not wait for the focus. It runs the block even for a text that is no number,
  // without a Change or a refusal, and the value stays 42 from the last accepted text.
  b.put("InputText", "nope");  // runs with the value it had
  EXPECT_EQ(b.events(), kRun);
  EXPECT_EQ(typed(b.get("text")), "Long 42");
}

TEST(NumericText, SelectAllOnFocus) {
  Box b("NumericText1");
  b.put("InputText", 12345);
  // The option is still off here, so taking the focus selects nothing. Once it is on, the same
  // call selects all five characters from position 0.
  b.control->inner().focus_in();
  EXPECT_EQ(b.get("SelLength").lVal, 0);
  b.put("SelectAllOnFocus", true);
  b.control->inner().focus_in();
  EXPECT_EQ(b.get("SelStart").lVal, 0);
  EXPECT_EQ(b.get("SelLength").lVal, 5);
  EXPECT_EQ(b.get("selText").to_text(), "12345");
}

TEST(NumericText, TheStoredTextIsTheValue) {
  Box b("NumericText1");
  // The leading zeros tell text from value: what is stored is the Long 7, so a control loaded from
  // the bag shows "7" and not "007".
  b.control->inner().type_text("007");
  auto bag = b.save();
  const Variant stored = bag->ReadProperty("Text");
  EXPECT_EQ(typed(stored), "Long 7");
  EXPECT_EQ(bag->ReadProperty("TextChanged").boolVal, VARIANT_TRUE);
  EXPECT_EQ(bag->ReadProperty("DefaultText").to_text(), "NumericText1");
  Box loaded("NumericText1", bag.get());
  EXPECT_EQ(loaded.get("InputText").to_text(), "7");
  EXPECT_EQ(typed(loaded.get("text")), "Long 7");
}

// Saved as it was placed: the stored value is the name's, 0, so a run shows 0 and a designer the name.
TEST(NumericText, AControlSavedAsNewShowsZeroAtRunTime) {
  // The last argument tells a run (true) from a designer (false). One bag is loaded both ways
  // below, so the difference in the shown text comes from the mode alone.
  Box placed("NumericText1", false);
  auto bag = placed.save();
  EXPECT_EQ(typed(bag->ReadProperty("Text")), "Long 0");
  Box run("NumericText1", bag.get(), true);
  EXPECT_EQ(run.get("InputText").to_text(), "0");
  EXPECT_EQ(typed(run.get("text")), "Long 0");
  Box design("NumericText1", bag.get(), false);
  EXPECT_EQ(design.get("InputText").to_text(), "NumericText1");
}

TEST(NumericText, ADesignerShowsTheNameUntilTheTextIsChanged) {
  auto bag = fm::ole::PropertyBag::create();
  // Unlike a bag saved from a placed control, this one has no Text entry. That is why the run
  // below shows the name and not "0", though the value is 0 in both cases.
  bag->WriteProperty("DefaultText", Variant("NumericText2"));
  fmui::testing::Hosted<NumericText> design("NumericText2", bag.get(), false);
  EXPECT_EQ(design.get("InputText").to_text(), "NumericText2");
  fmui::testing::Hosted<NumericText> run("NumericText2", bag.get(), true);
  EXPECT_EQ(run.get("InputText").to_text(), "NumericText2");  // the stored value is the default text
  EXPECT_EQ(typed(run.get("text")), "Long 0");
}

// The dialog's Beep On Error box shows (its extender's Visible; the dialog needs the outside tab strip).
bool beep_box_shown() {
  return fm::forms::get(fmui::NumericTextPpgDlg::instance().control("chkBeepOnError"), "Visible").boolVal != 0;
}

// The options dialog as NumericText uses it: nothing applied without an edit; Cancel after an edit applies the
// values the control had set; OK applies the edits.
TEST(NumericText, TheOptionsDialog) {
  ASSERT_EQ(fm::testing::register_deliverables({"OutsideCtls"}), S_OK);
  Box b("NumericText1");
  b.put("InputText", 3);
  b.put("TabOnEnter", true);
  b.events();
  int answered = 0;  // the dialogs the handler answered
  // Installs a handler that stands in for the user: it lets edit work on the open dialog's fields,
  // then closes it with button. Both are captured by value because the handler runs after this
  // lambda has returned.
  auto answer = [&answered](int button, auto edit) {
    fm::dialog_set_handler([&answered, button, edit](const fm::DialogRequest& r, fm::DialogAnswer& a) {
      // Any other dialog is declined and not counted, so answered goes up only when the options
      // dialog itself was shown.
      if (r.kind != "Form" || r.caption != "Property Pages") return false;
      auto* f = fmui::NumericTextPpgDlg::instance().fields();
      EXPECT_TRUE(f);
      if (f) edit(*f);
      a.button = button;
      ++answered;
      return true;
    });
  };
  using Fields = fmui::NumericTextPpgDlg::Fields;
  answer(IDOK, [](Fields& f) {
    EXPECT_EQ(f.txtInputText->text(), "3");
    EXPECT_EQ(f.chkTabOnEnter->value(), 1);
    EXPECT_TRUE(beep_box_shown());
  });
  EXPECT_EQ(b.driver.call("ShowPropertyPages"), S_OK);
  // The checks inside the handler run only if the dialog opens. Without this count the test would
  // pass with no dialog at all.
  EXPECT_EQ(answered, 1);
  EXPECT_FALSE(fmui::NumericTextPpgDlg::instance().Changed);
  EXPECT_EQ(b.events(), "");

  // The 99 must not reach the control. Since an edit was made, Cancel puts the earlier "3" again,
  // which costs a Change and a run although the text stays the same.
  answer(IDCANCEL, [](Fields& f) { f.txtInputText->type_text("99"); });
  b.driver.call("ShowPropertyPages");
  EXPECT_EQ(answered, 2);
  EXPECT_EQ(b.events(), std::string("Change, ") + kRun);  // the same text put again
  EXPECT_EQ(b.get("InputText").to_text(), "3");

  // A click toggles a box: Tab On Enter was on and goes off, the output box was off and goes on.
  // The output box stands for the control's OutputOnLostFocus property.
  answer(IDOK, [](Fields& f) {
    f.txtInputText->type_text("8");
    f.chkTabOnEnter->click();
    f.chkOutputOnEnter->click();
  });
  b.driver.call("ShowPropertyPages");
  EXPECT_EQ(answered, 3);
  EXPECT_EQ(b.get("InputText").to_text(), "8");
  EXPECT_EQ(b.get("TabOnEnter").boolVal, VARIANT_FALSE);
  EXPECT_EQ(b.get("OutputOnLostFocus").boolVal, VARIANT_TRUE);
  // The handler holds a reference to the local answered, so it must be removed before the test
  // returns.
  fm::dialog_set_handler({});
}

// For a multi-line text box the Tab and output boxes are disabled and come back False; the beep box is hidden.
TEST(NumericText, TheDialogForAMultiLineTextBox) {
  ASSERT_EQ(fm::testing::register_deliverables({"OutsideCtls"}), S_OK);
  auto& d = fmui::NumericTextPpgDlg::instance();
  // The members are set directly, with no control involved. They carry values both ways: the
  // dialog fills its boxes from them, and the results are read from them after it closes.
  d.m_bShowBeepOption = false;
  d.m_bMultiLine = true;
  d.m_bTabOnEnter = true;
  d.m_bOutputOnLostFocus = true;
  d.m_bSelectAllOnFocus = true;
  int answered = 0;
  fm::dialog_set_handler([&answered](const fm::DialogRequest&, fm::DialogAnswer& a) {
    auto* f = fmui::NumericTextPpgDlg::instance().fields();
    EXPECT_FALSE(f->chkTabOnEnter->GetEnabled());
    EXPECT_FALSE(beep_box_shown());
    a.button = IDOK;
    ++answered;
    return true;
  });
  d.show_modal();
  d.unload();
  fm::dialog_set_handler({});
  EXPECT_EQ(answered, 1);
  // Both went in as True and come back False for the multi-line box, while select-all keeps its
  // True. Changed stays False, so this forced reset does not count as an edit by the user.
  EXPECT_FALSE(d.m_bTabOnEnter);
  EXPECT_FALSE(d.m_bOutputOnLostFocus);
  EXPECT_FALSE(d.m_bBeepOnError);
  EXPECT_TRUE(d.m_bSelectAllOnFocus);
  EXPECT_FALSE(d.Changed);
}

}  // namespace

#include "uicontrols/TextOptionsPage.h"

namespace {

// The page shows the first selected NumericText, is changed at once by the filling, and applies to that one only.
TEST(NumericText, ThePageWorksOnTheFirstSelectedControl) {
  Box a("NumericText1");
  Box b("NumericText2");
  // The two controls get different texts, so the page's "4" can only have come from the first.
  a.put("InputText", 4);
  a.put("OutputOnLostFocus", true);
  auto page = fm::make_object<fmui::NumericTextPpg>();
  IUnknown* selected[] = {a.control->unknown(), b.control->unknown()};
  ASSERT_EQ(page->SetObjects(2, selected), S_OK);
  EXPECT_EQ(page->text(fmui::NumericTextPpg::txtInputText), "4");
  EXPECT_TRUE(page->checked(fmui::NumericTextPpg::chkOutputOnEnter));
  EXPECT_TRUE(page->beep_visible());
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  page->type(fmui::NumericTextPpg::txtInputText, "17");
  page->check(fmui::NumericTextPpg::chkBeepOnError, true);
  // Drops the events of the two puts above, so the trace after Apply shows only what the page
  // caused.
  a.events();
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(a.get("InputText").to_text(), "17");
  EXPECT_EQ(a.get("BeepOnError").boolVal, VARIANT_TRUE);
  EXPECT_EQ(a.get("OutputOnLostFocus").boolVal, VARIANT_TRUE);
  EXPECT_EQ(a.events(), kRun);  // OutputOnLostFocus: the put runs the block
  EXPECT_EQ(b.get("InputText").to_text(), "NumericText2");
  EXPECT_EQ(b.get("BeepOnError").boolVal, VARIANT_FALSE);
}

}  // namespace
