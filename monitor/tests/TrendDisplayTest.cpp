// The monitor window's trend scopes: what LoadData draws, the scale toggles, Up and Down, and the cursor read-out
// that a press in a scope reaches through its wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "monitor/engine/EngineWindow.h"
#include "monitor/tests/PulsaraFixture.h"
#include "monitor/windows/MonitorWindow.h"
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

ComPtr<IDispatch> control(const char* form, const char* name) { return fm::forms::form(form)->control(name); }
// A property without a text gives "?", which cannot be confused with the "-" of a box that has
// shown no point yet.
std::string text(const char* name) {
  return fm::forms::get(control("Form4", name), "Text").to_text().value_or("?");
}
// The fallback -1 equals neither kGrey nor kWindowText, so an unreadable colour fails both
// comparisons.
std::int32_t fore_colour(const char* name) {
  return fm::forms::get(control("Form4", name), "ForeColor").to_i4().value_or(-1);
}
// Late-bound path from the scope to its first Y axis and on to the linear scale, which holds
// MinValue and MaxValue.
ComPtr<IDispatch> scale_of(const char* form, const char* scope) {
  const Variant axis = fm::forms::get(control(form, scope), "YAxis", std::int16_t{0});
  return ComPtr<IDispatch>(fm::forms::get(axis.pdispVal, "LinearScale").pdispVal);
}
std::string range_of(const char* form, const char* scope) {
  const ComPtr<IDispatch> s = scale_of(form, scope);
  return fm::forms::get(s, "MinValue").to_text().value_or("?") + ".." +
         fm::forms::get(s, "MaxValue").to_text().value_or("?");
}

// A single-precision cursor array as the scopes' wires deliver it.
Variant cursor_array(std::vector<float> values, LONG lbound = 0) {
  // A lower bound other than 0 makes an array that the read-out must ignore, as one of the tests
  // below checks.
  fm::SafeArray a = fm::SafeArray::create_vector(VT_R4, static_cast<ULONG>(values.size()), lbound);
  std::copy(values.begin(), values.end(), a.elements<float>().begin());
  return Variant(std::move(a));
}

std::string joined(const std::vector<std::string>& entries) {
  std::string out;
  for (const std::string& e : entries) out += (out.empty() ? "" : ", ") + e;
  return out;
}

// The high bit marks an OLE system colour and the low part is its index, 8 for window text. As a
// signed 32-bit value it is negative, the form in which fore_colour() returns it.
constexpr std::int32_t kWindowText = static_cast<std::int32_t>(0x80000008u);
constexpr std::int32_t kGrey = 0xE0E0E0;

struct TrendDisplay : testing::ProgramTest {
  std::vector<std::string> trace;
  // Each DataReady appends the scope's name, so the trace gives the drawing order. The handlers
  // capture the fixture and must not run after it is gone.
  void bind_traces() {
    MonitorWindow* m = monitor_window();
    for (const char* scope : {"CScope1", "CScope2", "CScope3", "CScope4"})
      m->on(std::string(scope), "DataReady", fm::forms::Handler([this, scope](fm::forms::EventArgs&) {
              trace.push_back(scope);
            }));
  }
  // Feeds the read-out directly, with no press and no wire involved; the last test covers that
  // longer path.
  void set_cursor(Variant v) { fm::forms::put(control("Form4", "User1"), "InputX", v); }
  void fill_point(std::size_t n, float pd, float bd, float hr, float spo2, float br, int code) {
    Globals& g = globals();
    // The seconds are n % 60, so point 372 gets "12:34:12" and can be told from point 1000 with
    // "12:34:40".
    g.TimeHistory[n] = "12:34:" + std::to_string(n % 60);
    g.PulseDistentionHistory[n] = pd;
    g.BreathDistentionHistory[n] = bd;
    g.HeartRateHistory[n] = hr;
    g.SpO2History[n] = spo2;
    g.BreathRateHistory[n] = br;
    g.ErrorCodeHistory[n] = code;
  }
  // The HWND of a scope and a press at a client column in its middle row; returns the cursor's X after it.
  static HWND window_of(const char* form, const char* scope) {
    HWND hwnd = nullptr;
    // Object leads past the container's wrapper to the control itself, whose IOleWindow knows the
    // window handle.
    const Variant object = fm::forms::get(control(form, scope), "Object");
    ComPtr<IUnknown>(object.pdispVal).query<IOleWindow>()->GetWindow(&hwnd);
    return hwnd;
  }
  static void press(HWND hwnd, int column) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const LPARAM at = MAKELPARAM(column, client.bottom / 2);
    // SendMessage returns only after the window has handled the message, so the cursor can be read
    // right after press() without pumping messages.
    SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessage(hwnd, WM_LBUTTONUP, 0, at);
  }
  static std::vector<float> cursors(const char* form, const char* scope) {
    const Variant v = fm::forms::get(control(form, scope), "Cursors");
    std::vector<float> out;
    // No array yields an empty list, so callers check the size before reading the first element.
    if (!(v.vt & VT_ARRAY) || !v.parray) return out;
    const fm::SafeArray copy = fm::SafeArray::copy_of(v.parray);
    for (float f : copy.elements<float>()) out.push_back(f);
    return out;
  }
};

