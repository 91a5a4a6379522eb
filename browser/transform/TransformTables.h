// The transform's tables (sine quarter wave, twiddle pairs, data windows, chirp and chirp filter) and the
// chirp-z DFT that uses them. One instance per program: the transform driver owns it and rebuilds what changes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "browser/transform/FixedPoint.h"

namespace kx {

enum class WindowType { Bartlett = 1, Hanning = 2, Hamming = 3, Blackman = 4 };

// Sine and cosine of a table angle, in Q31 (2^31 = 1.0, held in 64 bits so +1.0 fits) and in Q15.
struct SineCosine {
  std::int64_t sin31 = 0;
  std::int64_t cos31 = 0;
  std::int16_t sin15 = 0;
  std::int16_t cos15 = 0;
};

class TransformTables {
 public:
  using ProgressSink = std::function<void(char)>;
  using MessageSink = std::function<void(int id, const std::string& text)>;

  // Message 86: the sine cache is full at one index.
  static constexpr int kMessageSineCacheFull = 86;

  void set_progress_sink(ProgressSink sink) { m_progress = std::move(sink); }
  void set_message_sink(MessageSink sink) { m_message = std::move(sink); }
  // Test seam: the sine cache allocation fails, so the chirp is built without it.
  void fail_sine_cache_allocation(bool fail) { m_fail_cache_allocation = fail; }

  // Sizes every buffer for table size S (a power of two, at least 8) and fills the sine and twiddle tables.
  void BuildSineTables(int tableSize);
  SineCosine SineAt(int index, int fraction);
  void BuildWindowTables(int windowPoints);
  // Builds w and H for M points; work must hold at least L pairs (the driver lends its spectrum buffer).
  void BuildChirp(int points, std::span<ComplexPair> work);
  std::int16_t BuildChirpFilter(std::span<ComplexPair> work);
  void ConjugateChirp();
  // M-point DFT (inverse while the chirp is conjugated) of data[0..M-1]; data holds L pairs. The chirp
  // filter's exponent is not included: the caller adds ChirpFilterExponent().
  std::int16_t ChirpZDft(ComplexPair* data);
  // The chirp build's sine cache: two (fraction, sine, cosine) slots per table index. False when the
  // allocation fails; SineAt then computes every value.
  bool AllocateSineCache();
  void ReleaseSineCache();

  int TableSize() const { return m_table_size; }
  int WindowPoints() const { return m_window_points; }
  int ChirpPoints() const { return m_chirp_points; }
  int ChirpLength() const { return m_chirp_length; }
  int Log2ChirpLength() const { return m_log2_chirp_length; }
  std::int16_t ChirpFilterExponent() const { return m_chirp_filter_exponent; }
  bool ChirpConjugated() const { return m_chirp_conjugated; }
  bool SineCacheAllocated() const { return !m_cache_tag.empty(); }

  std::span<const std::uint32_t> SineTable() const { return m_sine; }
  std::span<const ComplexPair> TwiddlePairs() const { return m_twiddles; }
  // The half-window of a type: S/2 Q15 words; entry p belongs to the points p + 1/2 from the span's centre.
  std::span<const std::int16_t> Window(WindowType type) const;
  std::span<const ComplexPair> Chirp() const;
  std::span<const ComplexPair> ChirpFilter() const;

 private:
  void progress(char c) const {
    if (m_progress) m_progress(c);
  }
  SineCosine sine_uncached(int index, int fraction) const;

  int m_table_size = 0;
  int m_log2_table_size = 0;
  std::vector<std::uint32_t> m_sine;
  std::vector<ComplexPair> m_twiddles;
  // The chirp and the windows share one budget of storage: building one set invalidates the other
  // (its point count becomes 0).
  std::vector<ComplexPair> m_chirp;     // S/2 pairs
  std::vector<ComplexPair> m_filter;    // S/2 + 1 pairs
  std::vector<std::int16_t> m_windows;  // four half-windows of S/2 words, in WindowType order
  int m_window_points = 0;
  int m_chirp_points = 0;
  int m_chirp_length = 0;
  int m_log2_chirp_length = 0;
  std::int16_t m_chirp_filter_exponent = 0;
  bool m_chirp_conjugated = false;
  // Two slots per table index of (fraction tag, sine, cosine); tag 0x8000 marks an empty slot.
  std::vector<std::int16_t> m_cache_tag, m_cache_sin, m_cache_cos;
  bool m_cache_enabled = false;
  bool m_fail_cache_allocation = false;
  ProgressSink m_progress;
  MessageSink m_message;
};

}  // namespace kx
