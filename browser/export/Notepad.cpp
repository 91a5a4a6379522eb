/*
 * Adds one line of cursor readouts to a text file on each request, with a quoted annotation line
 * before it if wanted. NotepadLine asks for a file when no name is remembered, builds the whole
 * text first and hands it to AppendToNotepad, which opens and closes the file for that one write.
 * The name in b.Export.NotepadName links the calls: while it is empty the next note asks again,
 * and both a failed write and CloseNotepad empty it.
 */
#include "browser/export/Notepad.h"

#include "browser/app/PlaybackWindow.h"
#include "browser/dialogs/CommentDialog.h"
#include "browser/dialogs/FileDialogRunner.h"
#include "browser/export/ExportNumbers.h"
#include "browser/files/DataFileAccess.h"
#include "browser/readouts/Readouts.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "platform/services/FileHandles.h"
#include "platform/win/Timer.h"

#include <algorithm>
#include <vector>

namespace kestraex {

namespace {

constexpr int kCannotReopen = 2, kCannotWrite = 3, kCannotClose = 4;
constexpr UINT kNoteShownMs = 1000;

bool BlankSeparator(const Browser& b) { return b.Params.byte(param::TextSeparator) != 0; }

// Appends to the note file, reopened for this line; false after the failure's message.
bool AppendToNotepad(Browser& b, const std::string& bytes) {
  const std::string& name = b.Export.NotepadName;
  HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    ShowMessageIdText(b, b.MainWindow, kCannotReopen, name);
    return false;
  }
  DWORD written = 0;
  // A short count is treated as a failed write, even if WriteFile itself reports success.
  const bool ok = SeekFile(h, 0, FILE_END) >= 0 &&
                  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  const bool closed = CloseHandle(h);
  if (!ok) {
    // A note file that cannot take a line is not used again.
    const std::string forgotten = name;
    // The name variable refers to this very string, so the message needs the copy taken before the
    // clear.
    b.Export.NotepadName.clear();
    ShowMessageIdText(b, b.MainWindow, kCannotWrite, forgotten);
    return false;
  }
  if (!closed) {
    ShowMessageIdText(b, b.MainWindow, kCannotClose, name);
    return false;
  }
  return true;
}

// The sample words of the cursor's scan.
std::vector<std::uint16_t> CursorScanWords(Browser& b) {
  const int n = std::max(b.File.ChannelCount, 1);
  std::vector<std::uint16_t> words(static_cast<std::size_t>(n), 0);
  // Rounds down to the first word of the scan: with 4 channels, cursor word 10 gives 10 / 4 * 4 =
  // 8, which lies 16 bytes behind the header.
  const std::int64_t first = b.View.CursorWord / n * n;
  HANDLE h = AcquireDataHandle(b);
  if (!ReadAt(h, b.Header.HeaderSize + 2 * static_cast<std::uint64_t>(first), words.data(), 2 * words.size()))
    ReportDiskError(b);
  ReleaseDataHandle(b);
  return words;
}

std::string ReadoutLine(Browser& b) {
  const bool blank = BlankSeparator(b);
  const double u = b.Params.optionBit(option::Milliseconds) ? 1000.0 : 1.0;
  // A sample word is two bytes, hence the factor 2.
  const double perWord = 2 * b.File.SecondsPerByte * u;
  const double cursor = static_cast<double>(b.View.CursorWord) * perWord;
  std::string line = WriteFieldE(cursor, blank);
  if (b.View.TimeMarkerOn) line += WriteFieldE(cursor - static_cast<double>(b.View.TimeMarkerWord) * perWord, blank);
  else line += blank ? ".0000000000 " : ".0000000000,";
  const std::vector<std::uint16_t> words = CursorScanWords(b);
  const bool trailing = (b.Params.OutputOptions & 2) != 0;
  for (std::size_t ch = 0; ch < words.size(); ++ch) {
    const double value = EngineeringValue(b, static_cast<std::int16_t>(words[ch]) >> 2, static_cast<int>(ch));
    // The || binds before the ?:, so the last value gets a separator only when the option bit asks
    // for it.
    line += ch + 1 < words.size() || trailing ? WriteFieldE(value, blank) : WriteValueE(value);
  }
  return line + "\r\n";
}

}  // namespace

int NotepadLine(Browser& b, bool withAnnotation) {
  if (!b.File.FileOpen) return 0;
  if (b.Export.NotepadName.empty()) {
    using namespace dialogflag;
    FileDialogOutcome chosen = RunFileDialog(b, b.MainWindow, "Open Notepad File",
                                             NoFormatControls | SaveDialog | Create | ShareDenyWrite | Write, kNotepadFiles, "");
    if (chosen.Result < 0) return 0;
    // The chosen file starts empty; every note is appended to it.
    if (!chosen.Output || !chosen.Output->Commit()) {
      ShowMessageIdText(b, b.MainWindow, kCannotClose, chosen.Name);
      return 0;
    }
    b.Export.NotepadName = chosen.Name;
  }
  std::string text;
  if (withAnnotation) {
    // Matches the readout line: two time fields and one field per channel, 12 characters each,
    // plus the line end. Four channels give 74, of which 2 are the line end, 2 the quotes and 70
    // the length handed to AskComment.
    const std::size_t width = 26 + 12 * static_cast<std::size_t>(std::max(b.File.ChannelCount, 0));
    std::string comment;
    // Cancelling here writes nothing, but a file chosen just above stays remembered for the next
    // note.
    if (!AskComment(b, b.MainWindow, comment, static_cast<int>(width - 4), "Notepad Annotation", "Notepad Annotation =")) return 0;
    text = "\"" + comment + "\"";
    text.resize(width - 2, ' ');
    text += "\r\n";
  }
  text += ReadoutLine(b);
  if (!AppendToNotepad(b, text)) return 0;
  if (b.MainWindow && SetTimer(b.MainWindow, kNoteTimer, kNoteShownMs, nullptr)) {
    b.Win.NoteShown = true;
    WriteStatus(b, 0, "NOTE ");
  }
  return 1;
}

void CloseNotepad(Browser& b) {
  if (b.Export.NotepadName.empty()) return;
  if (b.Params.OutputOptions & 1) AppendToNotepad(b, "\x1A");
  b.Export.NotepadName.clear();
}

}  // namespace kestraex
