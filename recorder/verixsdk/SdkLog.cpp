// Forming the SDK's log texts, and where they go.
#include "recorder/verixsdk/SdkLog.h"

#include "platform/win/MessageBox.h"

#include <cstdio>

namespace fm::sdk {

// Turns the log calls into single strings and hands each to the virtual Write, which sends it to
// the trace file and message box or keeps it in memory.
void SdkLog::Line(std::string_view text) { Write(std::string(text)); }

void SdkLog::LineNumbers(std::string_view text, std::initializer_list<long long> numbers) {
  std::string line(text);
  for (long long n : numbers) line += " " + std::to_string(n);
  Write(line);
}

void SdkLog::LineReal(std::string_view text, double value) {
  // The first call only measures, since %f of a large double can exceed 300 characters; 1000 needs
  // 11, and the size + 1 below covers the terminator.
  const int n = std::snprintf(nullptr, 0, "%f", value);
  std::string number(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  std::snprintf(number.data(), number.size() + 1, "%f", value);
  Write(std::string(text) + " " + number);
}

void SdkControlLog::Write(const std::string& text) {
  if (m_debug == 0) return;
  m_file.Write(text);
  if (m_debug == 2) MessageBox(nullptr, text.c_str(), "", MB_OK);
}

std::string SdkLogRecorder::text() const {
  std::string s;
  for (const auto& line : m_lines) s += (s.empty() ? "" : "\n") + line;
  return s;
}

}  // namespace fm::sdk
