/*
 * Starts helper programs on data files and blocks until they end. Both commands follow the same
 * path: get short path names, release the data file, run the program through LaunchAndWait, then
 * open the result with OpenDataFile. The release has to come before the launch, because the helper
 * works on the same file. CalculateCommand reopens the file it closed, while ConvertForeignFile
 * goes on with the converter's output.
 */
#include "browser/dialogs/Launcher.h"

#include "browser/dialogs/FileDialogRunner.h"
#include "browser/dialogs/NameRules.h"
#include "browser/files/CloseDataFile.h"
#include "browser/files/OpenDataFile.h"
#include "browser/files/SaveChanges.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/startup/ParameterFile.h"
#include "browser/state/Browser.h"
#include "platform/services/Process.h"
#include "platform/services/Shell.h"
#include "platform/services/Volumes.h"
#include "platform/win/Cursor.h"
#include "platform/win/Input.h"
#include "platform/win/LastError.h"
#include "platform/win/Window.h"

namespace kestraex {

namespace {

// Takes two texts: the name or command that failed and the system error number.
constexpr int kCannotExecute = 18;

}  // namespace

bool ShortPathOf(const std::string& name, std::string& out, DWORD& error) {
  char buffer[260] = {};
  const DWORD n = GetShortPathNameA(name.c_str(), buffer, sizeof buffer);
  // The call returns 0 on failure, the length without the NUL on success, and the size it would
  // need when the buffer is too small. Hence a value of 260 or more is a failure without a system
  // error of its own. `out` is changed only on success.
  if (n == 0 || n >= sizeof buffer) {
    error = n == 0 ? GetLastError() : static_cast<DWORD>(206);
    return false;
  }
  out.assign(buffer, n);
  return true;
}

int LaunchAndWait(Browser& b, const std::string& program, const std::vector<std::string>& arguments, int show,
                  bool minimize) {
  std::string words;
  // Each word is quoted on its own before joining, so a blank inside a name does not split it.
  for (const std::string& a : arguments) words += (words.empty() ? "" : " ") + fm::quote_argument(a);
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  // Without SEE_MASK_NOCLOSEPROCESS no process handle comes back and there would be nothing to
  // wait for; the handle then has to be closed here.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NO_CONSOLE;
  info.hwnd = b.MainWindow;
  info.lpVerb = "open";
  info.lpFile = program.c_str();
  info.lpParameters = words.c_str();
  info.nShow = show;
  // ShellExecute reports success with an hInstApp above 32.
  if (!ShellExecuteExA(&info) || reinterpret_cast<std::intptr_t>(info.hInstApp) < 33) return 1;
  const HWND main = b.MainWindow;
  if (minimize && main) ShowWindow(main, SW_MINIMIZE);
  const bool capture = show == SW_SHOWMINNOACTIVE;
  if (main) {
    if (capture) {
      SetCapture(main);
      SetCursor(LoadCursor(nullptr, IDC_WAIT));
    } else {
      EnableWindow(main, FALSE);
    }
  }
  // The handle can be null even after a successful start, for example when a running process takes
  // over the request; the function then goes on without waiting.
  if (info.hProcess) {
    WaitForSingleObject(info.hProcess, INFINITE);
    CloseHandle(info.hProcess);
  }
  // Undoes exactly what was done before the wait, after checking that the window still exists.
  if (main && IsWindow(main)) {
    if (capture) {
      SetCursor(LoadCursor(nullptr, IDC_ARROW));
      ReleaseCapture();
    } else {
      EnableWindow(main, TRUE);
    }
    if (minimize) ShowWindow(main, SW_RESTORE);
  }
  return 0;
}

bool ProgramShortPath(Browser& b, const std::string& name, std::string& out) {
  // The parts are joined as they are, so ProgramFolder must already end in a separator.
  const std::string full = b.ProgramFolder + name;
  DWORD error = 0;
  if (ShortPathOf(full, out, error)) return true;
  ShowMessageIdTexts(b, b.MainWindow, kCannotExecute, full, std::to_string(static_cast<long>(error)));
  return false;
}

int CalculateCommand(Browser& b) {
  // Mode 1 is for an open older-header file with no calibration loaded; AskSaveChanges receives
  // it.
  const int mode = b.File.FileOpen && !b.File.CurrentHeader && !b.File.CalLoaded ? 1 : 0;
  std::string program;
  // Both short names are fetched before anything is closed, so a failure here leaves the data file
  // open.
  if (!ProgramShortPath(b, "CALCU.EXE", program)) return 0;
  // The file part of the current name in its short form, the folder part as it was given.
  std::string file = b.File.DataFileName;
  std::string shortened;
  DWORD error = 0;
  if (!ShortPathOf(b.File.DataFilePath.empty() ? b.File.DataFileName : b.File.DataFilePath, shortened, error)) {
    ShowMessageIdTexts(b, b.MainWindow, kCannotExecute, b.File.DataFileName, std::to_string(static_cast<long>(error)));
    return 0;
  }
  const std::size_t cut = file.find_last_of("\\/:");
  // With the name "DATA\long name.dat" and the short path "C:\DATA\LONGNA~1.DAT" the program gets
  // "DATA\LONGNA~1.DAT". A name without a folder gives just the short file part.
  file = file.substr(0, cut == std::string::npos ? 0 : cut + 1) + shortened.substr(shortened.find_last_of('\\') + 1);
  if (!AskSaveChanges(b, kSwitchFileBox, mode)) return 0;
  // Copied before closing and put back afterwards, so the reopening does not depend on what
  // happens to the field in between.
  const std::string name = b.File.DataFileName;
  CloseDataFile(b);
  LaunchAndWait(b, program, {file}, SW_SHOWNORMAL, false);
  b.File.DataFileName = name;
  // OpenDataFile gives 0 for success, which becomes this command's 1. The file is reopened even
  // when the program did not start.
  return OpenDataFile(b) == 0 ? 1 : 0;
}

namespace {

// The least length in bytes at which a file is accepted as input type 0.
constexpr std::uint64_t kOldHeaderFileMinimum = 1158;

// The short form of a name that may not exist yet: its folder's short form and the name.
bool short_output_path(const std::string& name, std::string& out, DWORD& error) {
  const std::size_t cut = name.find_last_of('\\');
  std::string folder;
  if (cut == std::string::npos || !ShortPathOf(name.substr(0, cut + 1), folder, error)) {
    if (cut != std::string::npos) return false;
    out = name;
    return true;
  }
  if (!folder.ends_with('\\')) folder += '\\';
  out = folder + name.substr(cut + 1);
  return true;
}

// Clearing the handle makes a second call do nothing.
void close_data_handle(Browser& b) {
  if (b.File.DataHandle) CloseHandle(b.File.DataHandle);
  b.File.DataHandle = nullptr;
}

}  // namespace

int ConvertForeignFile(Browser& b, bool& old_header) {
  old_header = false;
  const std::string input = b.File.DataFilePath.empty() ? b.File.DataFileName : b.File.DataFilePath;
  const std::string output = WithExtension(input, b.Params.LastExtensions[kConvertedFiles]);
  // Only the low four bits of the stored type are used; the dialog preselects this entry and
  // writes the chosen one back.
  int type = b.Params.LastInputType & 0x0F;
  using namespace dialogflag;
  const FileDialogOutcome chosen = RunFileDialog(b, b.MainWindow, "Convert", SaveDialog | Create | ShareExclusive | Write,
                                                 kConvertedFiles, output, &type);
  if (chosen.Result < 0) {
    close_data_handle(b);
    return -1;
  }
  if (chosen.Result == 1) {
    if (b.File.FileLength < kOldHeaderFileMinimum) {
      close_data_handle(b);
      ShowMessageId(b, b.MainWindow, 14);
      return -1;
    }
    // The data handle stays open on this way out, unlike on the others, so the caller can go on
    // reading the file.
    old_header = true;
    return 0;
  }
  close_data_handle(b);
  const std::string program_name = ProgramFilePath(b, "CONVERT.EXE");
  std::string program, in, out;
  DWORD error = 0;
  // The chain stops at the first name that fails, so `error` belongs to that name. The message
  // then shows the command with the long names.
  const bool ok = ShortPathOf(program_name, program, error) && ShortPathOf(input, in, error) &&
                  short_output_path(chosen.Name, out, error);
  if (!ok) {
    const std::string command = program_name + " -q " + std::to_string(type) + " " + input + " " + chosen.Name;
    ShowMessageIdTexts(b, b.MainWindow, kCannotExecute, command, std::to_string(static_cast<long>(error)));
    return static_cast<int>(error);
  }
  LaunchAndWait(b, program, {"-q", std::to_string(type), in, out}, SW_SHOWNORMAL, false);
  b.File.DataFileName = chosen.Name;
  std::string title = b.Start.InitialTitle + " - " + chosen.Name.substr(chosen.Name.find_last_of('\\') + 1);
  if (b.MainWindow) SetWindowText(b.MainWindow, title.c_str());
  return OpenDataFile(b);
}

}  // namespace kestraex