TEST_F(TrendDisplay, LoadDataDrawsTheHistoriesInScopeOrderAndEndsAMarkerAfterOnePoint) {
  prepare();
  // Bound before load(), so a scope drawn while loading would appear in the trace as well; four
  // names in all mean that only LoadData drew.
  bind_traces();
  load();
  Globals& g = globals();
  // The bases and the moduli give each history its own range of values, for example 100 to 106 and
  // 20 to 24, so a plot drawn from the wrong history cannot match.
  for (std::size_t i = 0; i < kTrendPoints; ++i) {
    g.PulseDistentionHistory[i] = 100 + float(i % 7);
    g.BreathDistentionHistory[i] = 20 + float(i % 5);
    g.HeartRateHistory[i] = 400 + float(i % 11);
    g.SpO2History[i] = 90 + float(i % 3);
    g.BreathRateHistory[i] = 150 + float(i % 13);
  }
  g.MarkerHistory[500] = 1000;
  monitor_window()->LoadData();
  EXPECT_EQ(joined(trace), "CScope1, CScope2, CScope3, CScope4");

  // What each scope holds, read back at a cursor: X and one Y per drawn plot.
  const struct {
    const char* scope;
    std::vector<const std::array<float, kTrendPoints>*> plots;
  } scopes[] = {{"CScope1", {&g.PulseDistentionHistory, &g.BreathDistentionHistory}},
                {"CScope2", {&g.HeartRateHistory}},
                {"CScope3", {&g.SpO2History, &g.MarkerHistory}},
                {"CScope4", {&g.BreathRateHistory}}};
  for (const auto& s : scopes) {
    // A press moves the cursor only in an enabled scope.
    fm::DispatchDriver(control("Form4", s.scope)).put(fm::ole::kExtEnabled, Variant(true));
    const HWND hwnd = window_of("Form4", s.scope);
    RECT client{};
    GetClientRect(hwnd, &client);
    press(hwnd, client.right / 2);
    const std::vector<float> c = cursors("Form4", s.scope);
    // Each plot contributes an X and a Y, so two plots give four numbers, with the Y values at
    // indices 1 and 3.
    ASSERT_EQ(c.size(), 2 * s.plots.size()) << s.scope;
    // X is a tenth of the point's index, so 50.0 means point 500; rounding absorbs the
    // single-precision error.
    const auto n = static_cast<std::size_t>(std::lround(c[0] * 10));
    for (std::size_t p = 0; p < s.plots.size(); ++p) EXPECT_EQ(c[2 * p + 1], (*s.plots[p])[n]) << s.scope << p;
  }

  // A marker set before three evaluations: one point at 1000, the later ones 0.
  g.MarkerHistory.fill(0);
  engine_window()->filespike = 1000;
  // The first call stores the marker in the newest point, 1000, and clears filespike. The next two
  // each move it down by one, to 998.
  for (int i = 0; i < 3; ++i) g.ShiftTrendHistory();
  EXPECT_EQ(engine_window()->filespike, 0);
  EXPECT_EQ(std::count(g.MarkerHistory.begin(), g.MarkerHistory.end(), 1000.0f), 1);
  EXPECT_EQ(g.MarkerHistory[998], 1000);
}

