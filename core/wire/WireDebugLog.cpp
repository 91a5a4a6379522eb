/*
 * Hands each debug line to the listener, if one is set, and then to the diagram debugger;
 * format_line builds such lines from a format and arguments.
 */
#include "core/wire/WireDebugLog.h"

#include <cstdarg>
#include <cstdio>

#include "core/wire/debugger/DebuggerHooks.h"

namespace fm::wire {

namespace {
std::function<void(const std::string&)>& listener() {
  static std::function<void(const std::string&)> l;
  return l;
}
}  // namespace

void WireDebugLog(std::string_view line) {
  if (listener()) listener()(std::string(line));
  DebuggerLogLine(line);
}

void set_wire_debug_listener(std::function<void(const std::string&)> l) { listener() = std::move(l); }

std::string format_line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // The first pass only measures and uses up the copy, leaving args fresh for the second. A
  // failure gives an empty string.
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, args);
  va_end(args);
  return out;
}

}  // namespace fm::wire
