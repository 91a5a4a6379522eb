/*
 * Carries one Save As from the chosen format to the written output. SaveAsDispatch gets the format
 * and the output from the file dialog, lets AskFormatComments fill the comment fields in b.Export,
 * and then either hands the job to the writer or discards the output. The two dialog procedures
 * extend what already stands in CommentBlock1, so the block has to be prepared before they open.
 * Browser state is the only channel between the steps: a dialog returns just 1 or 0.
 * RegisterSaveAsDialogs has to run before the comment dialogs can be opened by name.
 */
#include "browser/dialogs/SaveAsDialogs.h"

#include "browser/commands/PlaybackCommand.h"
#include "browser/dialogs/CommentDialog.h"
#include "browser/dialogs/FileDialogRunner.h"
#include "browser/dialogs/Launcher.h"
#include "browser/export/ExportNumbers.h"
#include "browser/export/SaveAsWriters.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/startup/ParameterFile.h"
#include "browser/state/Browser.h"
#include "platform/win/Dialog.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "recorder/kestra/Cp437.h"

#include <algorithm>

namespace kestraex {

namespace {

constexpr int kCursorOutside = 23, kCompressedCalc = 52, kCannotExecute = 18;
constexpr std::uint32_t kSaveAsFlags = dialogflag::SaveDialog | dialogflag::Create | dialogflag::ShareExclusive |
                                       dialogflag::ReadWrite;
// Counts of CP437 bytes for the finished lines, apart from kSheetEditLimit, which limits what can
// be typed into a spreadsheet edit.
constexpr std::size_t kLineLimit = 64, kSheetEditLimit = 80, kBlockLimit = 126, kSheetLine2Limit = 96;

// The buffer has one character more than the text because GetWindowText also writes a terminating
// zero; the last resize removes it again. An empty edit gives an empty string.
std::string EditText(HWND dialog, int id) {
  HWND edit = GetDlgItem(dialog, id);
  const int n = GetWindowTextLength(edit);
  std::string text(static_cast<std::size_t>(std::max(n, 0)) + 1, '\0');
  GetWindowText(edit, text.data(), n + 1);
  text.resize(static_cast<std::size_t>(std::max(n, 0)));
  return text;
}

// An edit that takes at most `limit` characters (none at 0) and types the cursor time on Ctrl+Q.
void PrepareEdit(Browser& b, HWND dialog, int id, std::size_t limit) {
  HWND edit = GetDlgItem(dialog, id);
  // EM_LIMITTEXT takes 0 as "the largest possible", not as "nothing". So a limit of 0 is sent as
  // 1, and disabling the edit is what keeps the user from typing.
  SendMessage(edit, EM_LIMITTEXT, static_cast<WPARAM>(std::max<std::size_t>(limit, 1)), 0);
  if (limit == 0) EnableWindow(edit, FALSE);
  SubclassCommentEdit(b, edit);
}

// Both comment edits back to their own procedures, and the dialog's result.
void EndCommentDialog(HWND dialog, int first, int second, int result) {
  RemoveCommentEditSubclass(GetDlgItem(dialog, first));
  RemoveCommentEditSubclass(GetDlgItem(dialog, second));
  EndDialog(dialog, result);
}

// Converts first and cuts afterwards, so `limit` counts CP437 bytes, one per character. Cutting
// the UTF-8 text could split a character: "é" takes two bytes there and one in CP437.
std::string Oem(const std::string& text, std::size_t limit) { return kestra::Utf8ToCp437(text).substr(0, limit); }

// ---- ASYSTBOX ----

INT_PTR AsystDlgProc(HWND dialog, UINT msg, WPARAM w, LPARAM l) {
  // The user data is still null until WM_INITDIALOG has stored the Browser from `l`, so b may be
  // used only in the two cases below.
  auto* b = reinterpret_cast<Browser*>(GetWindowLongPtr(dialog, GWLP_USERDATA));
  switch (msg) {
    case WM_INITDIALOG: {
      b = reinterpret_cast<Browser*>(l);
      SetWindowLongPtr(dialog, GWLP_USERDATA, l);
      ExportState& e = b->Export;
      SetDlgItemText(dialog, kAsystPrepared, kestra::Cp437ToUtf8(e.CommentBlock1).c_str());
      CheckRadioButton(dialog, kAsystIntegerButton, kAsystRealButton,
                       e.AsystDataType == kAsystRealType ? kAsystRealButton : kAsystIntegerButton);
      // The first edit continues the prepared line, and both share 64 bytes: 40 prepared bytes
      // leave 24 to type. The inner min keeps the unsigned difference from wrapping when the
      // prepared line is longer than 64; the room is then 0 and the edit is disabled.
      PrepareEdit(*b, dialog, kAsystComment1, kLineLimit - std::min(kLineLimit, e.CommentBlock1.size()));
      PrepareEdit(*b, dialog, kAsystComment2, kLineLimit);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(w) == IDOK) {
        ExportState& e = b->Export;
        e.AsystDataType = IsDlgButtonChecked(dialog, kAsystRealButton) == BST_CHECKED ? kAsystRealType : kAsystIntegerType;
        // Computed again before the append, since CommentBlock1 grows in the next line. The edit's
        // own limit does not replace this cut: with no room left it was set to 1, not 0.
        const std::size_t room = kLineLimit - std::min(kLineLimit, e.CommentBlock1.size());
        e.CommentBlock1 += Oem(EditText(dialog, kAsystComment1), room);
        e.CommentLine2 = Oem(EditText(dialog, kAsystComment2), kLineLimit);
        EndCommentDialog(dialog, kAsystComment1, kAsystComment2, 1);
        return TRUE;
      }
      if (LOWORD(w) == IDCANCEL) {
        EndCommentDialog(dialog, kAsystComment1, kAsystComment2, 0);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

// ---- LOTUSBOX ----

INT_PTR SpreadsheetDlgProc(HWND dialog, UINT msg, WPARAM w, LPARAM l) {
  auto* b = reinterpret_cast<Browser*>(GetWindowLongPtr(dialog, GWLP_USERDATA));
  switch (msg) {
    case WM_INITDIALOG: {
      b = reinterpret_cast<Browser*>(l);
      SetWindowLongPtr(dialog, GWLP_USERDATA, l);
      const std::string& prepared = b->Export.CommentBlock1;
      // Shows the prepared line without its opening quote. The test for an empty block is needed
      // because substr(1) throws on an empty string.
      SetDlgItemText(dialog, kSheetPrepared, kestra::Cp437ToUtf8(prepared.empty() ? prepared : prepared.substr(1)).c_str());
      // Bit i of the options belongs to the check box kSheetFirstOption + i, so the ids must stay
      // consecutive and in the order of the bits. Options 5 (binary 101) checks the first and the
      // third box.
      for (int id = kSheetFirstOption; id <= kSheetLastOption; ++id)
        CheckDlgButton(dialog, id, (b->Params.SpreadsheetOptions >> (id - kSheetFirstOption)) & 1 ? BST_CHECKED : BST_UNCHECKED);
      PrepareEdit(*b, dialog, kSheetComment1, kSheetEditLimit);
      PrepareEdit(*b, dialog, kSheetComment2, kSheetEditLimit);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(w) == IDOK) {
        ExportState& e = b->Export;
        int options = 0;
        for (int id = kSheetFirstOption; id <= kSheetLastOption; ++id)
          if (IsDlgButtonChecked(dialog, id) == BST_CHECKED) options |= 1 << (id - kSheetFirstOption);
        // Bit 0 keeps the prepared sample-rate line and gives it the closing quote and line end;
        // without the bit the block starts empty. Bit 1 adds the first typed comment as a line of
        // its own.
        std::string block = options & 1 ? e.CommentBlock1 + "\"\n" : std::string();
        if (options & 2) {
          // The edit gives at most 80 characters, so this cut shortens a comment only when the
          // first line takes more than 46 of the 126 bytes. The min again guards the unsigned
          // subtraction.
          const std::size_t room = kBlockLimit - std::min(kBlockLimit, block.size());
          block += "\"" + Oem(EditText(dialog, kSheetComment1), room) + "\"\n";
        }
        e.CommentBlock1 = block;
        e.CommentLine2 = "\"" + Oem(EditText(dialog, kSheetComment2), kSheetLine2Limit) + "\"\n";
        // The parameter file is written only when a box really changed.
        if (options != b->Params.SpreadsheetOptions) {
          b->Params.SpreadsheetOptions = options;
          // The two lowest bits are stored inverted, the others as they are: options 3 is stored
          // as 0, options 5 (binary 101) as 6 (binary 110). Code that reads the field has to apply
          // the same XOR.
          const auto stored = static_cast<std::uint8_t>(options ^ 3);
          WriteParameterField(*b, param::SpreadsheetOptions, std::span<const std::uint8_t>(&stored, 1));
        }
        EndCommentDialog(dialog, kSheetComment1, kSheetComment2, 1);
        return TRUE;
      }
      if (LOWORD(w) == IDCANCEL) {
        EndCommentDialog(dialog, kSheetComment1, kSheetComment2, 0);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

// The sample-rate line of the written channels.
std::string RateLine(const Browser& b, int channels) {
  // At least 1, so that a view without a compression factor counts as uncompressed.
  const int c = std::max(b.View.SamplesPerColumn, 1);
  if (b.File.CurrentHeader) return SampleRateText(channels, b.Header.SampleInterval, c);
  return OldSampleRateText(channels, b.File.ChannelCount, b.File.TimeNumerator, b.File.TimeDenominator, c);
}

// The comments the format asks for; false when a dialog was cancelled.
bool AskFormatComments(Browser& b, int kind, int channels) {
  ExportState& e = b.Export;
  switch (kind) {
    case kEasyestKind:
      // Only preselects the Real button; the dialog still lets the user change to Integer, and OK
      // takes the final choice.
      e.AsystDataType = kAsystRealType;
      e.Easyest = true;
      e.CommentBlock1 = RateLine(b, channels) + std::string(6, ' ');
      return AskAsystComments(b, b.MainWindow) == 1;
    case kAsystKind:
      e.Easyest = false;
      e.CommentBlock1 = RateLine(b, channels) + std::string(6, ' ');
      return AskAsystComments(b, b.MainWindow) == 1;
    case kSpreadsheetKind:
      e.CommentBlock1 = "\"" + RateLine(b, channels);
      return AskSpreadsheetComments(b, b.MainWindow) == 1;
    case kHardCopyKind:
      return AskComment(b, b.MainWindow, e.HardCopyComment, 80, "HCU Comment", "HCU Comment =") == 1;
    case kDadispKind:
      if (AskComment(b, b.MainWindow, e.DadispComment, 80, "DADiSP Comment", "DADiSP Comment =") != 1) return false;
      // Built only after OK, as AskComment puts the new text into DadispComment.
      e.CommentBlock1 = "COMMENT " + e.DadispComment;
      return true;
    default:
      return true;
  }
}

// CALC: the calculation program on the output, the window minimized meanwhile.
void RunCalculation(Browser& b, const std::string& output) {
  std::string program, name;
  if (!ProgramShortPath(b, "CALCU.EXE", program)) return;
  DWORD error = 0;
  if (!ShortPathOf(output, name, error)) {
    ShowMessageIdTexts(b, b.MainWindow, kCannotExecute, output, std::to_string(static_cast<long>(error)));
    return;
  }
  LaunchAndWait(b, program, {name}, SW_SHOWNORMAL, true);
}

}  // namespace

int AskAsystComments(Browser& b, HWND owner) {
  // DialogBoxParam also returns -1 when the dialog cannot be created; the comparison turns this
  // into 0, so callers treat it like Cancel.
  return DialogBoxParam(b.Win.Instance, kAsystBox, owner, AsystDlgProc, reinterpret_cast<LPARAM>(&b)) == 1 ? 1 : 0;
}

int AskSpreadsheetComments(Browser& b, HWND owner) {
  return DialogBoxParam(b.Win.Instance, kSpreadsheetBox, owner, SpreadsheetDlgProc, reinterpret_cast<LPARAM>(&b)) == 1 ? 1 : 0;
}

int SaveAsDispatch(Browser& b) {
  if (!CursorInsideData(b)) {
    ShowMessageId(b, b.MainWindow, kCursorOutside);
    return 0;
  }
  // Formats are characters counted from '0'. The last choice is clamped to 1 to 10, giving '1' to
  // '9' and, for 10, the next character ':'. The file dialog gets the address and can put another
  // choice there, so the value is read only after it returns.
  int choice = '0' + std::clamp(b.Params.SaveAsChoice, 1, 10);
  FileDialogOutcome chosen = RunFileDialog(b, b.MainWindow, "Save As", kSaveAsFlags, kSaveAsFiles, "", &choice);
  if (chosen.Result < 0) return 0;
  SaveAsJob job;
  job.Kind = choice;
  job.Name = chosen.Name;
  // The output is moved into the job, so from here on the job alone decides whether it is written
  // or discarded.
  job.Output = std::move(chosen.Output);
  job.VisibleOnly = b.Params.VisibleOnly;
  const int channels = static_cast<int>(OutputChannels(b, job.VisibleOnly).size());
  bool go = AskFormatComments(b, choice, channels);
  // Calculation data must hold every sample, so a view with more than one sample per column is
  // refused. The check stands before SaveAsFile, so nothing has been written yet.
  if (go && choice == kCalcKind && b.View.SamplesPerColumn > 1) {
    ShowMessageId(b, b.MainWindow, kCompressedCalc);
    go = false;
  }
  // A cancel leaves no output behind; an older file of that name stays as it was.
  if (!go) {
    if (job.Output) job.Output->Discard();
  } else if (SaveAsFile(b, job) == 0 && choice == kCalcKind) {
    RunCalculation(b, job.Name);
  }
  // Reset after both a finished and a cancelled save, so the next Save As starts with all channels
  // again. job.VisibleOnly has kept the value used for this one.
  b.Params.VisibleOnly = false;
  return 0;
}

void RegisterSaveAsDialogs(HINSTANCE instance) {
  fm::win::DialogTemplate asyst;
  asyst.cx = 300;
  asyst.cy = 110;
  asyst.style = DS_MODALFRAME | DS_CENTER;
  asyst.caption = "ASYST Comments";
  asyst.items = {
      {"Static", "", kAsystPrepared, 6, 6, 288, 10, 0},
      {"Edit", "", kAsystComment1, 6, 20, 288, 12, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER},
      {"Edit", "", kAsystComment2, 6, 38, 288, 12, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER},
      {"Button", "&Integer", kAsystIntegerButton, 6, 58, 60, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
      {"Button", "&Real", kAsystRealButton, 70, 58, 60, 10, BS_AUTORADIOBUTTON},
      {"Button", "OK", IDOK, 90, 88, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP},
      {"Button", "Cancel", IDCANCEL, 150, 88, 50, 14, WS_TABSTOP},
  };
  fm::win::register_dialog_resource(instance, kAsystBox, asyst);

  fm::win::DialogTemplate sheet;
  sheet.cx = 300;
  sheet.cy = 130;
  sheet.style = DS_MODALFRAME | DS_CENTER;
  sheet.caption = "Spreadsheet Comments";
  sheet.items = {
      {"Static", "", kSheetPrepared, 6, 6, 288, 10, 0},
      {"Edit", "", kSheetComment1, 6, 20, 288, 12, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER},
      {"Edit", "", kSheetComment2, 6, 38, 288, 12, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER},
  };
  // The order of the texts is the order of the option bits: "Sample Rate" is bit 0 and "Comments"
  // bit 1, the two that SpreadsheetDlgProc tests.
  static constexpr const char* kOptionTexts[5] = {"Sample Rate", "Comments", "User Annotation", "Engineering Units",
                                                  "Relative Time"};
  // Three boxes to a row: i = 4 goes to the second column of the second row, x = 6 + 96 = 102 and
  // y = 58 + 14 = 72.
  for (int i = 0; i < 5; ++i)
    sheet.items.push_back({"Button", kOptionTexts[i], kSheetFirstOption + i, 6 + 96 * (i % 3), 58 + 14 * (i / 3), 90, 10,
                           BS_AUTOCHECKBOX | WS_TABSTOP});
  sheet.items.push_back({"Button", "OK", IDOK, 90, 108, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP});
  sheet.items.push_back({"Button", "Cancel", IDCANCEL, 150, 108, 50, 14, WS_TABSTOP});
  fm::win::register_dialog_resource(instance, kSpreadsheetBox, sheet);
}

}  // namespace kestraex
