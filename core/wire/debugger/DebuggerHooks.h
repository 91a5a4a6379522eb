// What the Wire tells the diagram debugger. Every call does nothing (and costs a pointer test) when there is no
// debugger; a caller that may stop the flow checks the application's quit afterwards.
#pragma once

#include <string>
#include <string_view>

namespace fm::wire {

bool DebuggerExists();
// At Initialize: creates the debugger when it is switched on, the diagram has wires and the thread runs the
// development host (a "ThunderMain" window).
void StartDiagramDebugger();
// When the first Wire of the process goes.
void DestroyDiagramDebugger();

void DebuggerDiagramInitialization();
void DebuggerLogLine(std::string_view line);
void DebuggerWireFiring(const std::string& wire_name, bool breakpoint);
void DebuggerPathValidity(const std::string& wire_name, bool invalidate, bool breakpoint);

// Forgets the process-wide form-disabling count (per test).
void reset_debugger_state();

}  // namespace fm::wire
