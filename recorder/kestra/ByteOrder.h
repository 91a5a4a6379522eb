// Little-endian access to byte buffers. Callers check bounds before calling; these only move bytes.
#pragma once

#include <bit>
#include <cstdint>

namespace kestra::le {

inline std::uint8_t u8(const std::uint8_t* p) { return p[0]; }
// Both bytes are promoted to int before the shift, so nothing is lost: 34 12 reads as 0x1234.
inline std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// The bits are kept and only read as signed: FF FF is 65535 and becomes -1.
inline std::int16_t i16(const std::uint8_t* p) { return static_cast<std::int16_t>(u16(p)); }
inline std::uint32_t u32(const std::uint8_t* p) {
  // Each byte is widened to unsigned before it is shifted. As a plain int, a top byte of 0x80 or
  // more would be shifted into the sign bit.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t i32(const std::uint8_t* p) { return static_cast<std::int32_t>(u32(p)); }
inline std::uint64_t u64(const std::uint8_t* p) {
  // The low half comes first. The high half must be 64 bits wide before the shift, as shifting a
  // 32-bit value by 32 is undefined.
  return static_cast<std::uint64_t>(u32(p)) | (static_cast<std::uint64_t>(u32(p + 4)) << 32);
}
// Takes over the bit pattern and does not convert the number: 00 00 80 3F reads as 1.0.
inline float f32(const std::uint8_t* p) { return std::bit_cast<float>(u32(p)); }
inline double f64(const std::uint8_t* p) { return std::bit_cast<double>(u64(p)); }

inline void put8(std::uint8_t* p, std::uint8_t v) { p[0] = v; }
inline void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
// The conversion wraps modulo 65536, so -2 becomes 0xFFFE and is stored as FE FF.
inline void putI16(std::uint8_t* p, std::int16_t v) { put16(p, static_cast<std::uint16_t>(v)); }
inline void put32(std::uint8_t* p, std::uint32_t v) {
  // The lowest byte goes first: 0x12345678 is stored as 78 56 34 12.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void putI32(std::uint8_t* p, std::int32_t v) { put32(p, static_cast<std::uint32_t>(v)); }
inline void put64(std::uint8_t* p, std::uint64_t v) {
  // The cast drops the upper 32 bits, which the next line writes four bytes further on.
  put32(p, static_cast<std::uint32_t>(v));
  put32(p + 4, static_cast<std::uint32_t>(v >> 32));
}
inline void putF32(std::uint8_t* p, float v) { put32(p, std::bit_cast<std::uint32_t>(v)); }
inline void putF64(std::uint8_t* p, double v) { put64(p, std::bit_cast<std::uint64_t>(v)); }

}  // namespace kestra::le
