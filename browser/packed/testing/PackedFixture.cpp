/*
 * Builds packed images by asking the generator for just the words a packed file stores, handing
 * them to the base fixture, and correcting the size field when the image is built.
 */
#include "browser/packed/testing/PackedFixture.h"

#include "recorder/kestra/ByteOrder.h"

namespace kestraex::testing {

// The divisors are counted before they are moved from, since m_base is declared ahead of
// m_divisors.
PackedFixture::PackedFixture(std::vector<int> divisors, std::size_t slots)
    : m_base(slots, static_cast<std::uint16_t>(divisors.size())), m_divisors(std::move(divisors)) {
  header().FileFlags |= 0x4000;
  for (std::size_t i = 0; i < m_divisors.size(); ++i)
    header().Channels[i].SampleRateDivisor = static_cast<std::uint8_t>(m_divisors[i]);
}

PackedFixture& PackedFixture::withScans(std::uint64_t scans, Generator generator) {
  layOut(scans, generator, true);
  m_base.withSampleWords(m_stored);
  return *this;
}

PackedFixture& PackedFixture::growing(std::uint64_t scans, Generator generator) {
  layOut(scans, generator, false);
  m_base.withSampleWords(m_stored).growing();
  return *this;
}

void PackedFixture::layOut(std::uint64_t scans, const Generator& generator, bool finished) {
  m_scans = scans;
  m_growing = !finished;
  m_stored.clear();
  const auto n = static_cast<std::uint16_t>(m_divisors.size());
  // Scan by scan, then by channel, is the order the reader takes words in. Divisors 1 and 4 over 6
  // scans store 8 words when finished, 7 when growing.
  for (std::uint64_t s = 0; s < scans; ++s)
    for (std::uint16_t c = 0; c < n; ++c)
      if ((finished && s == scans - 1) || (s + 1) % static_cast<std::uint64_t>(m_divisors[c]) == 0)
        m_stored.push_back(generator(s, c));
}

std::vector<std::uint8_t> PackedFixture::build() const {
  std::vector<std::uint8_t> image = m_base.build();
  if (!m_growing) kestra::le::put32(&image[8], static_cast<std::uint32_t>(m_scans * m_divisors.size() * 2));
  return image;
}

}  // namespace kestraex::testing
