// The annotation editor. Rewriting the tail keeps the file readable at every step: the tail is written first
// (the comments at their new place, the references already moved), then the count in the header, then the
// file is cut, each step flushed.
#include "browser/dialogs/AnnotationDialog.h"

#include "browser/dialogs/DialogFields.h"
#include "browser/files/DataFileAccess.h"
#include "browser/files/HeaderWriteBack.h"
#include "browser/files/MarkCache.h"
#include "browser/readouts/Readouts.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "browser/view/Layout.h"
#include "browser/view/ScreenFormats.h"
#include "browser/view/ViewUpdates.h"
#include "platform/services/FileHandles.h"
#include "platform/win/Dialog.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "recorder/kestra/ByteOrder.h"
#include "recorder/kestra/Cp437.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>

namespace kestraex {

namespace {

// Largest count handed to one read or write; WriteAt and ReadPieces cut longer blocks into these.
constexpr std::size_t kPiece = 32768;

// Writes at an absolute offset and seeks before each piece, so the file position on entry doesn't
// matter. 70000 bytes go out as 32768, 32768 and 4464. A short write counts as a failure, and the
// pieces before it are already in the file. A count of 0 succeeds without touching the file.
bool WriteAt(HANDLE h, std::uint64_t offset, const std::uint8_t* data, std::size_t count) {
  for (std::size_t done = 0; done < count;) {
    const std::size_t n = std::min(kPiece, count - done);
    if (SeekFile(h, static_cast<std::int64_t>(offset + done), FILE_BEGIN) < 0) return false;
    DWORD written = 0;
    if (!WriteFile(h, data + done, static_cast<DWORD>(n), &written, nullptr) || written != n) return false;
    done += n;
  }
  return true;
}

// The reading counterpart of WriteAt. A count of 0 succeeds, so an empty trailer or a file without
// comments needs no case of its own.
bool ReadPieces(HANDLE h, std::uint64_t offset, std::uint8_t* data, std::size_t count) {
  for (std::size_t done = 0; done < count;) {
    const std::size_t n = std::min(kPiece, count - done);
    if (!ReadAt(h, offset + done, data + done, n)) return false;
    done += n;
  }
  return true;
}

// `edited` says that the field holds typing not yet taken into `texts`; `changed` says that a text
// was replaced and OK has to write. `changed` is not taken back when the old text is typed in
// again.
struct AnnotationContext {
  Browser* b;
  std::vector<std::string> texts;  // as shown (UTF-8)
  int channel = 0;
  bool edited = false, changed = false;
};

// One list line: the channel counted from 1, padded to three places, a tab, then the text. Channel
// 0 with "Flow" gives "1  ", the tab and "Flow".
std::string LineText(int channel, const std::string& text) {
  char number[16];
  std::snprintf(number, sizeof number, "%-3d\t", channel + 1);
  return number + text;
}

// The edit's text into the selected channel's line.
void CommitEdit(HWND d, AnnotationContext& c) {
  // Focus loss, a new selection and OK can each come here for the same typing; clearing the flag
  // first makes the later calls do nothing.
  if (!c.edited) return;
  c.edited = false;
  std::string text = ItemText(d, kAnnotationEdit).substr(0, kAnnotationLimit);
  if (text == c.texts[static_cast<std::size_t>(c.channel)]) return;
  c.texts[static_cast<std::size_t>(c.channel)] = text;
  HWND list = GetDlgItem(d, kAnnotationList);
  // A list box has no message to replace a string, so the line is deleted and inserted again at
  // the same index. The deletion drops the selection, which is why it is set again.
  SendMessage(list, LB_DELETESTRING, static_cast<WPARAM>(c.channel), 0);
  SendMessage(list, LB_INSERTSTRING, static_cast<WPARAM>(c.channel), reinterpret_cast<LPARAM>(LineText(c.channel, text).c_str()));
  SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(c.channel), 0);
  c.changed = true;
}

// Callers commit the previous channel first, because its typing is overwritten here. The flag is
// cleared after the text is set, not before: setting it sends EN_CHANGE, and AnnotationProc
// answers that by raising the flag.
void ShowChannel(HWND d, AnnotationContext& c) {
  SetDlgItemText(d, kAnnotationEdit, c.texts[static_cast<std::size_t>(c.channel)].c_str());
  c.edited = false;  // the text put there is no edit
  SendDlgItemMessage(d, kAnnotationEdit, EM_SETSEL, 0, -1);
}

// The procedure keeps the texts in the context while the dialog is open and touches the file only
// on OK. The context arrives as the parameter of WM_INITDIALOG and is found again through the
// window's user data.
INT_PTR AnnotationProc(HWND d, UINT msg, WPARAM w, LPARAM l) {
  auto* c = reinterpret_cast<AnnotationContext*>(GetWindowLongPtr(d, GWLP_USERDATA));
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtr(d, GWLP_USERDATA, l);
    c = reinterpret_cast<AnnotationContext*>(l);
    HWND list = GetDlgItem(d, kAnnotationList);
    // A single tab stop in dialog units, so the texts line up behind the channel numbers.
    const INT tab = 20;
    SendMessage(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tab));
    for (std::size_t i = 0; i < c->texts.size(); ++i)
      SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LineText(static_cast<int>(i), c->texts[i]).c_str()));
    SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(c->channel), 0);
    SendDlgItemMessage(d, kAnnotationEdit, EM_LIMITTEXT, kAnnotationLimit, 0);
    ShowChannel(d, *c);
    SetFocus(GetDlgItem(d, kAnnotationEdit));
    // FALSE keeps the focus just set; TRUE would let the dialog manager choose the first control.
    return FALSE;
  }
  // Messages can arrive before WM_INITDIALOG has stored the context, hence the test for null.
  if (msg != WM_COMMAND || !c) return FALSE;
  const int id = LOWORD(w);
  if (id == kAnnotationEdit) {
    if (HIWORD(w) == EN_CHANGE) c->edited = true;
    if (HIWORD(w) == EN_KILLFOCUS) CommitEdit(d, *c);
    return TRUE;
  }
  if (id == kAnnotationList) {
    if (HIWORD(w) == LBN_SELCHANGE || HIWORD(w) == LBN_DBLCLK) {
      // The typing belongs to the channel still in c->channel, so it has to be committed before
      // that index is replaced.
      CommitEdit(d, *c);
      const int selected = static_cast<int>(SendDlgItemMessage(d, kAnnotationList, LB_GETCURSEL, 0, 0));
      // LB_GETCURSEL answers -1 when nothing is selected; the channel shown then stays.
      if (selected >= 0 && static_cast<std::size_t>(selected) < c->texts.size()) {
        c->channel = selected;
        ShowChannel(d, *c);
      }
      if (HIWORD(w) == LBN_DBLCLK) SetFocus(GetDlgItem(d, kAnnotationEdit));
    }
    return TRUE;
  }
  if (id == IDCANCEL) return EndDialog(d, 0);
  if (id != IDOK) return FALSE;
  CommitEdit(d, *c);  // OK takes what is typed, as the focus leaving the field would
  // Without a change the result is still 1, but the file is not written.
  if (!c->changed) return EndDialog(d, 1);
  // The context holds UTF-8 and the file code page 437, so the conversion waits until the write.
  std::vector<std::string> oem;
  for (const std::string& t : c->texts) oem.push_back(kestra::Utf8ToCp437(t));
  const int failure = WriteAnnotations(*c->b, oem);
  if (failure) {
    // The memory message is shown alone; the file messages are given the data file's name. Either
    // way the dialog closes with 0, so AnnotationCommand does not redraw.
    if (failure == 376)
      ShowMessageId(*c->b, d, failure);
    else
      ShowMessageIdText(*c->b, d, failure, c->b->File.DataFileName);
    return EndDialog(d, 0);
  }
  return EndDialog(d, 1);
}

}  // namespace

