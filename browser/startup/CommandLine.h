// The browser's command line: "-D<driver>", "-N<device>" and "-A", each looked for only as the first word left,
// in that order and at most once, then the file name (blanks and all).
#pragma once

#include <string>
#include <string_view>

namespace kestraex {

struct CommandLineOptions {
  std::string DriverName;
  int DeviceNumber = -1;
  bool AutoMode = false;
  std::string FileName;
};

CommandLineOptions ParseCommandLine(std::string_view text);

}  // namespace kestraex
