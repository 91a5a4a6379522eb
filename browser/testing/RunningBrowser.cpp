/*
 * Runs the playback program inside a test. The constructor writes the parameter file and a default
 * recording and hooks command and mouse work into a trace; Start then registers the class and
 * creates the window. A test that needs its own recording writes it between these two steps. The
 * free functions read the recorded dialogs and answer or press them.
 */
#include "browser/testing/RunningBrowser.h"

#include "browser/app/PlaybackWindow.h"
#include "browser/startup/DefaultParameters.h"
#include "browser/testing/MachineFiles.h"
#include "platform/win/Dialog.h"
#include "platform/win/Input.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "recorder/kestra/testing/KestraFixture.h"

#include <cstdio>

namespace kestraex::testing {

RunningBrowser::RunningBrowser() {
  const auto params = DefaultParameterImage();
  WriteWindowsFile("C:\\KESTRA\\TAVISPAR.BIN", std::vector<std::uint8_t>(params.begin(), params.end()));
  kestra::testing::KestraFixture file(254, 4);
  file.header().StripCount = 2;
  WriteWindowsFile(kDataFile, file.withScans(100).build());
  // The hooks hold this object's address, so it must stay in place while the browser can call
  // them.
  b.Win.CommandWork = [this](Browser&, int id) {
    trace.push_back("work " + std::to_string(id));
    return 0;
  };
  b.Win.Mouse = [this](Browser&, UINT msg, WPARAM, LPARAM) {
    char text[32];
    std::snprintf(text, sizeof text, "mouse %x", msg);
    trace.push_back(text);
    return doubleClickHandled;
  };
}

RunningBrowser::~RunningBrowser() {
  // The window goes as the program's would: help shut down, the file closed.
  if (b.MainWindow && IsWindow(b.MainWindow)) DestroyWindow(b.MainWindow);
}

bool RunningBrowser::Start(std::string_view commandLine, int show) {
  b.Win.CommandLine = std::string(commandLine);
  return RegisterPlaybackClass(b, nullptr) && InitInstance(b, nullptr, show);
}

int RunningBrowser::Loop() { return RunMessageLoop(b); }

std::string RunningBrowser::Traced() const {
  std::string out;
  for (const std::string& t : trace) out += (out.empty() ? "" : ", ") + t;
  return out;
}

std::string DialogLines() {
  std::string out;
  for (const fm::DialogRequest& r : fm::dialog_records()) out += r.kind + ":" + (r.text.empty() ? r.caption : r.text) + "\n";
  return out;
}

// Moves seen to the end of the records, so the next call returns only newer messages.
std::string MessagesSince(std::size_t& seen) {
  std::string out;
  const auto records = fm::dialog_records();
  for (std::size_t i = seen; i < records.size(); ++i) out += records[i].text + "\n";
  seen = records.size();
  return out;
}

void AnswerMessageBoxesWithDefault() {
  fm::dialog_set_handler([](const fm::DialogRequest& r, fm::DialogAnswer& a) {
    // Returning false leaves other kinds of dialog unanswered by this handler.
    if (r.kind != "MessageBox") return false;
    a.button = r.default_answer;
    return true;
  });
}

// SendMessage returns only after the dialog has handled the click, so its effects can be checked
// at once.
void PressDialogButton(HWND dialog, int id) {
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

}  // namespace kestraex::testing
