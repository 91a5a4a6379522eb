/*
 * Lets tests write, append and read files by Windows name, with fm::map_path giving the host path
 * for each name. The writing functions share one helper that creates the folders, opens in binary
 * mode and throws on failure, so bytes and line ends arrive unchanged. Reading creates nothing and
 * reports no error.
 */
#include "browser/testing/MachineFiles.h"

#include "platform/services/MachineRoot.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kestraex::testing {

namespace {

std::filesystem::path Prepared(std::string_view windowsName) {
  std::filesystem::path host = fm::map_path(windowsName);
  std::filesystem::create_directories(host.parent_path());
  return host;
}

// A file that cannot be opened also ends in the throw, because the stream is then already in a
// failed state and the write does nothing.
void Write(std::string_view windowsName, const char* data, std::size_t size, std::ios::openmode mode) {
  std::ofstream out(Prepared(windowsName), std::ios::binary | mode);
  out.write(data, static_cast<std::streamsize>(size));
  if (!out) throw std::runtime_error("cannot write " + std::string(windowsName));
}

}  // namespace

void WriteWindowsFile(std::string_view windowsName, const std::vector<std::uint8_t>& bytes) {
  Write(windowsName, reinterpret_cast<const char*>(bytes.data()), bytes.size(), std::ios::trunc);
}

void WriteWindowsText(std::string_view windowsName, std::string_view text) {
  Write(windowsName, text.data(), text.size(), std::ios::trunc);
}

void AppendWindowsFile(std::string_view windowsName, const std::vector<std::uint8_t>& bytes) {
  Write(windowsName, reinterpret_cast<const char*>(bytes.data()), bytes.size(), std::ios::app);
}

// A file that is absent gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> ReadWindowsFile(std::string_view windowsName) {
  std::ifstream in(fm::map_path(windowsName), std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool InstallBuiltProgram(std::string_view program, std::string_view windowsName) {
  const char* build = std::getenv("FLOWMESH_BUILD");
  if (!build) return false;
  std::error_code ec;
  // A failed copy is reported through ec as false, but Prepared can still throw when the folder
  // cannot be created.
  std::filesystem::copy_file(std::filesystem::path(build) / "bin" / program, Prepared(windowsName),
                             std::filesystem::copy_options::overwrite_existing, ec);
  return !ec;
}

}  // namespace kestraex::testing
