// The outside converter the browser starts for a foreign file:  convert -q <type> <input> <output>
// Type 14 (raw little-endian 32-bit floats, in volts) becomes a one-channel Kestra file; every other type is
// refused with exit code 1 and no output. Bad arguments exit with 2. Names are Windows names or relative to the
// folder it was started in; the output is written to a temporary name and renamed, so a failure leaves none.
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "recorder/kestra/SampleWord.h"
#include "recorder/kestra/TavisHeader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int usage(const char* why) {
  std::fprintf(stderr, "convert: %s\nusage: convert -q <type 0-14> <input> <output>\n", why);
  return 2;
}

bool parse_type(const char* text, int& type) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < 0 || v > 14) return false;
  type = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return usage("four arguments expected");
  if (std::strcmp(argv[1], "-q") != 0) return usage("the first argument must be -q");
  int type = 0;
  if (!parse_type(argv[2], type)) return usage("the type must be a number from 0 to 14");
  if (const auto here = fm::windows_path_of(std::filesystem::current_path())) fm::set_current_directory(*here);
  const auto input = fm::read_whole_file(fm::map_path(argv[3]));
  if (!input) return usage("the input file cannot be read");
  if (type != 14) return 1;
  if (input->size() % 4 != 0) return 1;

  kestra::TavisHeader header = kestra::TavisHeader::Current(kestra::kStandardSlots, 1);
  const kestra::ChannelEntry& entry = header.Channels.front();
  std::vector<std::uint8_t> image = kestra::EncodeHeader(header);
  const std::size_t scans = input->size() / 4;
  image.reserve(image.size() + 2 * scans);
  for (std::size_t i = 0; i < scans; ++i) {
    float volts = 0;
    std::memcpy(&volts, input->data() + 4 * i, 4);
    double count = std::isfinite(volts) ? std::round((volts - entry.Intercept) / entry.Slope) : 0.0;
    count = std::clamp(count, -8192.0, 8191.0);
    const std::uint16_t word = kestra::MakeSampleWord(static_cast<int>(count));
    image.push_back(static_cast<std::uint8_t>(word & 0xFF));
    image.push_back(static_cast<std::uint8_t>(word >> 8));
  }
  header.DataByteCount = static_cast<std::uint32_t>(2 * scans);
  std::array<std::uint8_t, kestra::kFixedPartSize> fixed{};
  kestra::EncodeFixedPart(header, fixed);
  std::copy(fixed.begin(), fixed.end(), image.begin());
  const std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
  return fm::replace_file_atomically(fm::map_path(argv[4]), bytes) == 0 ? 0 : 3;
}
