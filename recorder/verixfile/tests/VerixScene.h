// The VerixFile tests' fixture: a block placed in a fresh headless container (late-bound calls, scripted sinks),
// files read back whole, and the sample buffers and arrays the blocks are given.
#pragma once

#include "platform/com/SafeArray.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "recorder/kestra/TavisHeader.h"
#include "testing/BlockScene.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace verixfile::testing {

using fm::testing::BlockScene;

// The bytes of a file given by its Windows name ("" when it is missing).
inline std::vector<std::uint8_t> file_bytes(const char* name) {
  const auto text = fm::read_whole_file(fm::map_path(name));
  return text ? std::vector<std::uint8_t>(text->begin(), text->end()) : std::vector<std::uint8_t>{};
}

inline void make_folder(const char* name) { std::filesystem::create_directories(fm::map_path(name)); }

// The header as every reader finds it (the test fails when it cannot be decoded).
inline kestra::TavisHeader header_of(const std::vector<std::uint8_t>& bytes) {
  auto h = kestra::DecodeHeader(bytes, bytes.size());
  EXPECT_TRUE(h.ok()) << (h.ok() ? "" : h.error().message());
  return h.ok() ? h.value() : kestra::TavisHeader{};
}

inline std::uint16_t u16_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return at + 1 < bytes.size() ? static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8)) : 0xDEAD;
}

// The samples behind a 9256-byte header, as words.
inline std::vector<std::int16_t> samples_of(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::int16_t> words;
  for (std::size_t at = kestra::kMaxHeaderSize; at + 1 < bytes.size(); at += 2)
    words.push_back(static_cast<std::int16_t>(u16_at(bytes, at)));
  return words;
}

// A reference to the caller's first word (VT_BYREF | VT_I2), or to a first double (VT_BYREF | VT_R8).
template <class T>
fm::Variant first_element(std::vector<T>& items) {
  fm::Variant v;
  if constexpr (sizeof(T) == 2) {
    v.vt = VT_BYREF | VT_I2;
    v.piVal = reinterpret_cast<SHORT*>(items.data());
  } else {
    v.vt = VT_BYREF | VT_R8;
    v.pdblVal = reinterpret_cast<double*>(items.data());
  }
  return v;
}

// A (channels, scans) array of 16-bit words filled in memory order from `words` (the rest 0).
inline fm::Variant word_array(ULONG channels, ULONG scans, const std::vector<std::int16_t>& words,
                              LONG lbound = 0) {
  fm::SafeArray a = fm::SafeArray::create(VT_I2, {{channels, lbound}, {scans, lbound}});
  auto e = a.elements<SHORT>();
  for (std::size_t i = 0; i < e.size() && i < words.size(); ++i) e[i] = words[i];
  return fm::Variant(std::move(a));
}

// Words 1, 2, 3 ... n.
inline std::vector<std::int16_t> counting_words(std::size_t n, std::int16_t first = 1) {
  std::vector<std::int16_t> w(n);
  for (std::size_t i = 0; i < n; ++i) w[i] = static_cast<std::int16_t>(first + static_cast<std::int16_t>(i));
  return w;
}

}  // namespace verixfile::testing
