/*
 * Puts properties on a formula block in a headless scene and compares Output1, the status code and
 * the trace of events. On a wired block a put also starts a run, so wiring has to come before the
 * put whose result is read. The page test edits names, values and the formula on the property
 * page, then reads them back from the block once Apply has succeeded.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "math/blocks/FormulaCtrl.h"
#include "math/blocks/FormulaPage.h"
#include "math/blocks/tests/MathBlockScene.h"
#include "platform/win/Input.h"
#include "platform/win/MessageBox.h"

namespace {

using namespace fmmath;
using namespace fmmath::testing;
using FormulaScene = Scene<CFormulaCtrl>;

const LONG kEnterFormula = static_cast<LONG>(0x8D000011);
const LONG kUndefined = static_cast<LONG>(0x8D000013);

struct Result {
  double output;
  LONG status;
};

// Starts no run itself: it reads what the last put left, so act has to end with a put that runs
// the block.
Result run(FormulaScene& s) { return {s.get("Output1").dblVal, s.block->status_code()}; }

// Names and values, each case on a fresh wired block; the last put runs it.
TEST(FormulaBlock, NamesAndValues) {
  struct Case {
    const char* what;
    std::function<void(FormulaScene&)> act;
    double output;
    LONG status;
  };
  // Row two gives 4 * 2 + 4 = 12 and shows that a default name also matches in lower case. Where
  // two inputs answer to one name the higher-numbered one wins, so in row three "Input1" reads the
  // 7 of Input2, not the 1 of Input1.
  const Case cases[] = {
      {"Input1 + Input2",
       [](FormulaScene& s) {
         s.put("Input1", fm::Variant(2.0));
         s.put("Input2", fm::Variant(3.0));
         s.put("Formula", fm::Variant("Input1 + Input2"));
       },
       5.0, 0},
      {"a named input; its default name still works",
       [](FormulaScene& s) {
         s.put("Input1Name", fm::Variant("a"));
         s.put("Input1", fm::Variant(4.0));
         s.put("Formula", fm::Variant("a * 2 + input1"));
       },
       12.0, 0},
      {"a name taken by another input",
       [](FormulaScene& s) {
         s.put("Input2Name", fm::Variant("Input1"));
         s.put("Input1", fm::Variant(1.0));
         s.put("Input2", fm::Variant(7.0));
         s.put("Formula", fm::Variant("Input1"));
       },
       7.0, 0},
      {"two inputs named x: the higher one",
       [](FormulaScene& s) {
         s.put("Input3Name", fm::Variant("x"));
         s.put("Input5Name", fm::Variant("x"));
         s.put("Input3", fm::Variant(3.0));
         s.put("Input5", fm::Variant(5.0));
         s.put("Formula", fm::Variant("x"));
       },
       5.0, 0},
      {"a rename without a recompile",
       [](FormulaScene& s) {
         s.put("Input3Name", fm::Variant("b"));
         s.put("Formula", fm::Variant("b + 1"));
         // The compiled formula still asks for b, which no input is called any more, so the run
         // started by the next put ends in kUndefined.
         s.put("Input3Name", fm::Variant("c"));
         s.put("Input3", fm::Variant(1.0));
       },
       NAN, kUndefined},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FormulaScene s;
    s.wire();
    c.act(s);
    const Result r = run(s);
    EXPECT_EQ(r.status, c.status);
    // NaN is unequal even to itself, so EXPECT_EQ can't serve this row; a failed status is
    // accepted in place of a NaN output.
    if (std::isnan(c.output)) {
      EXPECT_TRUE(std::isnan(r.output) || r.status != 0);
    } else {
      EXPECT_EQ(r.output, c.output);
    }
  }
}

// RunBlock on every run, also after an error; a cancel leaves only ValidateGroup(0) after it.
TEST(FormulaBlock, Reports) {
  FormulaScene s;
  s.wire();
  s.put("ControlIn", fm::Variant(true));  // a new block holds "enter a formula"
  EXPECT_EQ(s.block->status_code(), kEnterFormula);
  EXPECT_TRUE(std::isnan(s.get("Output1").dblVal));
  const std::string text = s.block->status_text();
  EXPECT_EQ(s.trace(), "RunBlock, StatusReady, ErrorOut(self,-1929379823,\"" + text +
                           "\"), ErrorOccurred(-1929379823,\"" + text + "\"), ControlOut");
  s.box.clear_trace();
  // The handler acts inside the RunBlock event, so the cancel arrives when the run has begun but
  // not yet reported: neither StatusReady nor ControlOut follows.
  s.on("RunBlock", [&s] { s.put("CancelBlock", fm::Variant(1)); });
  s.put("Formula", fm::Variant("1 + 1"));
  EXPECT_EQ(s.trace(), "RunBlock, ValidateGroup(0)");

  // Not wired, the block doesn't run; in design mode a wired one does (CanRun is the base's).
  FormulaScene design(false);
  design.put("Formula", fm::Variant("2"));
  EXPECT_EQ(design.trace(), "");
  design.wire();
  design.put("Input1", fm::Variant(1.0));
  EXPECT_EQ(design.trace(), kRun);
}

TEST(FormulaBlock, PersistenceAndReset) {
  auto bag = fm::ole::PropertyBag::create();
  bag->WriteProperty("Formula", fm::Variant("k * 3"));
  bag->WriteProperty("Input1Name", fm::Variant("k"));
  bag->WriteProperty("Input1", fm::Variant(2.0));
  // The loaded formula finds Input1 under its loaded name k, so the run gives 2 * 3 = 6.
  FormulaScene s(true, bag.get());
  s.wire();
  s.put("ControlIn", fm::Variant(true));
  EXPECT_EQ(s.get("Output1").dblVal, 6.0);
  fm::ComPtr<IPersistStreamInit> persist;
  ASSERT_EQ(s.block->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(persist.put())), S_OK);
  ASSERT_EQ(persist->InitNew(), S_OK);  // names and values back to defaults; the formula kept
  EXPECT_EQ(fm::bstr_to_utf8(s.get("Formula").bstrVal), "k * 3");
  EXPECT_EQ(fm::bstr_to_utf8(s.get("Input1Name").bstrVal), "Input1");
  EXPECT_EQ(s.get("Input1").dblVal, 0.0);
}

TEST(FormulaBlock, Page) {
  FormulaScene s;
  // The page shows this as 0.000000; if Apply wrote that text back, the value would become 0.
  s.put("Input2", fm::Variant(1e-7));
  auto page = fm::make_object<CFormulaPropPage>();
  IUnknown* objects[] = {s.block->unknown()};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  EXPECT_EQ(page->text(CFormulaPropPage::IDC_STATUS), fm::math::FormulaParser::MessageFor(kEnterFormula));
  EXPECT_EQ(page->row_value_text(1), "0.000000");

  // Rows count from 0: row 0 is Input1 and row 2 is Input3.
  page->click(0, CFormulaPropPage::ValueColumn);
  page->type_keys("3");
  page->key(VK_RETURN);
  EXPECT_EQ(page->row_value(0), 3.0);

  page->click(2, CFormulaPropPage::NameColumn);
  page->type_keys("1x");
  // The answer has to be queued before the key that brings up the message box.
  fm::dialog_answer_next(IDOK, "Variable names cannot begin with a number!");
  page->key(VK_RETURN);
  EXPECT_EQ(page->row_name(2), "Input3");
  page->key(VK_RETURN);  // open again on the name
  EXPECT_EQ(page->editor_text(), "Input3");
  page->key(VK_ESCAPE);
  // Typing on the selected cell opens the editor without a click and replaces the old name; the
  // space is dropped.
  page->type_keys("my var");
  page->key(VK_DOWN);  // closes the editor, keeping its text
  EXPECT_EQ(page->row_name(2), "myvar");
  EXPECT_EQ(page->selected_row(), 3);

  // The live check selects the error range when the box has no focus.
  page->type(CFormulaPropPage::IDC_FORMULA, "2+*3");
  // The range counts from 0 and excludes its end, so 2 to 3 covers just the * of the formula.
  EXPECT_EQ(page->formula_selection(), std::make_pair(2, 3));
  page->type(CFormulaPropPage::IDC_FORMULA, "Input1 + myvar");
  EXPECT_EQ(page->text(CFormulaPropPage::IDC_STATUS), "");
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(s.get("Input1").dblVal, 3.0);
  EXPECT_EQ(s.get("Input2").dblVal, 1e-7);  // an untouched value keeps its precision
  EXPECT_EQ(fm::bstr_to_utf8(s.get("Input3Name").bstrVal), "myvar");
  EXPECT_EQ(fm::bstr_to_utf8(s.get("Formula").bstrVal), "Input1 + myvar");
}

}  // namespace
