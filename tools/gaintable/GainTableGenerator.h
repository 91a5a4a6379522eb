// The calibration table of the measurement units as the program carries it: the rows whose values are known at
// their places, and made-up rows around them that keep every rule a measured row keeps, drawn from one fixed
// seed so that writing it again gives the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gaintable {

constexpr std::uint32_t kSeed = 32030;
constexpr int kFirstHalfRows = 530;
constexpr int kSecondHalfRows = 547;

struct Row {
  std::int32_t unit = 0;  // 0: the default row, which has no unit number
  std::array<double, 8> factors{};
  bool given = false;     // false: a placeholder
};

// Both halves in order, then the default row.
std::vector<Row> generate_rows();
// The table as the program's data file: a note, the column names, one line per row.
std::string table_text();

}  // namespace gaintable
