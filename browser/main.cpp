// kestraex: the waveform browser. Its arguments, joined by blanks, are the command line. Uses $FLOWMESH_ROOT,
// else the build's own root.
#include "browser/app/PlaybackWindow.h"
#include "browser/state/Browser.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr const char* kUsage =
    "usage: kestraex [-D<driver library>] [-N<device number>] [-A] [file name or pattern]\n"
    "  -D  the DAC driver library to load in place of the default\n"
    "  -N  the device number of the device link\n"
    "  -A  auto mode: follow the file being recorded; the file name * means the last auto-recorded file\n"
    "Options are taken only in this order, each at most once; the rest (blanks included) is the file name.\n"
    "A file named --help is given as .\\--help.\n";

// The link resolves to the running program's own path, and two parents up is the build directory:
// /work/build/bin/kestraex gives /work/build. If the link cannot be read, the current directory
// stands in.
std::filesystem::path BuildDir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path(".") : exe.parent_path().parent_path();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // A variable that is set but empty still counts as set. The root is chosen before Browser is
  // constructed, so it is in place for whatever startup looks up.
  if (!std::getenv("FLOWMESH_ROOT")) fm::set_machine_root(BuildDir() / "root");
  std::string commandLine;
  // Argument boundaries are lost here: -A "my file" arrives as -A my file, and no arguments give
  // an empty string.
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  kestraex::Browser browser;
  return kestraex::WinMain(browser, nullptr, nullptr, commandLine, SW_SHOWNORMAL);
}
