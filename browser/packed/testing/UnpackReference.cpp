/*
 * Unpacks a whole packed file in memory, in two sweeps. The first deals the stored words out to
 * their channels in file order, and the second fills each slower channel's scans from the samples
 * drawn on either side. Positions after a channel's last sample stay zero.
 */
#include "browser/packed/testing/UnpackReference.h"

#include <cmath>

namespace kestraex::testing {

namespace {

struct Drawn {
  std::int64_t at;
  std::uint16_t word;
};

// Clearing the mark bits first makes the division exact for negative words: 0xFFFD gives -1, where
// -3 / 4 would give 0.
int ValueOf(std::uint16_t word) { return static_cast<std::int16_t>(word & ~3) / 4; }

}  // namespace

std::vector<std::uint16_t> UnpackReference(const std::vector<int>& divisors, std::uint64_t scans, bool finished,
                                           const std::vector<std::uint16_t>& stored) {
  const std::size_t n = divisors.size();
  std::vector<std::vector<Drawn>> drawn(n);
  std::vector<std::uint16_t> out(scans * n, 0);
  std::size_t next = 0;
  for (std::uint64_t s = 0; s < scans; ++s) {
    const bool last = finished && s == scans - 1;
    for (std::size_t c = 0; c < n; ++c) {
      const auto d = static_cast<std::uint64_t>(divisors[c]);
      if (!last && (s + 1) % d != 0) continue;
      if (next >= stored.size()) return out;
      const std::uint16_t w = stored[next++];
      if (d == 1) {
        out[s * n + c] = w;
        continue;
      }
      // With divisor 4, the word stored at scan 7 is drawn at scan 6; a final scan's word stays at
      // its own scan.
      const std::int64_t at = last ? static_cast<std::int64_t>(s) : static_cast<std::int64_t>(s) - static_cast<std::int64_t>((d - 1) / 2);
      drawn[c].push_back({at, w});
    }
  }
  for (std::size_t c = 0; c < n; ++c) {
    if (divisors[c] == 1) continue;
    const std::vector<Drawn>& samples = drawn[c];
    std::size_t j = 0;
    for (std::uint64_t pos = 0; pos < scans; ++pos) {
      while (j < samples.size() && samples[j].at < static_cast<std::int64_t>(pos)) ++j;
      if (j == samples.size()) break;
      const Drawn& here = samples[j];
      const std::int64_t k = here.at - static_cast<std::int64_t>(pos);
      double value = ValueOf(here.word);
      if (j > 0) {
        const double span = static_cast<double>(here.at - samples[j - 1].at);
        // Halves round away from zero: between 0 at scan 2 and 10 at scan 6, scan 5 gets 7.5,
        // hence 8.
        value = std::round((ValueOf(here.word) * (span - static_cast<double>(k)) + ValueOf(samples[j - 1].word) * static_cast<double>(k)) / span);
      }
      const int m = here.word & 3;
      std::uint16_t marks = 0;
      // Mark 1 becomes 3 here and 2 one scan earlier; marks 2 and 3 stay as stored.
      if (k == 0) marks = (m & 2) ? static_cast<std::uint16_t>(m) : (m == 1 ? 3 : 0);
      if (k == 1 && m == 1) marks = 2;
      out[pos * n + c] = static_cast<std::uint16_t>(static_cast<std::uint16_t>(static_cast<int>(value) * 4) | marks);
    }
  }
  return out;
}

}  // namespace kestraex::testing
