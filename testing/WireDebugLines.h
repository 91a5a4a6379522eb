// The debug lines of the Wire deliverable ($FLOWMESH_BUILD/lib/Wire.so), heard through its exported entry: the
// wires a form loads live in that library, whose listener a test's own set_wire_debug_listener never reaches.
// Listens from construction to destruction; one at a time.
#pragma once

#include <string>
#include <vector>

#include "core/wire/WireDebugHook.h"

namespace fm::testing {

class WireDebugLines {
 public:
  WireDebugLines();
  ~WireDebugLines();
  WireDebugLines(const WireDebugLines&) = delete;
  WireDebugLines& operator=(const WireDebugLines&) = delete;

  // False when the library or its entry could not be found (a check of "no line" then means nothing).
  bool listening() const { return m_set != nullptr; }
  const std::vector<std::string>& lines() const { return m_lines; }
  void clear() { m_lines.clear(); }
  // The lines joined by " | ", for a failure message.
  std::string joined() const;

 private:
  static void hear(void* self, const char* line);
  void* m_library = nullptr;
  WireSetDebugListenerFn m_set = nullptr;
  std::vector<std::string> m_lines;
};

}  // namespace fm::testing
