// Drawing the placeholder rows: positions, unit numbers and factors from the runtime generator, each row drawn
// again until it keeps the rules of a measured row.
#include "tools/gaintable/GainTableGenerator.h"

#include <cmath>
#include <cstdio>
#include <set>

#include "platform/services/Random.h"

namespace gaintable {

namespace {

// The rows whose values are known.
const Row kFirstOfFirstHalf{32030, {256, 507, 1257, 2522, 147, 294, 726, 1454}, true};
const Row kUnit55242{55242, {263, 522, 1293, 2581, 153, 305, 744, 1493}, true};
const Row kUnit60194{60194, {36.5, 530, 1303, 2614, 7.4, 303, 741, 1484}, true};
const Row kLastOfFirstHalf{67020, {257, 511, 1268, 2539, 145, 287, 707, 1416}, true};
const Row kFirstOfSecondHalf{68436, {258, 515, 1271, 2545, 147, 293, 719, 1441}, true};
const Row kLastOfSecondHalf{85830, {259, 516, 1272, 2543, 151, 302, 738, 1478}, true};
const Row kDefaultRow{0, {264, 523, 1291, 2577, 153, 304, 747, 1494}, true};

struct Range {
  std::int32_t low, high;
};
constexpr Range kFirstHalfUnits{24193, 71769};
constexpr Range kSecondHalfUnits{55223, 85833};

// A 30-bit draw from two of the generator's 15-bit numbers.
std::int64_t draw30() { return std::int64_t{fm::crt_rand()} * 32768 + fm::crt_rand(); }
std::int32_t uniform_int(std::int32_t low, std::int32_t high) {
  return low + static_cast<std::int32_t>(draw30() % (std::int64_t{high} - low + 1));
}
double uniform(double low, double high) { return low + (high - low) * fm::crt_rand() / double(fm::kRandMax); }

// Strictly inside, so that a check made in single precision agrees too.
bool within(double x, double low, double high) { return x > low && x < high; }

// The rules every measured row keeps: each channel's factors rise with the gain in fixed proportions to its
// lowest one, the lowest and highest factors lie in their bands, and red stays in proportion to infrared.
bool keeps_the_rules(const std::array<double, 8>& f) {
  for (int channel : {0, 4}) {
    const double low = f[channel];
    if (!within(f[channel + 1] / low, 1.86, 2.10) || !within(f[channel + 2] / low, 4.60, 5.50) ||
        !within(f[channel + 3] / low, 9.20, 10.31))
      return false;
  }
  for (int state = 0; state < 4; ++state)
    if (!within(f[state] / f[state + 4], 1.62, 1.90)) return false;
  return within(f[0], 242, 266) && within(f[3], 2334, 2636) && within(f[4], 142, 159) && within(f[7], 1399, 1512);
}

std::array<double, 8> draw_factors(const std::array<double, 8>* differ_from) {
  for (;;) {
    std::array<double, 8> f{};
    f[0] = uniform_int(242, 266);
    f[1] = std::round(f[0] * uniform(1.87, 2.09));
    f[2] = std::round(f[0] * uniform(4.62, 5.48));
    f[3] = std::round(f[0] * uniform(9.22, 10.29));
    // Infrared follows red through one ratio per unit, a little apart per gain setting.
    const double ratio = uniform(1.64, 1.88);
    for (int state = 0; state < 4; ++state) f[state + 4] = std::round(f[state] / (ratio * uniform(0.99, 1.01)));
    if (!keeps_the_rules(f)) continue;
    bool all_differ = true;
    if (differ_from)
      for (int i = 0; i < 8; ++i) all_differ = all_differ && f[i] != (*differ_from)[i];
    if (all_differ) return f;
  }
}

// A half: its first and last rows fixed, the rows of `placed` at positions drawn between them, the rest drawn.
std::vector<Row> draw_half(int rows, const Row& first, const Row& last, const std::vector<Row>& placed,
                           Range units, std::set<std::int32_t>& used) {
  std::vector<Row> half(static_cast<std::size_t>(rows));
  std::vector<bool> taken(half.size(), false);
  half.front() = first;
  half.back() = last;
  taken.front() = taken.back() = true;
  for (const Row& r : placed) {
    int at = 0;
    do at = uniform_int(1, rows - 2);
    while (taken[static_cast<std::size_t>(at)]);
    half[static_cast<std::size_t>(at)] = r;
    taken[static_cast<std::size_t>(at)] = true;
  }
  for (std::size_t i = 0; i < half.size(); ++i) {
    if (taken[i]) continue;
    std::int32_t unit = 0;
    do unit = uniform_int(units.low, units.high);
    while (used.count(unit));
    used.insert(unit);
    half[i].unit = unit;
  }
  // A placeholder under a given row's number differs from that row in every factor.
  for (Row& r : half)
    if (!r.given) r.factors = draw_factors(r.unit == kUnit55242.unit ? &kUnit55242.factors : nullptr);
  return half;
}

Row placeholder(std::int32_t unit) { return Row{unit, {}, false}; }

std::string number_text(double x) {
  char text[32];
  if (x == std::floor(x)) std::snprintf(text, sizeof text, "%.0f", x);
  else std::snprintf(text, sizeof text, "%.7g", x);
  return text;
}

}  // namespace

std::vector<Row> generate_rows() {
  fm::crt_srand(kSeed);
  // Every unit number that stands at a fixed place, the ends of both ranges among them, is not drawn again.
  std::set<std::int32_t> used{kFirstOfFirstHalf.unit,  kUnit55242.unit,         kUnit60194.unit,
                              kLastOfFirstHalf.unit,   kFirstOfSecondHalf.unit, kLastOfSecondHalf.unit,
                              kFirstHalfUnits.low,     kFirstHalfUnits.high,    kSecondHalfUnits.low,
                              kSecondHalfUnits.high};
  std::vector<Row> rows = draw_half(kFirstHalfRows, kFirstOfFirstHalf, kLastOfFirstHalf,
                                    {kUnit55242, kUnit60194, placeholder(kFirstHalfUnits.low),
                                     placeholder(kFirstHalfUnits.high)},
                                    kFirstHalfUnits, used);
  // 55242 stands in the second half too, with a row of its own that the first half's hides.
  std::vector<Row> second = draw_half(kSecondHalfRows, kFirstOfSecondHalf, kLastOfSecondHalf,
                                      {placeholder(kUnit55242.unit), placeholder(kSecondHalfUnits.low),
                                       placeholder(kSecondHalfUnits.high)},
                                      kSecondHalfUnits, used);
  rows.insert(rows.end(), second.begin(), second.end());
  rows.push_back(kDefaultRow);
  return rows;
}

std::string table_text() {
  std::string text =
      "# Calibration table of the measurement units: the unit number, then the eight AC gain factors (red with\n"
      "# both gain bits on, second bit only, first bit only, both off; then infrared in the same order), then\n"
      "# where the row comes from. Rows marked \"placeholder\" are made up by tools/gaintable and must be replaced\n"
      "# by measured data. The first 530 rows are searched first, the next 547 after them; the last row, without\n"
      "# a unit number, is the default for a unit that no row holds.\n"
      "unit,e0,e1,e2,e3,e4,e5,e6,e7,origin\n";
  for (const Row& r : generate_rows()) {
    text += r.unit ? std::to_string(r.unit) : "";
    for (double f : r.factors) text += "," + number_text(f);
    text += r.given ? ",given\n" : ",placeholder\n";
  }
  return text;
}

}  // namespace gaintable
