// libFuzzer entry: scenario text. Any text is taken or refused with a line number; the boards of a scenario taken
// write back as text that is taken again.
#include "platform/devlib/Scenario.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, unsigned long size) {
  fm::devlib::Scenario sc = fm::devlib::builtin_scenario("ramp");
  const std::string error = fm::devlib::parse_scenario(std::string_view(reinterpret_cast<const char*>(data), size), sc);
  if (!error.empty()) {
    if (error.rfind("line ", 0) != 0) std::abort();
    return 0;
  }
  fm::devlib::Scenario again;
  if (!fm::devlib::parse_scenario(fm::devlib::format_boards(sc.boards), again).empty()) std::abort();
  return 0;
}
