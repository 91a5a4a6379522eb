/*
 * Wraps RunFileDialog with the flags and filter for opening an existing file, and turns its signed
 * result into a bool.
 */
#include "browser/files/OpenFileDialog.h"

#include "browser/dialogs/FileDialogRunner.h"
#include "browser/state/Browser.h"

namespace kestraex {

bool AskFileToOpen(Browser& b, const std::string& title, std::string initial, std::string& chosen) {
  using namespace dialogflag;
  const FileDialogOutcome out =
      RunFileDialog(b, b.MainWindow, title, NoFormatControls | HandlePath | Exist | ShareDenyNone, kInputFiles,
                    std::move(initial));
  // A negative result is a cancel; `chosen` then stays as the caller passed it.
  if (out.Result < 0) return false;
  chosen = out.Name;
  return true;
}

}  // namespace kestraex
