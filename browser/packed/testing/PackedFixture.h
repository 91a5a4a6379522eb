// Packed file images for tests, laid out from the unpacked words of every scan: channel i keeps the word of
// each base scan s with (s + 1) mod d_i = 0, and a finished file ends with the complete final scan. The header
// carries FileFlags bit 14, the divisors and DataByteCount as the unpacked size; marks, annotations and the rest
// come from the underlying KestraFixture.
#pragma once

#include "recorder/kestra/testing/KestraFixture.h"

#include <cstdint>
#include <vector>

namespace kestraex::testing {

class PackedFixture {
 public:
  using Generator = kestra::testing::KestraFixture::Generator;

  explicit PackedFixture(std::vector<int> divisors, std::size_t slots = 29);

  kestra::testing::KestraFixture& base() { return m_base; }
  kestra::TavisHeader& header() { return m_base.header(); }
  const std::vector<int>& divisors() const { return m_divisors; }

  // S finished scans whose unpacked words come from the generator.
  PackedFixture& withScans(std::uint64_t scans, Generator generator);
  // A file still being recorded: the stored words of the first `scans` scans, no final scan.
  PackedFixture& growing(std::uint64_t scans, Generator generator);

  std::uint64_t scans() const { return m_scans; }
  bool finished() const { return !m_growing; }
  const std::vector<std::uint16_t>& storedWords() const { return m_stored; }
  std::vector<std::uint8_t> build() const;

 private:
  void layOut(std::uint64_t scans, const Generator& generator, bool finished);

  kestra::testing::KestraFixture m_base;
  std::vector<int> m_divisors;
  std::vector<std::uint16_t> m_stored;
  std::uint64_t m_scans = 0;
  bool m_growing = false;
};

}  // namespace kestraex::testing