// Splits the store at its NULs and gives exactly one text per channel. When the store runs out
// early, the remaining channels get empty texts.
std::vector<std::string> ChannelAnnotations(const Browser& b) {
  std::vector<std::string> texts;
  const MemoryBlock& block = b.File.Annotations;
  const char* p = reinterpret_cast<const char*>(block.data());
  // Both lengths bound the reading: the store can be longer than the header's count, and a count
  // larger than the store must not lead past its end.
  const std::size_t size = std::min<std::size_t>(block.size(), b.Header.AnnotationByteCount);
  std::size_t at = 0;
  for (int ch = 0; ch < b.File.ChannelCount; ++ch) {
    std::string text;
    while (at < size && p[at] != '\0') text += p[at++];
    // Steps over the NUL. `at` may pass the end here, which is harmless because it is compared
    // with `size` before each read.
    ++at;
    // The cut affects just the returned text; `at` has already passed the whole of it, so the next
    // channel starts in the right place.
    texts.push_back(text.substr(0, kAnnotationLimit));
  }
  return texts;
}

// The tail of the file is the trailer at DataFileEnd, then this block, then the comments up to the
// end of the file. A block of unchanged length is overwritten in place; any other length means
// reading the neighbours, shifting the references and writing the tail anew.
int WriteAnnotations(Browser& b, const std::vector<std::string>& texts) {
  OpenFileState& f = b.File;
  kestra::TavisHeader& h = b.Header;
  std::vector<std::uint8_t> block;
  try {
    for (const std::string& t : texts) {
      block.insert(block.end(), t.begin(), t.end());
      block.push_back(0);
    }
  } catch (const std::bad_alloc&) {
    return 376;
  }
  // The header keeps the length in 16 bits, so a longer block could not be recorded.
  if (block.size() > 0xFFFF) return 3;
  HANDLE file = f.DataHandle;
  if (!file) return 5;
  const std::uint64_t trailerAt = f.DataFileEnd;
  const std::uint64_t blockAt = trailerAt + h.TrailerByteCount;
  const std::size_t oldLength = h.AnnotationByteCount;
  const std::int64_t fileLength = FileLengthOf(file);
  if (fileLength < 0) return 5;
  const std::uint64_t commentsAt = blockAt + oldLength;
  // Whatever lies behind the old block counts as comments; a file that ends sooner than the header
  // says has none.
  const std::size_t commentBytes =
      static_cast<std::uint64_t>(fileLength) > commentsAt ? static_cast<std::size_t>(fileLength - static_cast<std::int64_t>(commentsAt)) : 0;

  if (block.size() == oldLength) {
    if (!WriteAt(file, blockAt, block.data(), block.size())) return 3;
    FlushFileBuffers(file);
  } else {
    std::vector<std::uint8_t> trailer, comments;
    try {
      trailer.resize(h.TrailerByteCount);
      comments.resize(commentBytes);
    } catch (const std::bad_alloc&) {
      return 376;
    }
    // Both parts must be in memory before the first write, since the new tail goes over the places
    // they are read from.
    if (!ReadPieces(file, trailerAt, trailer.data(), trailer.size()) ||
        !ReadPieces(file, commentsAt, comments.data(), comments.size()))
      return 1;
    // Going from "A", "B" (4 bytes with the NULs) to "AB", "B" (5 bytes) gives a delta of 1.
    const std::int64_t delta = static_cast<std::int64_t>(block.size()) - static_cast<std::int64_t>(oldLength);
    const std::int64_t scans = ScansInFile(b);
    // A comment reference is INT32_MIN plus an offset counted from the start of the annotation
    // block, so it lies below this bound. With an old block of 10 bytes and 20 of comments the
    // bound is INT32_MIN + 30; a reference of INT32_MIN + 12 becomes INT32_MIN + 15 when the block
    // grows by 3.
    const std::int64_t referenceEnd = std::int64_t{INT32_MIN} + static_cast<std::int64_t>(oldLength + commentBytes);
    for (std::size_t i = 0; i + 4 <= trailer.size(); i += 4) {
      const std::int32_t v = kestra::le::i32(&trailer[i]);
      // Only comment references: marks are above minus the scan count.
      if (v < referenceEnd && v <= -scans) kestra::le::putI32(&trailer[i], static_cast<std::int32_t>(v + delta));
    }
    std::vector<std::uint8_t> tail;
    tail.reserve(trailer.size() + block.size() + comments.size());
    tail.insert(tail.end(), trailer.begin(), trailer.end());
    tail.insert(tail.end(), block.begin(), block.end());
    tail.insert(tail.end(), comments.begin(), comments.end());
    if (!WriteAt(file, trailerAt, tail.data(), tail.size())) return 3;
    FlushFileBuffers(file);
    // Low byte first: a length of 300 is stored as 2C 01.
    std::uint8_t count[2] = {static_cast<std::uint8_t>(block.size() & 0xFF), static_cast<std::uint8_t>(block.size() >> 8)};
    if (!WriteAt(file, 16, count, 2)) return 3;
    FlushFileBuffers(file);
    // A longer tail has already extended the file by being written; a shorter one leaves old bytes
    // behind its end.
    if (delta < 0) {
      if (SeekFile(file, static_cast<std::int64_t>(trailerAt + tail.size()), FILE_BEGIN) < 0) return 5;
      if (!SetEndOfFile(file)) return 3;
      FlushFileBuffers(file);
    }
    // The copies in memory follow once the file steps have succeeded, so a failed write leaves
    // them at the old length.
    h.AnnotationByteCount = static_cast<std::uint16_t>(block.size());
    f.FileLength = trailerAt + tail.size();
  }
  // The store: the block and its closing NUL, as a file open reads it.
  if (!f.Annotations.allocate(block.size() + 1)) return 376;
  std::copy(block.begin(), block.end(), f.Annotations.data());
  ResetMarkCache(b);
  return 0;
}

