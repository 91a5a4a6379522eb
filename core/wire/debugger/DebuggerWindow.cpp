// The factory seam of the debugger's window.
#include "core/wire/debugger/DebuggerWindow.h"

#include "core/wire/debugger/DebuggerFrame.h"

namespace fm::wire {

namespace {

DebuggerWindowFactory& factory() {
  static DebuggerWindowFactory f;
  return f;
}

}  // namespace

void set_debugger_window_factory(DebuggerWindowFactory f) { factory() = std::move(f); }

std::unique_ptr<DebuggerWindow> make_debugger_window(DiagramDebugger& debugger) {
  return factory() ? factory()(debugger) : make_full_debugger_window(debugger);
}

}  // namespace fm::wire
