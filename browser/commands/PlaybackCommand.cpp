// The command table: the steps every command shares, then each row's checks and refusals. A row's work belongs
// to the code that owns it; rows whose owner is not part of the program yet only check.
#include "browser/commands/PlaybackCommand.h"

#include "browser/app/Help.h"
#include "browser/app/PlaybackWindow.h"
#include "browser/calibration/CalibrationDialogs.h"
#include "browser/calibration/ChannelSettings.h"
#include "browser/xy/XyMeasurements.h"
#include "browser/commands/MenuRules.h"
#include "browser/dialogs/Launcher.h"
#include "browser/dialogs/AboutBox.h"
#include "browser/dialogs/AnnotationDialog.h"
#include "browser/dialogs/EventListDialog.h"
#include "browser/dialogs/DisplayDialogs.h"
#include "browser/dialogs/SearchDialogs.h"
#include "browser/printing/PrintDialog.h"
#include "browser/dialogs/SaveAsDialogs.h"
#include "browser/export/Notepad.h"
#include "browser/files/CloseDataFile.h"
#include "browser/files/HeaderWriteBack.h"
#include "browser/interaction/ChannelAssignment.h"
#include "browser/interaction/Mouse.h"
#include "browser/interaction/Scrolling.h"
#include "browser/interaction/WindowFit.h"
#include "browser/files/OpenDataFile.h"
#include "browser/files/OpenFileDialog.h"
#include "browser/files/SaveChanges.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "browser/statistics/StatsDialog.h"
#include "browser/cursor/Cursor.h"
#include "browser/cursor/Marks.h"
#include "browser/readouts/Readouts.h"
#include "browser/scaling/Scaling.h"
#include "browser/view/ViewMessages.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Menu.h"
#include "platform/win/Timer.h"
#include "platform/win/Window.h"

#include <string>

