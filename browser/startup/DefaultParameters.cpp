/*
 * Starts from an image of zeros and sets only the bytes that must differ, so the fields not
 * written here are zero.
 */
#include "browser/startup/DefaultParameters.h"

#include <cstring>

namespace kestraex {

std::array<std::uint8_t, kParameterFileSize> DefaultParameterImage() {
  std::array<std::uint8_t, kParameterFileSize> image{};
  for (std::size_t i = 0; i < 8; ++i) {
    image[param::ScaleWords + 2 * i] = 7;
    image[param::StripChannels + i] = static_cast<std::uint8_t>(i);
  }
  image[param::ScreenFormatPlusOne] = 1;
  image[param::BoardType] = 8;
  const char* extensions[6] = {"ktq", "ktq", "txt", "txt", "frq", "ktq"};
  // Each slot has 4 bytes; copying 3 leaves a zero that ends the text.
  for (std::size_t k = 0; k < 6; ++k) std::memcpy(&image[param::LastExtensions + 4 * k], extensions[k], 3);
  return image;
}

}  // namespace kestraex
