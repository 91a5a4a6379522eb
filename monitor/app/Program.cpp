// The program's start and its main loop.
#include "monitor/app/Program.h"

#include <cstdio>
#include <system_error>

#include "monitor/windows/WindowSet.h"
#include "platform/devlib/Simulator.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Runtime.h"
#include "platform/gdi/Display.h"
#include "platform/win/Messages.h"

namespace pulsara {

// Starts and drives the program in a fixed order: prepare_program() sets up process-wide state and
// registers the windows, load_program() loads the first of them, and run_message_loop() handles
// messages until the quit message. Registration must come before loading, which looks the window
// up by name. A failed load and an ended loop both unload every window. The layouts path follows
// the running executable, so bin/pulsara uses share/pulsara next to bin; if its link cannot be
// read, the current folder stands in.
std::filesystem::path installed_layouts() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path folder = ec ? std::filesystem::current_path(ec) : exe.parent_path();
  return folder.parent_path() / "share" / "pulsara";
}

void prepare_program(const ProgramOptions& options) {
  fm::forms::Application& app = fm::forms::App();
  app.Title = "Kemra";
  app.EXEName = "pulsara";
  fm::devlib::use_builtin("default");
  // True colour: on a palette display the alarm yellow (255, 255, 128) would show as white.
  fm::gdi::set_display_colours(0);
  fm::forms::start_host(fm::forms::HostMode::BuiltProgram);
  register_windows(options.layouts);
}

bool load_program(std::string& error) {
  fm::ComPtr<fm::forms::Form> engine = fm::forms::form(window_name(1));
  const HRESULT hr = engine->Load();
  if (SUCCEEDED(hr) && startup_error().empty()) return true;
  // A start-up error takes precedence over the window's own, and the general text covers the case
  // where both are empty.
  error = !startup_error().empty() ? startup_error() : engine->load_error();
  if (error.empty()) error = window_name(1) + ": the window cannot be loaded";
  unload_every_window();
  return false;
}

bool start_program(const ProgramOptions& options, std::string& error) {
  prepare_program(options);
  return load_program(error);
}

int run_message_loop() {
  MSG msg{};
  int status = 0;
  for (;;) {
    const BOOL got = GetMessage(&msg, nullptr, 0, 0);
    if (got <= 0) {
      // GetMessage returns 0 for the quit message, whose wParam is the exit status, and -1 for an
      // error, which becomes 1.
      status = got < 0 ? 1 : static_cast<int>(msg.wParam);
      break;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  // Every loop has returned here, so no block's run is on the stack while the windows go.
  unload_every_window();
  return status;
}

int run_program(const ProgramOptions& options) {
  std::string error;
  if (!start_program(options, error)) {
    std::fprintf(stderr, "pulsara: %s\n", error.c_str());
    return 1;
  }
  return run_message_loop();
}

}  // namespace pulsara
