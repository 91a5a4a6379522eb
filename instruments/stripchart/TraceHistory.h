// The strip chart's memory: up to 32 traces, each a bounded history of samples, oldest first and newest last.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace fmvi {

class TraceHistory {
 public:
  static constexpr std::size_t kMaxTraces = 32;
  static constexpr std::size_t kMaxSamples = 65536;

  // capacity: samples kept per trace, 1 .. kMaxSamples.
  explicit TraceHistory(std::size_t capacity);

  std::size_t capacity() const { return m_capacity; }
  // A new bound; each trace keeps its newest samples that fit.
  void set_capacity(std::size_t capacity);

  // Appends samples to trace t (< kMaxTraces); only the newest `capacity` of them and of what was there stay.
  void append(std::size_t trace, std::span<const float> samples);
  void clear();

  // Traces that hold samples end before trace_count() (a trace below it may be empty).
  std::size_t trace_count() const;
  std::size_t size(std::size_t trace) const { return trace < m_traces.size() ? m_traces[trace].size : 0; }
  // Sample i of a trace, 0 the oldest kept, size - 1 the newest.
  float at(std::size_t trace, std::size_t i) const;
  // The samples of one trace, oldest first.
  std::vector<float> samples(std::size_t trace) const;

 private:
  // A ring over `data` (allocated on first use at the full capacity): `size` samples ending before `end`.
  struct Ring {
    std::vector<float> data;
    std::size_t end = 0;
    std::size_t size = 0;
  };

  std::size_t m_capacity;
  std::vector<Ring> m_traces;  // grows to the highest trace appended to
};

// Samples kept per trace for an X axis `width` units wide with samples `spacing` apart: floor(width /
// spacing) + 1, bounded to 1 .. kMaxSamples. A tolerance of a few float steps keeps 10 / F32(1/43) at 430.
std::size_t history_capacity(double width, double spacing);

}  // namespace fmvi
