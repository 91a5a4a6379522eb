// Generated signals for the frequency tests: one channel at compression 1, raw value by scan.
#pragma once

#include "browser/frequency/TransformDriver.h"

#include <cmath>
#include <functional>

namespace kestraex::testsignals {

class Signal : public TransformSource {
 public:
  // raw(scan); column offsets map to scans around `centreScan`.
  Signal(std::function<int(std::int64_t)> raw, std::int64_t centreScan = 0) : m_raw(std::move(raw)), m_centre(centreScan) {}
  std::pair<std::uint16_t, std::uint16_t> ColumnWords(int column) override {
    const auto w = static_cast<std::uint16_t>(4 * m_raw(m_centre + column));
    return {w, w};
  }
  std::uint16_t SampleWord(std::int64_t word) override { return static_cast<std::uint16_t>(4 * m_raw(word)); }

 private:
  std::function<int(std::int64_t)> m_raw;
  std::int64_t m_centre;
};

// A DFT of M points from scan `firstScan` on, between the limits, at compression 1.
inline TransformRequest Span(int M, std::int64_t firstScan = 0, int paneWidth = 512) {
  TransformRequest r;
  r.PlotWidth = M;
  r.PaneWidth = paneWidth;
  r.PaneHeight = 100;
  r.SampleInterval = 0.001;
  r.CursorColumnWord = firstScan;
  r.LeftLimit = 0;
  r.RightLimit = M - 1;
  return r;
}

}  // namespace kestraex::testsignals
