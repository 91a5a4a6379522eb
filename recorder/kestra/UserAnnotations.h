// UserAnnotations: one NUL-terminated text per channel, in channel order, AnnotationByteCount bytes in all.
// Texts stay in code page 437 (see Cp437.h for UTF-8).
#pragma once

#include "recorder/kestra/KestraError.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestra {

// Exactly `channels` texts: missing ones are empty, texts beyond the channel count are dropped, and a last
// text without its NUL runs to the end of the bytes.
std::vector<std::string> DecodeUserAnnotations(std::span<const std::uint8_t> bytes, std::uint16_t channels);

// Each text with its NUL. Fails when a text holds a NUL or the whole exceeds the 16-bit AnnotationByteCount.
Result<std::vector<std::uint8_t>> EncodeUserAnnotations(const std::vector<std::string>& texts);

}  // namespace kestra
