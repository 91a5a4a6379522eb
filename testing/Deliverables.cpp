#include "testing/Deliverables.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/com/ClassRegistry.h"
#include "platform/services/MachineRoot.h"

namespace fm::testing {

namespace {
// Stops at the first failure and does not undo the libraries already handled. An empty list gives
// S_OK.
HRESULT run(std::initializer_list<std::string_view> names, bool unregister) {
  const char* build = std::getenv("FLOWMESH_BUILD");
  const std::string lib = std::string(build ? build : ".") + "/lib/";
  for (std::string_view name : names) {
    const HRESULT hr = fm::register_library(lib + std::string(name) + ".so", unregister);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
}  // namespace

HRESULT register_deliverables(std::initializer_list<std::string_view> names) { return run(names, false); }
HRESULT unregister_deliverables(std::initializer_list<std::string_view> names) { return run(names, true); }

void install_standin(std::string_view windows_path) {
  const char* build = std::getenv("FLOWMESH_BUILD");
  const std::filesystem::path host = fm::map_path(windows_path);
  std::filesystem::create_directories(host.parent_path());
  // This overload throws when the program cannot be copied, so a missing build shows up here.
  std::filesystem::copy_file(std::filesystem::path(build ? build : ".") / "bin" / "fmstandin", host,
                             std::filesystem::copy_options::overwrite_existing);
}

std::string standin_marker(std::string_view folder) {
  const std::filesystem::path marker = fm::map_path(std::string(folder) + "\\started.marker");
  // The program may have made the file and not yet written its line: wait for the line's end.
  std::string text;
  // At most 500 tries 10 ms apart, about five seconds. The file is opened afresh each time, and
  // one that does not exist yet just reads as empty.
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(marker, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (text.find('\n') != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return text.substr(0, text.find('\n'));
}

}  // namespace fm::testing
