// regsvr: registers (or with -u unregisters) deliverable libraries into a machine root.
//   regsvr [-u] [--quiet] [--root DIR] library...
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/ClassRegistry.h"
#include "platform/services/MachineRoot.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: regsvr [-u] [--quiet] [--root DIR] library...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false;
  bool quiet = false;
  std::vector<std::string> libraries;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-u" || arg == "/u") {
      unregister = true;
    } else if (arg == "--quiet") {
      quiet = true;
    } else if (arg == "--root") {
      if (++i >= argc) return usage();
      std::error_code ec;
      std::filesystem::create_directories(argv[i], ec);
      fm::set_machine_root(std::filesystem::absolute(argv[i]));
    } else if (!arg.empty() && arg[0] == '-') {
      return usage();
    } else {
      libraries.emplace_back(arg);
    }
  }
  if (libraries.empty()) return usage();

  int failures = 0;
  for (const auto& lib : libraries) {
    // dlopen searches its own paths for a bare name: always hand it a path.
    const std::string path = std::filesystem::absolute(lib).string();
    const HRESULT hr = fm::register_library(path, unregister);
    if (FAILED(hr)) {
      std::fprintf(stderr, "regsvr: %s of %s failed: 0x%08X\n", unregister ? "unregistration" : "registration",
                   path.c_str(), static_cast<unsigned>(hr));
      ++failures;
    } else if (!quiet) {
      std::printf("%s %s\n", unregister ? "unregistered" : "registered", path.c_str());
    }
  }
  return failures ? 1 : 0;
}