namespace kestraex {

namespace {

constexpr int kMxMn = 3;

// Hands the command to the installed callback and passes its result on; without a callback the
// result is 0.
int Work(Browser& b, int id) { return b.Win.CommandWork ? b.Win.CommandWork(b, id) : 0; }

// Warning box of the family, the state unchanged.
int Refuse(Browser& b, int id) {
  ShowMessageId(b, b.MainWindow, id);
  return 0;
}

// Open: a file that fails brings the dialog back; a cancel after the current file was closed reopens it, and
// without it the window goes.
int OpenCommand(Browser& b) {
  // Asked before anything is closed, so a refusal here leaves the file and the notepad as they
  // were.
  if (b.File.FileOpen && !AskSaveChanges(b, kSwitchFileBox, 0)) return 0;
  CloseNotepad(b);
  // Copied now, because each choice overwrites the name and a later cancel needs the old one.
  const std::string previous = b.File.DataFileName;
  bool closed = false;
  std::string chosen;
  while (AskFileToOpen(b, "Open", "", chosen)) {
    // The current file is closed only once a new one has been chosen, and only on the first pass.
    // Later passes follow a failed open.
    if (!closed && b.File.FileOpen) CloseDataFile(b);
    closed = true;
    b.File.DataFileName = chosen;
    if (OpenDataFile(b) == 0) {
      FitWindowToPlot(b);
      return 1;
    }
  }
  // Cancelled at the first dialog: the file was never closed, so there is nothing to reopen.
  if (!closed) return 0;
  b.File.DataFileName = previous;
  if (!previous.empty() && OpenDataFile(b) == 0) return 1;
  DestroyWindow(b.MainWindow);
  return 0;
}

int ClearMarksCommand(Browser& b) {
  if (!b.View.EventMarksOn) return Refuse(b, 55);
  if (!CursorInsideData(b)) return Refuse(b, 23);
  // With this option set, a beep replaces the question and the marks are cleared straight away.
  if (b.Params.optionBit(option::ClearMarksWithoutAsking)) {
    MessageBeep(MB_ICONASTERISK);
  } else {
    MessageBeep(MB_ICONQUESTION);
    const std::string text = FillPlaceholders(LoadText(b, 374), {std::to_string(SelectedChannel(b).channel + 1)});
    if (MessageBox(b.MainWindow, text.c_str(), kMessageCaption, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return 0;
  }
  return Work(b, 209);
}

int AutoscrollCommand(Browser& b, int direction) {
  // Autoscroll is marked as running only after the timer exists, so a failure leaves the state
  // unchanged. The interval is 55 ms.
  if (!SetTimer(b.MainWindow, kAutoscrollTimer, 55, nullptr)) return Refuse(b, 120);
  b.Win.Autoscroll = true;
  b.Win.AutoscrollDirection = direction;
  const int changed = AutoscrollStep(b);  // the first step at once
  // A single | evaluates both sides, so the callback runs even if the first step already reported
  // a change.
  return Work(b, direction > 0 ? 409 : 410) | changed;
}

// `kind` refers to a field of the view and must be written first, since ApplyMenuRules reads it
// back to place the check mark.
void SetRadio(Browser& b, int& kind, int value, int id) {
  kind = value;
  ApplyMenuRules(b);
  ReadoutCommand(b, id);
  Work(b, id);
}

// 918 and 919 live on as accelerators after start-up took them off the bar.
void DeviceLinkChecks(Browser& b, bool on) {
  // The two items exclude each other: exactly one of them carries the check mark.
  CheckMenuItem(b.Win.Menu, 918, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
  CheckMenuItem(b.Win.Menu, 919, MF_BYCOMMAND | (on ? MF_UNCHECKED : MF_CHECKED));
}

}  // namespace

void StopAutoscroll(Browser& b) {
  // Makes repeated calls harmless, which matters because PlaybackCommand calls this for every
  // command.
  if (!b.Win.Autoscroll) return;
  KillTimer(b.MainWindow, kAutoscrollTimer);
  b.Win.Autoscroll = false;
  b.Win.AutoscrollDirection = 0;
}

bool CursorInsideData(const Browser& b) {
  // Rules out a data end before the header, so the difference below cannot go below zero.
  if (!b.File.FileOpen || b.File.DataEnd < b.Header.HeaderSize) return false;
  // A word is two bytes: with a header of 512 and a data end of 612 there are 50 words, and the
  // cursor may be at 0 to 49.
  const auto words = static_cast<std::int64_t>((b.File.DataEnd - b.Header.HeaderSize) / 2);
  return b.View.CursorWord >= 0 && b.View.CursorWord < words;
}

// Each command first ends a running autoscroll and lets EraseSelectionForCommand see its id; the
// switch then checks and runs it. A refused command shows its message and returns 0.
int PlaybackCommand(Browser& b, HWND hwnd, int id) {
  // Set before StopAutoscroll, which uses this window to kill the timer.
  b.MainWindow = hwnd;
  StopAutoscroll(b);
  EraseSelectionForCommand(b, id);
  switch (id) {
    case 101:
      return OpenCommand(b);
    case 102:
      FileSave(b);
      return Work(b, id);
    case 103:
      if (b.View.CompressedDisplay == kMxMn && b.View.SamplesPerColumn > 1) return Refuse(b, 147);
      return SaveAsDispatch(b);
    case 110:
      SendMessage(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case 120:
      if (b.Win.NoteShown) return 0;
      MessageBeep(MB_ICONASTERISK);
      NotepadLine(b, false);
      return 0;
    case 208:
      CopySelection(b);
      return Work(b, id);
    case 209:
      return ClearMarksCommand(b);
    case 210:
      if (b.Header.DataByteCount == 0) return Refuse(b, 377);
      AnnotationCommand(b);
      return Work(b, id);
    case 304:
      EventMarkersCommand(b);
      return Work(b, id);
    case 303:
    case 319:
      // Both items need the cursor on a word of the data; only 303 opens the statistics dialog
      // before the hand-over.
      if (!CursorInsideData(b)) return Refuse(b, 23);
      if (id == 303) StatsDialog(b, hwnd);
      return Work(b, id);
    case 409:
      // An autoscroll already running was stopped above, so choosing 409 or 410 again starts a
      // fresh timer in the chosen direction.
      return AutoscrollCommand(b, +1);
    case 410:
      return AutoscrollCommand(b, -1);
    case 921:
    case 922:
    case 923:
    case 924:
      // Kind 0, item 921, stays available in this display; the other three are refused.
      if (id != 921 && b.View.CompressedDisplay == kMxMn) return Refuse(b, 146);
      SetRadio(b, b.View.LiveKind, id - 921, id);
      return 0;
    case 931:
    case 932:
    case 933:
    case 934:
      SetRadio(b, b.View.MarkerKind, id - 931, id);
      return 0;
    case 916:
      // 916 lies outside the run of ids and is given kind 0 directly, in step with the order of
      // the Radio list in ApplyMenuRules.
      SetRadio(b, b.View.TimeReadoutKind, 0, id);
      return 0;
    case 910:
    case 911:
    case 912:
      // Subtracting 909 makes 910 to 912 kinds 1 to 3, leaving 0 for 916.
      SetRadio(b, b.View.TimeReadoutKind, id - 909, id);
      return 0;
    case 918:
      DeviceLinkChecks(b, true);
      return Work(b, id);
    case 919:
      DeviceLinkChecks(b, false);
      return Work(b, id);
    case 1101:
    case 1102:
    case 1103:
    case 1104:
    case 1105:
      HelpMenuCommand(b, id);
      return 0;
    case 105:
      return CalculateCommand(b);
    case 1106:
      AboutDialog(b, hwnd);
      return 0;
    case 202:
    case 203:
    case 204:
    case 211:
    case 212:
      CalibrationCommand(b, id);
      // The hand-over follows whether the dialog ended with OK or Cancel.
      return Work(b, id);
    case 320:
      ChannelSettingsCommand(b);
      return Work(b, id);
    case 309:
    case 310:
    case 311:
    case 801:
    case 802:
    case 803:
    case 804:
    case 805:
    case 806:
      XyCommand(b, id);
      return Work(b, id);
    case 108:
      PrintCommand(b);
      return Work(b, id);
    case 109:
      PrintSetupCommand(b);
      return Work(b, id);
    case 106:
    case 107:
      NotepadLine(b, id == 107);
      return 0;
    default:
      // The view's own rows do their work here; the hand-over stays for what later code adds to them.
      if (!ViewCommand(b, id) && !ScalingCommand(b, id) && !MarkCommand(b, id) && !CursorCommand(b, id) &&
          !ReadoutCommand(b, id) && !DisplayDialogCommand(b, id) && !SearchDialogCommand(b, id))
        AssignmentCommand(b, id);
      // The chain above stops at the first function that takes the id, so their order matters if
      // two know the same one. The hand-over comes after it in either case, also for an id that
      // none of them took.
      return Work(b, id);
  }
}

}  // namespace kestraex
