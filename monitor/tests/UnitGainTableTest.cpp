// The units' calibration table: the rows the program carries, the lookup in both halves and the default row with
// its message, the table shown on the engine window, and the data file drawn again from its seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "monitor/engine/EngineWindow.h"
#include "monitor/engine/UnitGainTable.h"
#include "monitor/tests/PulsaraFixture.h"
#include "platform/forms/ControlLooks.h"
#include "platform/services/Files.h"
#include "tools/gaintable/GainTableGenerator.h"

namespace pulsara {
namespace {

using fm::Variant;
using Factors = std::array<float, 8>;

std::string captions(const Factors& f) {
  std::string t;
  for (int i = 0; i < 8; ++i) {
    char value[32];
    std::snprintf(value, sizeof value, "%g", f[static_cast<std::size_t>(i)]);
    t += (t.empty() ? "" : ", ") + std::string("Form1.Label11(") + std::to_string(i) + ").Caption = \"" + value + "\"";
  }
  return t;
}

// Each row is two runs of four rising factors, entries 0 to 3 and 4 to 7; here 256 up to 2522,
// then 147 up to 1454.
constexpr Factors k32030{256, 507, 1257, 2522, 147, 294, 726, 1454};
constexpr Factors k55242{263, 522, 1293, 2581, 153, 305, 744, 1493};
constexpr Factors k60194{36.5f, 530, 1303, 2614, 7.4f, 303, 741, 1484};
constexpr Factors k85830{259, 516, 1272, 2543, 151, 302, 738, 1478};
constexpr Factors kDefault{264, 523, 1291, 2577, 153, 304, 747, 1494};
// Ends in ", " so that the captions can be appended directly to form the whole expected trace.
constexpr const char* kMessage =
    "MsgBox(\"Calibration not confirmed\rPlease contact your supplier.\r\", 0, \"Kemra\"), ";

struct LookupCase {
  float unit;
  Factors factors;
  std::string trace;
};

TEST(GainLookup, TheFirstHalfThenTheSecondThenTheDefaultRowWithItsMessage) {
  const LookupCase cases[] = {
      {32030, k32030, captions(k32030)},
      {55242, k55242, captions(k55242)},  // the first half's row, not the second's
      {60194, k60194, captions(k60194)},
      {85830, k85830, captions(k85830) + ", " + captions(k85830)},  // by the second half, then the first
      {12345, kDefault, kMessage + captions(kDefault) + ", " + captions(kDefault)},
      {32030.5f, kDefault, kMessage + captions(kDefault) + ", " + captions(kDefault)},
      {-32030, kDefault, kMessage + captions(kDefault) + ", " + captions(kDefault)},
      {0, kDefault, kMessage + captions(kDefault) + ", " + captions(kDefault)},
  };
  // State and controls are new for each case, so a trace holds one lookup only. A unit missing
  // from the first half is looked up in the second, which shows its row before the first shows it
  // again; that is why those traces carry the captions twice. The match is exact: 32030.5 and
  // -32030 both end at the default row.
  for (const LookupCase& c : cases) {
    ControlLoopState state;
    RecordingControls ui;
    look_up_gain_values(state, ui, c.unit);
    EXPECT_EQ(state.UnitGainTable, c.factors) << c.unit;
    EXPECT_EQ(ui.trace(), c.trace) << c.unit;
  }
  // Shown with their fractions.
  RecordingControls ui;
  ControlLoopState state;
  // Literal strings here check the number format without relying on captions(), which builds the
  // expected text in the cases above.
  look_up_gain_values(state, ui, 60194);
  EXPECT_EQ(ui.writes()[0], "Form1.Label11(0).Caption = \"36.5\"");
  EXPECT_EQ(ui.writes()[4], "Form1.Label11(4).Caption = \"7.4\"");
}

// ---- The rows ------------------------------------------------------------------------------------------------------

bool within(double x, double low, double high) { return x >= low && x <= high; }

// What every measured row keeps; empty when it does.
std::string broken_rules(const Factors& single) {
  // Widened to double so that the ratios below are not rounded to float before they meet their
  // limits.
  std::array<double, 8> f{};
  std::copy(single.begin(), single.end(), f.begin());
  std::string broken;
  auto check = [&](bool ok, const char* rule) {
    if (!ok) broken += std::string(broken.empty() ? "" : ", ") + rule;
  };
  // Entries 1 to 3 of each run are judged relative to the run's first. For unit 32030, 507 / 256 =
  // 1.98, 1257 / 256 = 4.91 and 2522 / 256 = 9.85 all fall within their limits.
  for (int c : {0, 4}) {
    check(f[c] < f[c + 1] && f[c + 1] < f[c + 2] && f[c + 2] < f[c + 3], "rising");
    check(within(f[c + 1] / f[c], 1.86, 2.10), "entry 1 or 5");
    check(within(f[c + 2] / f[c], 4.60, 5.50), "entry 2 or 6");
    check(within(f[c + 3] / f[c], 9.20, 10.31), "entry 3 or 7");
  }
  // Pairs each entry with the one at the same position in the other run, for example 256 / 147 =
  // 1.74.
  for (int s = 0; s < 4; ++s) check(within(f[s] / f[s + 4], 1.62, 1.90), "red to infrared");
  check(within(f[0], 242, 266), "entry 0");
  check(within(f[3], 2334, 2636), "entry 3");
  check(within(f[4], 142, 159), "entry 4");
  check(within(f[7], 1399, 1512), "entry 7");
  return broken;
}

TEST(GainRows, BothHalvesKeepTheirRangesAndEveryRowItsRules) {
  const auto first = first_gain_half(), second = second_gain_half();
  ASSERT_EQ(first.size(), 530u);
  ASSERT_EQ(second.size(), 547u);
  std::multiset<float> units;
  for (const auto* half : {&first, &second})
    for (const UnitGainRow& r : *half) units.insert(r.unit);
  // 530 + 547 = 1077 rows but 1076 distinct numbers; as 55242 appears twice, no other unit can be
  // repeated within a half or across them.
  EXPECT_EQ(std::set<float>(units.begin(), units.end()).size(), 1076u);
  EXPECT_EQ(units.count(55242), 2u);

  // The rows are not sorted by unit (the first half opens with 32030, yet its lowest is 24193), so
  // the ends of the range have to be searched for. The two ranges overlap between 55223 and 71769,
  // so a number in that span does not tell which half holds it.
  auto range = [](std::span<const UnitGainRow> half) {
    const auto [low, high] = std::minmax_element(half.begin(), half.end(),
                                                 [](const auto& a, const auto& b) { return a.unit < b.unit; });
    return std::make_pair(low->unit, high->unit);
  };
  EXPECT_EQ(range(first), std::make_pair(24193.0f, 71769.0f));
  EXPECT_EQ(range(second), std::make_pair(55223.0f, 85833.0f));

  EXPECT_EQ(first.front().unit, 32030);
  EXPECT_EQ(first.front().factors, k32030);
  EXPECT_EQ(first.back().unit, 67020);
  EXPECT_EQ(first.back().factors, (Factors{257, 511, 1268, 2539, 145, 287, 707, 1416}));
  EXPECT_EQ(second.front().unit, 68436);
  EXPECT_EQ(second.front().factors, (Factors{258, 515, 1271, 2545, 147, 293, 719, 1441}));
  EXPECT_EQ(second.back().unit, 85830);
  EXPECT_EQ(second.back().factors, k85830);
  EXPECT_EQ(default_gain_row().factors, kDefault);

  std::vector<std::string> given, broken;
  // Points into second, which outlives the loop, so the row can still be compared at the end of
  // the test.
  const UnitGainRow* second_55242 = nullptr;
  for (const auto* half : {&first, &second})
    for (const UnitGainRow& r : *half) {
      if (r.given) given.push_back(std::to_string(int(r.unit)));
      if (half == &second && r.unit == 55242) second_55242 = &r;
      for (std::size_t i = 0; i < 8; ++i) {
        const bool fraction = r.factors[i] != std::floor(r.factors[i]);
        // Checks both directions: a fraction anywhere else is reported, and so is a whole number
        // in entry 0 or 4 of unit 60194.
        if (fraction != (r.unit == 60194 && (i == 0 || i == 4)))
          broken.push_back(std::to_string(int(r.unit)) + " entry " + std::to_string(i) + " whole");
      }
      // Left out of the ratio rules because its first entries are far smaller than the other
      // rows': 530 / 36.5 is about 14.5, against a limit of 2.10.
      if (r.unit == 60194) continue;
      if (const std::string b = broken_rules(r.factors); !b.empty())
        broken.push_back(std::to_string(int(r.unit)) + ": " + b);
    }
  // The count is needed beside the set, which would hide a duplicate: if both 55242 rows were
  // marked given, the set would be the same but the size 7.
  EXPECT_EQ(given.size(), 6u);
  EXPECT_EQ(std::set<std::string>(given.begin(), given.end()),
            (std::set<std::string>{"32030", "55242", "60194", "67020", "68436", "85830"}));
  EXPECT_EQ(broken_rules(default_gain_row().factors), "");
  // 60194 only rises.
  EXPECT_EQ(broken_rules(k60194).find("rising"), std::string::npos);
  EXPECT_NE(broken_rules(k60194), "");
  // Comparing the list itself, not just its size, makes a failure print the units and the rules
  // they broke.
  EXPECT_EQ(broken, std::vector<std::string>{});
  // The second half's 55242 differs from the first's in every factor.
  ASSERT_TRUE(second_55242);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_NE(second_55242->factors[i], k55242[i]) << i;
}

TEST(GainRows, TheDataFileIsWhatItsGeneratorDraws) {
  const std::optional<std::string> stored = fm::read_whole_file(FM_GAIN_TABLE_CSV);
  ASSERT_TRUE(stored) << FM_GAIN_TABLE_CSV;
  // The stored file must equal the generator's output exactly, so a hand edit to the data fails
  // here unless the generator changes with it. Comparing inside EXPECT_TRUE keeps a failure from
  // printing both tables.
  EXPECT_TRUE(*stored == gaintable::table_text()) << "tools/gaintable writes another table";
  EXPECT_NE(stored->find("placeholder"), std::string::npos);
  EXPECT_NE(stored->find("must be replaced"), std::string::npos);
}

// ---- On the engine window ------------------------------------------------------------------------------------------

using GainWindow = testing::ProgramTest;

TEST_F(GainWindow, AnUnknownUnitsMessageIsOneOkBoxAndItsNumberStaysAsGiven) {
  start();
  fm::ComPtr<fm::forms::Form> form1 = fm::forms::form("Form1");
  // The answer has to be queued before the call that raises the box.
  fm::dialog_answer_next(IDOK, "Calibration not confirmed");
  const std::size_t before = fm::dialog_records().size();
  float unit = 12345;
  // Passed by reference so that a lookup writing back to its argument would show up in unit.
  fm::forms::call(form1, "GetGainValues1", fm::forms::by_ref(&unit));
  EXPECT_EQ(unit, 12345);
  const std::vector<fm::DialogRequest> boxes = fm::dialog_records();
  // One box only, although the default row's captions are shown twice. The assertion also guards
  // the back() calls that follow.
  ASSERT_EQ(boxes.size(), before + 1);
  EXPECT_EQ(boxes.back().kind, "MessageBox");
  EXPECT_EQ(boxes.back().caption, "Kemra");
  EXPECT_EQ(boxes.back().text, "Calibration not confirmed\rPlease contact your supplier.\r");
  EXPECT_EQ(boxes.back().buttons, std::vector<int>{IDOK});
  EXPECT_EQ(engine_window()->EngineState::control.UnitGainTable, kDefault);
  EXPECT_EQ(fm::forms::get(form1->control("Label11", 7), "Caption").to_text(), "1494");
  // The second half alone, by value.
  fm::forms::call(form1, "GetGainValues2", Variant(85830.0));
  // The previous call left the default row in place, so finding k85830 here, and 259 in place of
  // 264 on the label, proves that this call replaced it.
  EXPECT_EQ(engine_window()->EngineState::control.UnitGainTable, k85830);
  EXPECT_EQ(fm::forms::get(form1->control("Label11", 0), "Caption").to_text(), "259");
}

}  // namespace
}  // namespace pulsara
