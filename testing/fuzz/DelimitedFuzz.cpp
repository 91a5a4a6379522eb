// libFuzzer entry: delimited text as the Read File block reads it (the first byte the delimiter), and the same
// bytes as a lookup table and a case list.
#include "math/blocks/LookupFile.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "system/files/DelimitedText.h"

#include <filesystem>
#include <unistd.h>

namespace {

// Files on a memory file system when there is one: the writes flush, and each run makes several.
std::filesystem::path scratch() {
  std::error_code ec;
  return std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                       : std::filesystem::temp_directory_path();
}

const char* table_file() {
  static const char* name = [] {
    const auto r = scratch() / ("delimited-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(r);
    fm::set_machine_root(r);
    return "C:\\table.txt";
  }();
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, unsigned long size) {
  if (size == 0) return 0;
  const char delimiter = static_cast<char>(data[0]);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<fmsystem::DelimitedLine> lines;
  for (std::size_t from = 0; from <= text.size();) {
    const std::size_t at = std::min(text.find('\n', from), text.size());
    lines.push_back(fmsystem::split_line(text.substr(from, at - from), delimiter));
    from = at + 1;
  }
  fm::Variant value;
  fmsystem::build_value(lines, value);

  fm::replace_file_atomically(fm::map_path(table_file()), text);
  fmmath::LookupRows rows;
  fmmath::read_lookup_file(table_file(), delimiter, rows);
  fmmath::CaseList cases;
  fmmath::read_case_file(table_file(), delimiter, cases);
  return 0;
}