TEST_F(TrendDisplay, TogglesMultiplyTheSpanAndMoveOnlyOneEnd) {
  start();
  auto click = [](const char* check) {
    auto* box = dynamic_cast<fm::forms::CheckBox*>(fm::forms::form("Form4")->control_object(check).get());
    ASSERT_TRUE(box) << check;
    box->click();
  };
  struct Step {
    const char* check;
    const char* scope;
    const char* range;
  };
  // The steps build on each other, so their order matters. Check2 takes CScope2 between spans of
  // 200 and 400, and Check6 then doubles 400 to 800. CScope3 keeps its top at 100 and moves the
  // bottom; the others keep the bottom.
  const Step steps[] = {
      {"Check2", "CScope2", "300..500"}, {"Check2", "CScope2", "300..700"},
      {"Check3", "CScope3", "80..100"},  {"Check7", "CScope3", "60..100"},
      {"Check5", "CScope1", "0..400"},   {"Check1", "CScope1", "0..200"},
      {"Check8", "CScope4", "0..800"},   {"Check4", "CScope4", "0..400"},
      {"Check6", "CScope2", "300..1100"}, {"Check6", "CScope2", "300..700"},
  };
  for (const Step& s : steps) {
    click(s.check);
    EXPECT_EQ(range_of("Form4", s.scope), s.range) << s.check;
  }
  // Up and Down shift by each scope's step, without bounds.
  auto button = [](const char* name, int index) {
    auto* b = dynamic_cast<fm::forms::CommandButton*>(fm::forms::form("Form4")->control_object(name, index).get());
    ASSERT_TRUE(b) << name << index;
    b->click();
  };
  // The index selects the scope: 1 is CScope2, raised by 20. Two presses of Command7 at 2 lower
  // CScope3 by 2 each, from 60..100 to 56..96.
  button("Command6", 1);
  EXPECT_EQ(range_of("Form4", "CScope2"), "320..720");
  button("Command7", 2);
  button("Command7", 2);
  EXPECT_EQ(range_of("Form4", "CScope3"), "56..96");
  EXPECT_EQ(range_of("Form4", "CScope1"), "0..200");
}

TEST_F(TrendDisplay, TheCursorReadsOnePointWithItsErrorCode) {
  start();
  Globals& g = globals();
  g.LimbSensor = true;
  // These fractions are exact in binary, so the texts show ties going to the even digit: 153.25
  // reads 153.2, 512.5 reads 512 and 120.5 reads 120.
  fill_point(372, 153.25f, 40, 512.5f, 97.5f, 120.5f, 0);
  fill_point(1000, 1, 2, 3, 4, 5, 0);
  // 37.25 * 10 is 372.5, and the tie goes to the even point 372. Only the first element, X,
  // matters; later calls leave the Y out.
  set_cursor(cursor_array({37.25f, 1}));
  EXPECT_EQ(text("Text1"), g.TimeHistory[372]);
  EXPECT_EQ(text("Text2"), "153.2 \u00b5m");
  EXPECT_EQ(text("Text16"), "40.0 \u00b5m");
  EXPECT_EQ(text("Text3"), "512 bpm");
  EXPECT_EQ(text("Text4"), "97.5 %");
  EXPECT_EQ(text("Text5"), "120 brpm");
  EXPECT_EQ(g.CursorSettleBlocks, 4);
  set_cursor(cursor_array({100.0f}));
  EXPECT_EQ(text("Text2"), "1.0 \u00b5m");
  EXPECT_EQ(text("Text5"), "5 brpm");
  // The stored breath distention is still 40, but without the limb sensor the box must read "na".
  g.LimbSensor = false;
  set_cursor(cursor_array({37.25f}));
  EXPECT_EQ(text("Text16"), "na");

  struct Case {
    int code;
    const char* label;  // "" hidden
    const char* greyed;  // of Text2, Text16, Text3, Text4, Text5
  };
  // One mark for each box, G for greyed. Code 7 combines 3 and 4: "-G--G" and "---G-" together
  // give "-G-GG". An unstable pulse alone, code 1, greys nothing.
  const Case cases[] = {
      {0, "", "-----"},
      {1, "1-Unstable Pulse", "-----"},
      {2, "2-Lost Pulse", "GGG-G"},
      {3, "3-Lost Breath Rate", "-G--G"},
      {4, "4-Lost SpO2", "---G-"},
      {5, "5-Unstable Pulse & Lost SpO2", "---G-"},
      {6, "6-Lost Signal", "GGGGG"},
      {7, "7-Lost Breath Rate & Lost SpO2", "-G-GG"},
      {8, "8-Breathing Artifact", "GGGGG"},
      {9, "9-Signal Optimization", "GGGGG"},
  };
  auto looks = [] {
    std::string s;
    for (const char* box : {"Text2", "Text16", "Text3", "Text4", "Text5"}) {
      const std::int32_t c = fore_colour(box);
      // Any colour but the two expected ones becomes '?', so it cannot pass as either.
      s += c == kGrey ? 'G' : c == kWindowText ? '-' : '?';
    }
    return s;
  };
  auto label = [] {
    const ComPtr<IDispatch> l = control("Form4", "Label3");
    // A hidden label reads as an empty string whatever its caption, which is what code 0 expects.
    if (!fm::forms::get(l, "Visible").to_bool().value_or(true)) return std::string();
    return fm::forms::get(l, "Caption").to_text().value_or("?");
  };
  // Each code starts from the colours of the one before, so boxes must also be restored: 3 follows
  // 2 and has to return Text2 and Text3 to the normal colour.
  for (const Case& c : cases) {
    g.ErrorCodeHistory[372] = c.code;
    set_cursor(cursor_array({37.25f}));
    EXPECT_EQ(label(), c.label) << c.code;
    EXPECT_EQ(looks(), c.greyed) << c.code;
  }
  // A code outside the table keeps the label and the colours of the point before.
  g.ErrorCodeHistory[372] = 11;
  set_cursor(cursor_array({37.25f}));
  EXPECT_EQ(label(), "9-Signal Optimization");
  EXPECT_EQ(looks(), "GGGGG");
}