// Without channels the result is 0 and no dialog opens. The context can live on the stack because
// DialogBoxParam returns only after the dialog has closed.
int AnnotationDialog(Browser& b, HWND owner) {
  AnnotationContext c{&b, {}, 0, false, false};
  for (const std::string& t : ChannelAnnotations(b)) c.texts.push_back(kestra::Cp437ToUtf8(t));
  if (c.texts.empty()) return 0;
  const int ch = ChannelOfSelectedStrip(b);
  // Starts on the channel of the selected strip, or on the first one when that index has no text.
  c.channel = ch >= 0 && ch < static_cast<int>(c.texts.size()) ? ch : 0;
  return DialogBoxParam(b.Win.Instance, kAnnotationBox, owner, AnnotationProc, reinterpret_cast<LPARAM>(&c)) == 1 ? 1 : 0;
}

void AnnotationCommand(Browser& b) {
  if (!b.File.FileOpen || ReopenForAccess(b, AccessMode::ReadWrite)) return;
  // The count as the file holds it now: another program may have written the block since the open.
  std::uint8_t count[2] = {};
  // This has to come before the dialog, because both splitting the store and placing the new block
  // depend on the count. If the read fails, the count in memory stands.
  if (ReadAt(b.File.DataHandle, 16, count, 2)) b.Header.AnnotationByteCount = static_cast<std::uint16_t>(count[0] | count[1] << 8);
  const int r = AnnotationDialog(b, b.MainWindow);
  // The file goes back to reading whatever the dialog returned; the redraw below then checks that
  // it is still open.
  ReopenForReading(b);
  if (r && b.File.FileOpen && !b.Screen.Rings.empty()) {
    DrawAnnotationsIntoGrid(b);
    RepaintView(b);
  }
}

void RegisterAnnotationDialog(HINSTANCE instance) {
  fm::win::DialogTemplate t{"User Annotation", 260, 150, DS_MODALFRAME | DS_CENTER, "MS Sans Serif", 8, {}};
  t.items = {{"ListBox", "", kAnnotationList, 8, 8, 244, 96, LBS_NOTIFY | LBS_USETABSTOPS | WS_TABSTOP | WS_BORDER},
             {"Static", "Annotation =", -1, 8, 112, 50, 10, 0},
             {"Edit", "", kAnnotationEdit, 60, 110, 192, 12, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER},
             {"Button", "OK", IDOK, 70, 130, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
             {"Button", "Cancel", IDCANCEL, 140, 130, 50, 14, WS_TABSTOP}};
  fm::win::register_dialog_resource(instance, kAnnotationBox, t);
}

}  // namespace kestraex
