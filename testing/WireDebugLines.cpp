/*
 * Loads the Wire library for as long as the object lives and registers the object as its debug
 * listener, collecting each line it hears.
 */
#include "testing/WireDebugLines.h"

#include <dlfcn.h>

#include <cstdlib>

namespace fm::testing {

WireDebugLines::WireDebugLines() {
  const char* build = std::getenv("FLOWMESH_BUILD");
  const std::string path = std::string(build ? build : ".") + "/lib/Wire.so";
  // The same file the class registry loads, so the same library and the same listener.
  m_library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m_library) return;
  m_set = reinterpret_cast<WireSetDebugListenerFn>(::dlsym(m_library, fm::wire::kSetDebugListenerEntry));
  if (m_set) m_set(&WireDebugLines::hear, this);
}

WireDebugLines::~WireDebugLines() {
  // The listener is cleared first: the library may stay loaded through another handle and would
  // otherwise call into a destroyed object.
  if (m_set) m_set(nullptr, nullptr);
  if (m_library) ::dlclose(m_library);
}

std::string WireDebugLines::joined() const {
  std::string out;
  for (const std::string& l : m_lines) out += (out.empty() ? "" : " | ") + l;
  return out;
}

// The library hands back the pointer given at registration; the text is copied.
void WireDebugLines::hear(void* self, const char* line) { static_cast<WireDebugLines*>(self)->m_lines.emplace_back(line); }

}  // namespace fm::testing
