// The debugger output sink.
#include "platform/services/DebugOutput.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {
// Collects debug text in one process-wide string under a lock, and copies it to stderr while the
// echo flag is on.
std::mutex g_mu;
std::string g_captured;
std::atomic<bool> g_echo{false};
}  // namespace

void OutputDebugStringA(const char* text) {
  if (!text) return;
  {
    // Held for the append only, so a slow stderr does not block other callers.
    std::lock_guard lk(g_mu);
    g_captured += text;
  }
  if (g_echo) std::fputs(text, stderr);
}

namespace fm {

std::string debug_output() {
  std::lock_guard lk(g_mu);
  return g_captured;
}

void debug_output_reset() {
  std::lock_guard lk(g_mu);
  g_captured.clear();
}

void debug_output_echo_to_stderr(bool echo) { g_echo = echo; }

}  // namespace fm
