// The diagnostic scope windows: their stored controls, the zoom buttons over every target, the filtered-signal
// toggle, the buttons that open windows and the close buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "monitor/tests/PulsaraFixture.h"
#include "platform/com/SafeArray.h"
#include "platform/forms/Intrinsics.h"
#include "platform/forms/LateBound.h"
#include "platform/ole/Container.h"
#include "platform/ole/OleInterfaces.h"
#include "platform/win/Input.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"

namespace pulsara {
namespace {

using fm::ComPtr;
using fm::Variant;

// Runs the diagnostic windows through their own controls: late-bound reads of stored properties,
// button presses, then the same reads again. control() finds a control by form and name;
// scale_of(), y_max() and width() build on it to measure a scope, and click() presses a button.
// These helpers look forms up by name in shared program state, so each test calls start() before
// using them. The zoom table compares the scopes before and after one press, while the other tests
// repeat presses, load data, or follow a flag, window visibility and grid text.
ComPtr<IDispatch> control(const std::string& form, const std::string& name, int index = -1) {
  return fm::forms::form(form)->control(name, index);
}
// Reaches the scale in two late-bound steps, the axis at index 0 and then its LinearScale object.
// The index is passed as a 16-bit integer. The axis stays in a named variable so that it is still
// held while the second property is read.
ComPtr<IDispatch> scale_of(const std::string& form, const std::string& scope) {
  const Variant axis = fm::forms::get(control(form, scope), "YAxis", std::int16_t{0});
  return ComPtr<IDispatch>(fm::forms::get(axis.pdispVal, "LinearScale").pdispVal);
}
// Narrowed to float because the tests compare for equality with products rounded to single. The -1
// stands for a value that does not convert and matches none of the maxima the tests expect.
float y_max(const std::string& form, const std::string& scope) {
  return static_cast<float>(fm::forms::get(scale_of(form, scope), "MaxValue").to_r8().value_or(-1));
}
// Asks for the width by its dispatch id through DispatchDriver, not by name as the other helpers
// do.
float width(const std::string& form, const std::string& scope) {
  Variant v;
  fm::DispatchDriver(control(form, scope)).get(fm::ole::kExtWidth, &v);
  return static_cast<float>(v.to_r8().value_or(-1));
}
// The ASSERT leaves only this helper: with a missing button, or a control of another type, the
// failure is recorded and the calling test goes on with its next line.
void click(const std::string& form, const std::string& button) {
  auto* b = dynamic_cast<fm::forms::CommandButton*>(fm::forms::form(form)->control_object(button).get());
  ASSERT_TRUE(b) << form << "." << button;
  b->click();
}
bool visible(const char* form) { return fm::forms::form(form)->visible(); }

struct DiagnosticWindows : testing::ProgramTest {};

TEST_F(DiagnosticWindows, TheLayoutsHoldTheStoredControls) {
  start();
  struct Stored {
    const char* form;
    const char* control;
    // -1 means a control that is not part of a control array; otherwise the element, as in
    // Text5(0) and Text5(3) on Form16.
    int index;
    const char* member;
    const char* value;
  };
  const Stored stored[] = {
      {"Form3", "Text1", -1, "Text", "Text1"},
      {"Form3", "Text5", -1, "Text", "Text5"},
      {"Form3", "Text7", -1, "Text", "SpO2"},
      {"Form3", "Text8", -1, "Text", "old SpO2"},
      {"Form3", "Text37", -1, "Text", "Text37"},
      {"Form3", "Text41", -1, "Text", "Text41"},
      {"Form3", "Label11", -1, "Caption", "Beer's Law SpO2:"},
      {"Form3", "Label3", -1, "Caption", "New Filter Cuttoffs"},
      {"Form3", "Command2", -1, "Caption", "Make BR FFT y scale bigger"},
      {"Form3", "Command3", -1, "Caption", "Make BR FFT y scale bigger"},
      {"Form3", "Command5", -1, "Caption", "Zoom in X scale"},
      {"Form3", "CScope2", -1, "Caption", "Pulse input FFT Array"},
      {"Form3", "CScope3", -1, "AutoScale", "-1"},
      {"Form3", "CScope1", -1, "AutoScale", "0"},
      {"Form10", "Command1", -1, "Caption", " Close Window"},
      {"Form12", "CLed1", -1, "OnLabel", "before"},
      {"Form12", "CLed1", -1, "OffLabel", "after"},
      {"Form12", "CSlider1", -1, "Caption", "Low Band Cuttoff (Bin#)"},
      {"Form12", "Command6", -1, "Caption", "Before / After filtering"},
      {"Form12", "Command9", -1, "Caption", "Sin Comp TD"},
      {"Form16", "Text5", 0, "Text", "# of samples in the rail"},
      {"Form16", "Text5", 3, "Text", "1024 point IR rail evaluation"},
      {"Form16", "Command1", -1, "Caption", "+"},
      {"Form17", "CScope3", -1, "Caption", "FFT of raw Ir DC"},
      {"Form17", "Command1", -1, "Caption", "close"},
  };
  // Every property is compared as text, so captions and the AutoScale values "-1" and "0" share
  // one table. An unreadable value becomes "?", which no row expects.
  for (const Stored& s : stored)
    EXPECT_EQ(fm::forms::get(control(s.form, s.control, s.index), s.member).to_text().value_or("?"), s.value)
        << s.form << "." << s.control << "(" << s.index << ")." << s.member;
  const struct {
    const char* form;
    const char* scope;
    // Minimum and maximum joined by two dots, so one comparison covers both ends: -10 and 500 read
    // as "-10..500".
    const char* range;
  } ranges[] = {{"Form3", "CScope1", "0..10"},   {"Form3", "CScope2", "-10..10"}, {"Form3", "CScope3", "-10..500"},
                {"Form3", "CScope4", "0..10"},   {"Form10", "CScope1", "-5..5"},  {"Form12", "CScope1", "0..10"},
                {"Form12", "CScope2", "-10..10"}, {"Form13", "CScope3", "0..10"}, {"Form16", "CScope4", "0..10"},
                {"Form17", "CScope1", "-10..10"}, {"Form17", "CScope3", "0..10"}};
  for (const auto& r : ranges) {
    const ComPtr<IDispatch> s = scale_of(r.form, r.scope);
    EXPECT_EQ(fm::forms::get(s, "MinValue").to_text().value_or("?") + ".." +
                  fm::forms::get(s, "MaxValue").to_text().value_or("?"),
              r.range)
        << r.form << "." << r.scope;
  }
}

// One button and what a single press must do: multiply the Y maximum or the width of each target
// by the factor and leave every other scope alone.
struct ZoomRow {
  const char* form;
  const char* button;
  std::vector<std::pair<const char*, const char*>> targets;  // window, scope
  bool y;                                                   // Y max, else width
  double factor;
};

const std::vector<std::pair<const char*, const char*>> kForm3 = {{"Form3", "CScope1"}};
// The buttons of Form12 also drive the three scopes of Form13, but not CScope2 on Form12 itself.
const std::vector<std::pair<const char*, const char*>> kForm12 = {
    {"Form12", "CScope1"}, {"Form13", "CScope1"}, {"Form13", "CScope2"}, {"Form13", "CScope3"}};
// The same four scopes as in kForm16X in another order. The order has no effect on the result,
// since the test only looks up membership.
const std::vector<std::pair<const char*, const char*>> kForm16Y = {
    {"Form16", "CScope4"}, {"Form16", "CScope1"}, {"Form16", "CScope2"}, {"Form16", "CScope3"}};
const std::vector<std::pair<const char*, const char*>> kForm16X = {
    {"Form16", "CScope1"}, {"Form16", "CScope2"}, {"Form16", "CScope3"}, {"Form16", "CScope4"}};
const std::vector<std::pair<const char*, const char*>> kForm17 = {{"Form17", "CScope3"}};

struct ZoomTable : DiagnosticWindows, ::testing::WithParamInterface<ZoomRow> {};

// Every scope of the six windows, to see that a press moves only its targets.
std::vector<std::pair<const char*, const char*>> all_scopes() {
  // The order must be the same on each call, because the test pairs these entries by index with
  // the measurements taken earlier.
  return {{"Form3", "CScope1"},  {"Form3", "CScope2"},  {"Form3", "CScope3"},  {"Form3", "CScope4"},
          {"Form10", "CScope1"}, {"Form12", "CScope1"}, {"Form12", "CScope2"}, {"Form13", "CScope1"},
          {"Form13", "CScope2"}, {"Form13", "CScope3"}, {"Form16", "CScope1"}, {"Form16", "CScope2"},
          {"Form16", "CScope3"}, {"Form16", "CScope4"}, {"Form17", "CScope1"}, {"Form17", "CScope2"},
          {"Form17", "CScope3"}};
}

// Checks the press twice: against the values measured before it, for all scopes, and against the
// fixed starting values, for the targets. A factor applied twice shows up, as a doubling from 10
// would give 40 and not 20.
TEST_P(ZoomTable, OnePressMultipliesEachTargetOnce) {
  const ZoomRow& row = GetParam();
  start();
  std::vector<std::pair<float, float>> before;
  // Must run before the click; before[i] belongs to entry i of all_scopes().
  for (const auto& [f, s] : all_scopes()) before.emplace_back(y_max(f, s), width(f, s));
  click(row.form, row.button);
  const auto scopes = all_scopes();
  for (std::size_t i = 0; i < scopes.size(); ++i) {
    const auto& [f, s] = scopes[i];
    bool target = false;
    // Compared as strings, since == on the two char pointers would compare addresses.
    for (const auto& t : row.targets) target |= std::string(t.first) == f && std::string(t.second) == s;
    // The float is multiplied by the factor in double and rounded to single once, which lets the
    // comparison be exact. For a width, 6000 * 0.75 gives 4500.
    const float y_wanted = target && row.y ? static_cast<float>(before[i].first * row.factor) : before[i].first;
    const float w_wanted = target && !row.y ? static_cast<float>(before[i].second * row.factor) : before[i].second;
    EXPECT_EQ(y_max(f, s), y_wanted) << f << "." << s;
    EXPECT_EQ(width(f, s), w_wanted) << f << "." << s;
  }
  // The stored scales and widths the products start from.
  for (const auto& [f, s] : row.targets) {
    // Each target starts at a Y maximum of 10 and a width of 6000, so a factor of 0.9 must end at
    // 9 and one of 1.5 at 9000. The relative check above would not notice a wrong starting value.
    EXPECT_EQ(row.y ? y_max(f, s) : width(f, s), static_cast<float>((row.y ? 10 : 6000) * row.factor)) << f << s;
  }
}

// Four rows for each of four windows, two for height and two for width. Opposite buttons need not
// cancel: 2 * 0.5 is 1, but 1.1 * 0.9 is 0.99 and 0.75 * 1.5 is 1.125.
INSTANTIATE_TEST_SUITE_P(
    Rows, ZoomTable,
    ::testing::Values(ZoomRow{"Form3", "Command2", kForm3, true, 2}, ZoomRow{"Form3", "Command3", kForm3, true, 0.5},
                      ZoomRow{"Form3", "Command4", kForm3, false, 0.75},
                      ZoomRow{"Form3", "Command5", kForm3, false, 1.5},
                      ZoomRow{"Form12", "Command2", kForm12, true, 2},
                      ZoomRow{"Form12", "Command3", kForm12, true, 0.5},
                      ZoomRow{"Form12", "Command4", kForm12, false, 0.75},
                      ZoomRow{"Form12", "Command5", kForm12, false, 1.5},
                      ZoomRow{"Form16", "Command1", kForm16Y, true, 1.1},
                      ZoomRow{"Form16", "Command2", kForm16Y, true, 0.9},
                      ZoomRow{"Form16", "Command4", kForm16X, false, 0.75},
                      ZoomRow{"Form16", "Command5", kForm16X, false, 1.5},
                      ZoomRow{"Form17", "Command2", kForm17, true, 2},
                      ZoomRow{"Form17", "Command3", kForm17, true, 0.5},
                      ZoomRow{"Form17", "Command4", kForm17, false, 0.75},
                      ZoomRow{"Form17", "Command5", kForm17, false, 1.5}),
    [](const ::testing::TestParamInfo<ZoomRow>& info) {
      // Test names must be unique and may hold only letters, digits and underscores; form and
      // button together give that, as in Form3_Command2.
      return std::string(info.param.form) + "_" + info.param.button;
    });

TEST_F(DiagnosticWindows, PressesCompoundFromTheStoredSingle) {
  start();
  click("Form3", "Command2");
  EXPECT_EQ(y_max("Form3", "CScope1"), 20);
  // Each press works on what the last one left: 20 becomes 10, then 5.
  click("Form3", "Command3");
  click("Form3", "Command3");
  EXPECT_EQ(y_max("Form3", "CScope1"), 5);
  float expected = 10;
  for (int i = 0; i < 10; ++i) {
    click("Form16", "Command1");
    // Rounded to single after every press, as the scale's value is, so the error builds up the
    // same way. One rounding after ten multiplications could end on a different float.
    expected = static_cast<float>(static_cast<double>(expected) * 1.1);
  }
  for (const char* s : {"CScope1", "CScope2", "CScope3", "CScope4"}) {
    EXPECT_EQ(y_max("Form16", s), expected) << s;
    // An independent check on the loop above: 10 * 1.1^10 is about 25.94, and the tolerance is a
    // relative 1e-5 of roughly that.
    EXPECT_NEAR(y_max("Form16", s), 10 * std::pow(1.1, 10), 1e-5 * 26);
  }
}

TEST_F(DiagnosticWindows, RunawayZoomsStayDrawable) {
  start();
  // Data in the scopes, so that a drawing of each range is asked for.
  fm::SafeArray points = fm::SafeArray::create_vector(VT_R4, 100);
  for (float& v : points.elements<float>()) v = 3;
  const Variant data(std::move(points));
  fm::forms::put(control("Form17", "CScope3"), "Data", data);
  fm::forms::put(control("Form3", "CScope1"), "Data", data);
  fm::forms::form("Form17")->Show();
  fm::forms::form("Form3")->Show();
  // Doubling 10 passes the largest float, about 3.4e38, at the 125th press; from then on the
  // maximum stays infinite.
  for (int i = 0; i < 200; ++i) click("Form17", "Command2");
  EXPECT_EQ(y_max("Form17", "CScope3"), std::numeric_limits<float>::infinity());
  // Halving runs through the smallest floats down to 0 well before 200 presses, which leaves this
  // scope with the empty range 0..0.
  for (int i = 0; i < 200; ++i) click("Form3", "Command3");
  EXPECT_EQ(y_max("Form3", "CScope1"), 0);
  // The width is held at an upper limit of 491505. From 6000 the plain product passes it at the
  // eleventh press, about 518985.
  for (int i = 0; i < 40; ++i) click("Form3", "Command5");
  EXPECT_EQ(width("Form3", "CScope1"), 32767 * 15);
  // Shrinking stops at 15 and not at 0; the plain product would fall below that after about 21
  // presses.
  for (int i = 0; i < 200; ++i) click("Form17", "Command4");
  EXPECT_EQ(width("Form17", "CScope3"), 15);
  // UpdateWindow paints a pending update region at once, so the extreme ranges and widths are
  // drawn inside the test without waiting for a message loop.
  for (const char* f : {"Form3", "Form17"}) UpdateWindow(fm::forms::form(f)->hwnd());
}

TEST_F(DiagnosticWindows, BeforeAfterFlipsTheFlagAndTheLedFollows) {
  start();
  // Two letters, the global flag first and the LED's value second, so a LED that lags behind the
  // flag shows as a mixed pair such as "TF".
  auto state = [] {
    return std::string(globals().ShowFilteredSignal ? "T" : "F") +
           (fm::forms::get(control("Form12", "CLed1"), "Value").to_bool().value_or(false) ? "T" : "F");
  };
  std::string seen = state();
  // Two presses are needed to tell a toggle from a button that only clears the flag.
  for (int i = 0; i < 2; ++i) {
    click("Form12", "Command6");
    seen += " " + state();
  }
  EXPECT_EQ(seen, "TT FF TT");
}

TEST_F(DiagnosticWindows, OpenAndCloseButtonsShowAndHideOnlyTheirWindow) {
  start();
  click("Form12", "Command7");
  click("Form12", "Command8");
  click("Form12", "Command9");
  // Checked together after all three presses, so the test does not fix which button opens which
  // window.
  EXPECT_TRUE(visible("Form13") && visible("Form16") && visible("Form17"));
  // The windows whose Command1 closes them. Form16 is left out because its Command1 is a zoom
  // button.
  const char* windows[] = {"Form3", "Form10", "Form12", "Form17"};
  fm::SafeArray points = fm::SafeArray::create_vector(VT_R4, 10);
  fm::forms::put(control("Form3", "CScope1"), "Data", Variant(std::move(points)));
  // A marker text, read back at the end: closing must hide the window and keep its contents.
  fm::forms::put(control("Form3", "Text1"), "Text", "RED DC is happy");
  for (const char* w : windows) fm::forms::form(w)->Show();
  for (std::size_t i = 0; i < std::size(windows); ++i) {
    click(windows[i], "Command1");
    // After press i the windows up to i are hidden and the later ones still visible. With i = 1,
    // Form3 and Form10 are gone while Form12 and Form17 remain.
    for (std::size_t j = 0; j < std::size(windows); ++j) EXPECT_EQ(visible(windows[j]), j > i) << windows[i];
    // Closing Form12 must not take along the windows opened from it.
    EXPECT_TRUE(visible("Form13") && visible("Form16"));
  }
  EXPECT_EQ(fm::forms::get(control("Form3", "Text1"), "Text").to_text().value_or("?"), "RED DC is happy");
}

}  // namespace
}  // namespace pulsara

namespace pulsara {
namespace {

TEST_F(DiagnosticWindows, TheGridsTakeWhatIsPutIntoInputText) {
  start();
  for (const auto& [form, grid] : {std::pair{"Form3", "Grid1"}, {"Form16", "Grid1"}, {"Form16", "Grid2"},
                                   {"Form16", "Grid3"}}) {
    const ComPtr<IDispatch> g = control(form, grid);
    ASSERT_TRUE(g) << form << "." << grid;
    fm::forms::put(g, "InputText", Variant("7.5"));
    const Variant cells = fm::forms::get(g, "GridText");
    // The type is checked first because parray is meaningful only when the variant holds an array,
    // and the loop below reads its elements as BSTR.
    ASSERT_EQ(cells.vt, VT_ARRAY | VT_BSTR) << form << "." << grid;
    bool found = false;
    const fm::SafeArray copy = fm::SafeArray::copy_of(cells.parray);
    // Looks through every cell, so the test does not depend on which one receives the input.
    for (BSTR cell : copy.elements<BSTR>()) found |= fm::bstr_to_utf8(cell) == "7.5";
    EXPECT_TRUE(found) << form << "." << grid;
  }
}

}  // namespace
}  // namespace pulsara
