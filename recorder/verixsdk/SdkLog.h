// The log calls of the device SDK: a text alone or with numbers ("%s %ld", "%s %ld %ld", "%s %f"), of any length.
// Where the lines go is the subclass's: the control's trace file by its Debug setting, or a recorder in tests.
#pragma once

#include "recorder/verixsdk/SdkLogFile.h"

#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace fm::sdk {

class SdkLog {
 public:
  virtual ~SdkLog() = default;

  void Line(std::string_view text);
  // "text value", "text first second": whole numbers only (a real goes through LineReal).
  template <std::integral T>
  void Line(std::string_view text, T value) {
    LineNumbers(text, {static_cast<long long>(value)});
  }
  template <std::integral T, std::integral U>
  void Line(std::string_view text, T first, U second) {
    LineNumbers(text, {static_cast<long long>(first), static_cast<long long>(second)});
  }
  void LineReal(std::string_view text, double value);  // "text 1000.000000"

 protected:
  virtual void Write(const std::string& text) = 0;

 private:
  void LineNumbers(std::string_view text, std::initializer_list<long long> numbers);
};

// The control's log: Debug 0 writes nothing, 1 writes to the file, 2 also shows each text in a box (OK, no
// caption) on the calling thread.
class SdkControlLog : public SdkLog {
 public:
  SdkControlLog(std::string file_name, long limit_kb, bool warning_armed, int debug = 0)
      : m_file(std::move(file_name), limit_kb, warning_armed), m_debug(debug) {}

  CSdkLogFile& file() { return m_file; }
  int debug() const { return m_debug; }
  void set_debug(int debug) { m_debug = debug; }

 protected:
  void Write(const std::string& text) override;

 private:
  CSdkLogFile m_file;
  int m_debug;
};

// Keeps the lines (tests, and callers that want a trace without a file).
class SdkLogRecorder : public SdkLog {
 public:
  const std::vector<std::string>& lines() const { return m_lines; }
  std::string text() const;  // the lines joined by "\n"
  void clear() { m_lines.clear(); }

 protected:
  void Write(const std::string& text) override { m_lines.push_back(text); }

 private:
  std::vector<std::string> m_lines;
};

}  // namespace fm::sdk
