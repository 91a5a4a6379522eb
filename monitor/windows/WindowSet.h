// The program's 23 windows as one set: their classes by name, the load steps every window begins with, the rule
// every window answers a close request with, and the program's end.
//
// Every window loads Form1 ... Form23 in order and then calls Initialize on its own Wire1, so the loads nest and
// the call from Form23 binds the whole diagram; the work a window does after that runs in reverse load order.
// A close with two or more windows visible only hides the window; with fewer it ends the program: the quit flag
// is set (the running loops return) and the main loop unloads every window once they have.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/forms/Form.h"

namespace pulsara {

constexpr int kWindowCount = 23;
std::string window_name(int number);  // "Form7"

// Declares the 23 window classes; each reads "<layouts>/FormN.layout" when it loads.
void register_windows(const std::filesystem::path& layouts);

// The common load steps of a window's load handler; false when the start-up has failed (then the window does
// nothing more).
bool run_common_load(fm::forms::Form& window);
// The load error of the first window that could not be made; empty while start-up goes well.
const std::string& startup_error();
// A window's own start-up work failed: the program does not start (the first error stays).
void fail_startup(std::string error);

// The close rule, as the window's QueryUnload handler (args: Cancel by reference, UnloadMode).
void answer_close_request(fm::forms::Form& window, fm::forms::EventArgs& args);

// Sets the application's quit flag and posts the quit message; the main loop then unloads every window.
void request_program_end();
bool program_end_requested();
// One pass over a snapshot of the loaded windows, in load order. The requests it raises let their windows go; a
// window that is gone or already unloading is skipped.
void unload_every_window();

// The set's steps as they happen ("Form23.Initialize", "Form23.After", "Form5.Unload", the engine's
// "Form1.RestartClearBuffers"), for tests.
void set_lifecycle_listener(std::function<void(const std::string&)> listener);
void notify_lifecycle(const std::string& step);

// Forgets the start-up error and the end request (per test).
void reset_window_set();
// The same for another program start in this process; a lifecycle listener stays.
void clear_program_end();

}  // namespace pulsara
