#include "browser/startup/CommandLine.h"

#include <cctype>
#include <cstdlib>

namespace kestraex {

namespace {

// The first word when it is option `letter` (either case); the word is removed with one blank after it.
bool TakeOption(std::string_view& text, char letter, std::string_view& word) {
  if (text.size() < 2 || text[0] != '-' || std::toupper(static_cast<unsigned char>(text[1])) != letter) return false;
  const std::size_t end = std::min(text.find(' '), text.size());
  word = text.substr(0, end);
  text.remove_prefix(end < text.size() ? end + 1 : end);
  return true;
}

}  // namespace

CommandLineOptions ParseCommandLine(std::string_view text) {
  CommandLineOptions options;
  std::string_view word;
  if (TakeOption(text, 'D', word)) options.DriverName = std::string(word.substr(2));
  if (TakeOption(text, 'N', word)) options.DeviceNumber = std::atoi(std::string(word.substr(2)).c_str());
  const bool standsAlone = text.size() == 2 || (text.size() > 2 && text[2] == ' ');
  if (standsAlone && TakeOption(text, 'A', word)) options.AutoMode = true;
  options.FileName = std::string(text);
  return options;
}

}  // namespace kestraex
