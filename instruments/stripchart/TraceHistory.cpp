// Bounded trace histories as rings, so an append costs only the samples it brings.
#include "instruments/stripchart/TraceHistory.h"

#include <algorithm>
#include <cmath>

namespace fmvi {

// Keeps the newest samples of each trace in a ring and works out how long the rings must be.
// append writes at `end` and wraps, and at() counts back from `end` by `size` to find the oldest
// sample. Both wrap by m_capacity, so a ring that has a buffer must have exactly that many
// elements; set_capacity therefore rebuilds the buffers before it changes m_capacity.
TraceHistory::TraceHistory(std::size_t capacity) : m_capacity(std::clamp<std::size_t>(capacity, 1, kMaxSamples)) {}

void TraceHistory::set_capacity(std::size_t capacity) {
  capacity = std::clamp<std::size_t>(capacity, 1, kMaxSamples);
  if (capacity == m_capacity) return;
  for (std::size_t t = 0; t < m_traces.size(); ++t) {
    Ring& ring = m_traces[t];
    if (ring.data.empty()) continue;
    std::vector<float> kept = samples(t);  // read under the old capacity
    if (kept.size() > capacity) kept.erase(kept.begin(), kept.end() - std::ptrdiff_t(capacity));
    ring.size = kept.size();
    kept.resize(capacity);
    ring.data = std::move(kept);
    // A full ring gets end 0, where its oldest sample now lies, so the next append overwrites that
    // one first.
    ring.end = ring.size % capacity;
  }
  m_capacity = capacity;
}

void TraceHistory::append(std::size_t trace, std::span<const float> samples) {
  if (trace >= kMaxTraces || samples.empty()) return;
  if (trace >= m_traces.size()) m_traces.resize(trace + 1);
  Ring& ring = m_traces[trace];
  if (ring.data.empty()) ring.data.assign(m_capacity, 0.0f);
  if (samples.size() > m_capacity) samples = samples.last(m_capacity);
  // At most two pieces: up to the end of the buffer, then from its start.
  const std::size_t first = std::min(samples.size(), m_capacity - ring.end);
  std::copy_n(samples.begin(), first, ring.data.begin() + std::ptrdiff_t(ring.end));
  std::copy(samples.begin() + std::ptrdiff_t(first), samples.end(), ring.data.begin());
  ring.end = (ring.end + samples.size()) % m_capacity;
  ring.size = std::min(m_capacity, ring.size + samples.size());
}

void TraceHistory::clear() { m_traces.clear(); }

std::size_t TraceHistory::trace_count() const {
  std::size_t n = m_traces.size();
  while (n > 0 && m_traces[n - 1].size == 0) --n;
  return n;
}

float TraceHistory::at(std::size_t trace, std::size_t i) const {
  const Ring& ring = m_traces[trace];
  // Adding m_capacity first keeps the unsigned subtraction from wrapping: capacity 5, end 2, size
  // 5 puts sample 0 at index 2.
  return ring.data[(ring.end + m_capacity - ring.size + i) % m_capacity];
}

std::vector<float> TraceHistory::samples(std::size_t trace) const {
  std::vector<float> out;
  const std::size_t n = size(trace);
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(at(trace, i));
  return out;
}

std::size_t history_capacity(double width, double spacing) {
  // Written as a negation so that a NaN spacing also ends here.
  if (!(spacing > 0) || !std::isfinite(width) || width <= 0) return 1;
  const double steps = width / spacing;
  if (!(steps < double(TraceHistory::kMaxSamples))) return TraceHistory::kMaxSamples;
  // 10 / F32(0.1) is about 99.9999985; the tolerance lifts it past 100, giving 101 samples instead
  // of 100.
  return std::min<std::size_t>(std::size_t(std::floor(steps * (1 + 1e-6))) + 1, TraceHistory::kMaxSamples);
}

}  // namespace fmvi