TEST_F(TrendDisplay, ACursorOutsideTheHistoriesChangesNothing) {
  start();
  Globals& g = globals();
  // Code 6 greys all five boxes, so a cursor wrongly clamped to either end would show in the
  // colours as well as in the texts.
  fill_point(0, 1, 1, 1, 1, 1, 6);
  fill_point(1000, 1, 1, 1, 1, 1, 6);
  // 2 is neither the initial 0 nor the 4 that an accepted cursor stores, so both a reset and a
  // restart would be noticed.
  g.CursorSettleBlocks = 2;
  // 100.06 gives 1000.6 and rounds to 1001, past the last point; -0.06 rounds to -1. The others
  // are an empty array, one starting at index 1, a number far beyond any index and a plain value
  // that is no array.
  const Variant inputs[] = {cursor_array({100.06f}), cursor_array({-0.06f}), cursor_array({}),
                            cursor_array({50.0f}, 1), cursor_array({1e30f}), Variant(3.0)};
  for (const Variant& v : inputs) {
    set_cursor(v);
    EXPECT_EQ(text("Text2"), "-");
    EXPECT_NE(fore_colour("Text2"), kGrey);
    EXPECT_EQ(g.CursorSettleBlocks, 2);
  }
  // The edges themselves are points.
  set_cursor(cursor_array({-0.04f}));
  // -0.04 * 10 is -0.4, which rounds to point 0, so a slightly negative X still reads the first
  // point.
  EXPECT_EQ(text("Text2"), "1.0 \u00b5m");
}

TEST_F(TrendDisplay, APressInATrendScopeReachesTheReadOutOnlyOnceEnabled) {
  start();
  Globals& g = globals();
  // Each heart rate equals its index, so the bpm text names the point that was read.
  for (std::size_t i = 0; i < kTrendPoints; ++i) fill_point(i, 0, 0, float(i), 0, 0, 0);
  monitor_window()->LoadData();
  // Wide enough for a column per point.
  fm::DispatchDriver(control("Form4", "CScope2")).put(fm::ole::kExtWidth, Variant(24000.0f));
  const HWND hwnd = window_of("Form4", "CScope2");
  RECT client{};
  GetClientRect(hwnd, &client);
  // The scope is not enabled yet, so this press must leave both the text and the settle count as
  // they were.
  press(hwnd, client.right / 2);
  EXPECT_EQ(text("Text3"), "-");
  EXPECT_EQ(g.CursorSettleBlocks, 0);
  // Enabled as Start/Reset enables it; the column that places the cursor on point 500.
  fm::DispatchDriver(control("Form4", "CScope2")).put(fm::ole::kExtEnabled, Variant(true));
  int column = 0;
  // Tries the columns from the left and stops at the one that lands on point 500. Each press
  // updates the read-out, so the texts afterwards belong to that last press.
  for (; column < client.right; ++column) {
    press(hwnd, column);
    const std::vector<float> c = cursors("Form4", "CScope2");
    if (!c.empty() && std::lround(c[0] * 10) == 500) break;
  }
  // Reaching the right edge would mean that no column selected point 500.
  ASSERT_LT(column, client.right);
  EXPECT_EQ(text("Text3"), "500 bpm");
  EXPECT_EQ(g.CursorSettleBlocks, 4);
}

}  // namespace
}  // namespace pulsara
