// The calibration table, made by the build from data/unit-gain-table.csv, and its lookup.
#include "monitor/engine/UnitGainTable.h"

#include "platform/com/Variant.h"

namespace pulsara {

namespace {

constexpr std::size_t kFirstHalfRows = 530;
constexpr std::size_t kSecondHalfRows = 547;

constexpr UnitGainRow kRows[] = {
#include "monitor/engine/UnitGainTableRows.inc"
};
// The lookups address the rows by position alone: 530, then 547, then the default as row 1077. A
// change in the number of rows must come with a change of the two constants, or the build stops
// here.
static_assert(std::size(kRows) == kFirstHalfRows + kSecondHalfRows + 1, "both halves and the default row");

// A linear search in which the first of any duplicate units wins. Exact comparison works because
// units are whole numbers, which a 32-bit float holds exactly up to 2^24. The pointer refers to
// the constant table and stays valid.
const UnitGainRow* find_row(std::span<const UnitGainRow> half, float unit) {
  for (const UnitGainRow& row : half)
    if (row.unit == unit) return &row;
  return nullptr;
}

void show_gain_table(const ControlLoopState& state, EngineControls& controls) {
  for (int i = 0; i < 8; ++i)
    controls.set_caption({"Form1", "Label11", i},
                         fm::Variant(state.UnitGainTable[static_cast<std::size_t>(i)]).to_text().value_or(""));
}

}  // namespace

std::span<const UnitGainRow> first_gain_half() { return {kRows, kFirstHalfRows}; }
std::span<const UnitGainRow> second_gain_half() { return {kRows + kFirstHalfRows, kSecondHalfRows}; }
// This row lies outside both halves, so no search returns it; it is reached only as the fallback.
const UnitGainRow& default_gain_row() { return kRows[kFirstHalfRows + kSecondHalfRows]; }

void look_up_gain_values(ControlLoopState& state, EngineControls& controls, float unit) {
  if (const UnitGainRow* row = find_row(first_gain_half(), unit)) state.UnitGainTable = row->factors;
  else look_up_second_gain_half(state, controls, unit);
  show_gain_table(state, controls);
}

void look_up_second_gain_half(ControlLoopState& state, EngineControls& controls, float unit) {
  if (const UnitGainRow* row = find_row(second_gain_half(), unit)) {
    state.UnitGainTable = row->factors;
  } else {
    // The default factors are in place before the message box opens, so the state is already
    // usable while the box waits for an answer.
    state.UnitGainTable = default_gain_row().factors;
    controls.message_box(kCalibrationMessage, MB_OK, kCalibrationTitle);
  }
  show_gain_table(state, controls);
}

}  // namespace pulsara
