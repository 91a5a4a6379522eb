// The pulsara program: the simulated board's default configuration, the built program's host, the 23 windows
// loaded from their layout files by loading Form1, and the message loop until the program ends.
#pragma once

#include <filesystem>
#include <string>

namespace pulsara {

struct ProgramOptions {
  std::filesystem::path layouts;  // the folder of Form1.layout ... Form23.layout
};

// The layouts beside the program: <program folder>/../share/pulsara.
std::filesystem::path installed_layouts();

// The application, the simulated board's default configuration, the built program's host and the window classes.
void prepare_program(const ProgramOptions& options);
// Loads Form1, and with it every window. On a window or block that cannot be created nothing is shown, every
// window made so far is unloaded, and the load error (file, line, item) is in `error`; returns false.
bool load_program(std::string& error);
// prepare_program, then load_program.
bool start_program(const ProgramOptions& options, std::string& error);
// The main loop: messages until the quit message, then every window unloaded. Returns the exit status.
int run_message_loop();
// start_program, then run_message_loop: 0, or 1 after a failed start (the error on standard error).
int run_program(const ProgramOptions& options);

}  // namespace pulsara
