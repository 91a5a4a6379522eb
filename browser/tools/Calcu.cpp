// The calculation program the browser starts on its open file:  calcu <file>
// It appends one line to "calcu.log" in the folder it was started in: its arguments joined by "|". With
// FM_CALCU_MARK set to a scan number it also marks that scan of the Kestra file named by its first argument (the
// first channel's word and a trailer entry), so the browser's reopen shows the change. Exit 0, or 1 when the
// file cannot be changed.
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "recorder/kestra/FileSections.h"
#include "recorder/kestra/SampleWord.h"
#include "recorder/kestra/TavisHeader.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.insert(out.begin() + static_cast<std::ptrdiff_t>(at + i), static_cast<std::uint8_t>(u >> (8 * i)));
}

bool add_mark(const std::string& windows_name, std::uint32_t scan) {
  const auto path = fm::map_path(windows_name);
  const auto text = fm::read_whole_file(path);
  if (!text || text->size() < kestra::kFixedPartSize) return false;
  std::vector<std::uint8_t> image(text->begin(), text->end());
  auto decoded = kestra::DecodeFixedPart(image);
  if (!decoded) return false;
  kestra::TavisHeader* header = &decoded.value();
  // The slot count decides the channel mask.
  if (header->HeaderSize < kestra::HeaderSizeFor(0)) return false;
  header->Channels.resize((header->HeaderSize - kestra::HeaderSizeFor(0)) / kestra::kChannelEntrySize);
  const auto located = kestra::LocateSections(*header, image.size());
  if (!located) return false;
  const kestra::FileSections* sections = &located.value();
  if (sections->growing || scan >= sections->scans) return false;
  const std::uint64_t at = kestra::SampleWordOffset(header->HeaderSize, sections->channels, scan, 0);
  const auto word = static_cast<std::uint16_t>(image[at] | (image[at + 1] << 8));
  const std::uint16_t marked = kestra::WithEventMark(word, 0);
  image[at] = static_cast<std::uint8_t>(marked & 0xFF);
  image[at + 1] = static_cast<std::uint8_t>(marked >> 8);
  // A mark at scan 0 cannot be written as -0: it takes the time-stamped form (0, 0).
  const std::size_t end = sections->trailerStart + sections->trailerBytes;
  if (scan == 0) {
    put32(image, end, 0);
    put32(image, end + 4, 0);
    header->TrailerByteCount += 8;
  } else {
    put32(image, end, -static_cast<std::int32_t>(scan));
    header->TrailerByteCount += 4;
  }
  std::array<std::uint8_t, kestra::kFixedPartSize> fixed{};
  kestra::EncodeFixedPart(*header, fixed);
  std::copy(fixed.begin(), fixed.end(), image.begin());
  return fm::replace_file_atomically(path, std::string_view(reinterpret_cast<const char*>(image.data()), image.size())) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto here = fm::windows_path_of(std::filesystem::current_path())) fm::set_current_directory(*here);
  std::string line;
  for (int i = 1; i < argc; ++i) line += (i > 1 ? "|" : "") + std::string(argv[i]);
  std::ofstream("calcu.log", std::ios::app) << line << "\n";
  const char* mark = std::getenv("FM_CALCU_MARK");
  if (mark && *mark && argc > 1) {
    char* end = nullptr;
    const unsigned long scan = std::strtoul(mark, &end, 10);
    if (*end || !add_mark(argv[1], static_cast<std::uint32_t>(scan))) return 1;
  }
  return 0;
}
