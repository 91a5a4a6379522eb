// kestrapass [--root <machine root>] [--file <windows name>] set | clear
// Sets (the password read from the first line of standard input, at most 7 characters) or clears the
// calibration password of the browser's parameter file, in place; the rest of the file is kept byte for byte.
// The password is read from standard input so that it never shows in a process list.
#include "browser/calibration/PasswordGate.h"
#include "browser/state/ParameterState.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

int Usage() {
  std::fprintf(stderr, "usage: kestrapass [--root <machine root>] [--file <windows name>] set | clear\n"
                       "  set reads the password (1 to 7 characters) from the first line of standard input\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file = "C:\\KESTRA\\TAVISPAR.BIN";
  std::string action;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc) {
      fm::set_machine_root(argv[++i]);
    } else if (std::strcmp(argv[i], "--file") == 0 && i + 1 < argc) {
      file = argv[++i];
    } else if (action.empty() && (std::strcmp(argv[i], "set") == 0 || std::strcmp(argv[i], "clear") == 0)) {
      action = argv[i];
    } else {
      return Usage();
    }
  }
  if (action.empty()) return Usage();

  kestraex::PasswordField field{};
  if (action == "set") {
    std::string text;
    std::getline(std::cin, text);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty() || text.size() > kestraex::kPasswordMaxLength) {
      std::fprintf(stderr, "kestrapass: the password takes 1 to %zu characters\n", kestraex::kPasswordMaxLength);
      return 2;
    }
    const auto made = kestraex::NewPasswordField(text);
    std::fill(text.begin(), text.end(), '\0');
    if (!made) {
      std::fprintf(stderr, "kestrapass: no random bytes for the salt\n");
      return 1;
    }
    field = *made;
  }

  const auto target = fm::map_path(file);
  auto contents = fm::read_whole_file(target);
  if (!contents || contents->size() < kestraex::kParameterFileSize) {
    std::fprintf(stderr, "kestrapass: cannot read %s\n", target.string().c_str());
    return 1;
  }
  std::copy(field.begin(), field.end(), contents->begin() + kestraex::param::CalibrationPassword);
  if (const DWORD e = fm::replace_file_atomically(target, *contents)) {
    std::fprintf(stderr, "kestrapass: cannot write %s (error %lu)\n", target.string().c_str(),
                 static_cast<unsigned long>(e));
    return 1;
  }
  return 0;
}
