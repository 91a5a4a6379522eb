// The file and colour dialogs as a script answers them: the checks their flags ask for, the results in the
// caller's buffers, the extended error, and the current directory after OK.
#include "platform/forms/CommonDialogs.h"
#include "platform/forms/FileDialog.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Printer.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Clipboard.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using fm::forms::FileDialog;

// Creates or overwrites a one-byte file at the host path that windows_path maps to, making its
// folders first, since an ofstream does not create them. The temporary stream closes at the end of
// the statement, so the file is complete when the function returns.
void make_file(const std::string& windows_path) {
  const auto host = fm::map_path(windows_path);
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host) << "x";
}

// Joins the logged dialogs in order with "; ", so that one string comparison checks how many were
// shown, their order, flags and answers.
std::string log_text() {
  std::string s;
  for (const std::string& line : fm::dialog_log()) s += (s.empty() ? "" : "; ") + line;
  return s;
}

// One scripted answer: the button pressed and the text entered, which is a name in the file tests
// and a colour in the colour test. Message boxes use an empty text.
struct Step {
  int button;
  const char* text;
};

// One run of a file dialog. The answers for file dialogs and message boxes share a single queue,
// so a case that expects a prompt must list the prompt's answer between those of the two file
// dialogs.
struct Case {
  const char* name;
  FileDialog::Kind kind;
  DWORD flags;
  const char* default_ext;
  std::vector<Step> answers;  // file dialog and message box answers, in the order they are asked
  int result;
  const char* path;  // GetPathName after the dialog
  const char* log;   // every dialog shown, in order
};

constexpr auto Open = FileDialog::Kind::Open;
constexpr auto Save = FileDialog::Kind::Save;

// Each case fixes the flags and the scripted answers, then checks the outcome and the whole
// sequence of dialogs. Logged flags are the case's own plus OFN_EXPLORER (0x80000):
// OFN_FILEMUSTEXIST, 0x1000, is logged as 0x81000. A refused name brings up a message box and then
// the file dialog again, so such a case has three log entries.
TEST(FileDialogTest, FlagsDecideWhichNamesAreTaken) {
  const Case cases[] = {
      {"plain open", Open, 0, "", {{IDOK, "C:\\data\\t.txt"}}, IDOK, "C:\\data\\t.txt",
       "FileOpen(Open|start.txt|0x80000) -> 1"},
      {"default extension on a relative name", Save, 0, "csv", {{IDOK, "trend"}}, IDOK, "C:\\trend.csv",
       "FileSave(Save As|start.txt|0x80000) -> 1"},
      {"default extension given with its point", Save, 0, ".txt", {{IDOK, "C:\\data\\a"}}, IDOK, "C:\\data\\a.txt",
       "FileSave(Save As|start.txt|0x80000) -> 1"},
      {"a typed extension wins", Save, 0, "txt", {{IDOK, "C:\\data\\a.ktq"}}, IDOK, "C:\\data\\a.ktq",
       "FileSave(Save As|start.txt|0x80000) -> 1"},
      {"cancel keeps the initial name", Open, 0, "", {{IDCANCEL, ""}}, IDCANCEL, "start.txt",
       "FileOpen(Open|start.txt|0x80000) -> 2"},
      {"OK without a name takes the initial one", Open, 0, "", {{IDOK, ""}}, IDOK, "C:\\start.txt",
       "FileOpen(Open|start.txt|0x80000) -> 1"},
      {"file must exist asks again", Open, OFN_FILEMUSTEXIST, "",
       {{IDOK, "C:\\data\\missing.txt"}, {IDOK, ""}, {IDOK, "C:\\data\\t.txt"}}, IDOK, "C:\\data\\t.txt",
       "FileOpen(Open|start.txt|0x81000) -> 1; "
       "MessageBox(Open|C:\\data\\missing.txt\\nFile not found.\\nCheck the file name and try again.|0x30) -> 1; "
       "FileOpen(Open|start.txt|0x81000) -> 1"},
      {"path must exist asks again", Save, OFN_PATHMUSTEXIST, "",
       {{IDOK, "C:\\nowhere\\n.txt"}, {IDOK, ""}, {IDCANCEL, ""}}, IDCANCEL, "start.txt",
       "FileSave(Save As|start.txt|0x80800) -> 1; "
       "MessageBox(Save As|C:\\nowhere\\n.txt\\nPath does not exist.\\nCheck the path and try again.|0x30) -> 1; "
       "FileSave(Save As|start.txt|0x80800) -> 2"},
      {"overwrite prompt, yes", Save, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, "",
       {{IDOK, "C:\\data\\t.txt"}, {IDYES, ""}}, IDOK, "C:\\data\\t.txt",
       "FileSave(Save As|start.txt|0x80006) -> 1; "
       "MessageBox(Save As|C:\\data\\t.txt already exists.\\nDo you want to replace it?|0x34) -> 6"},
      {"overwrite prompt, no, then a new name", Save, OFN_OVERWRITEPROMPT, "",
       {{IDOK, "C:\\data\\t.txt"}, {IDNO, ""}, {IDOK, "C:\\data\\u.txt"}}, IDOK, "C:\\data\\u.txt",
       "FileSave(Save As|start.txt|0x80002) -> 1; "
       "MessageBox(Save As|C:\\data\\t.txt already exists.\\nDo you want to replace it?|0x34) -> 7; "
       "FileSave(Save As|start.txt|0x80002) -> 1"},
      {"overwrite prompt only for an existing file", Save, OFN_OVERWRITEPROMPT, "", {{IDOK, "C:\\data\\new.txt"}},
       IDOK, "C:\\data\\new.txt", "FileSave(Save As|start.txt|0x80002) -> 1"},
      {"create prompt wins over file must exist", Open, OFN_CREATEPROMPT | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST, "",
       {{IDOK, "C:\\data\\new.txt"}, {IDYES, ""}}, IDOK, "C:\\data\\new.txt",
       "FileOpen(Open|start.txt|0x83800) -> 1; "
       "MessageBox(Open|C:\\data\\new.txt\\nThis file does not exist.\\nDo you want to create it?|0x24) -> 6"},
      {"a bad name asks again", Save, 0, "", {{IDOK, "C:\\data\\a?b"}, {IDOK, ""}, {IDCANCEL, ""}}, IDCANCEL,
       "start.txt",
       "FileSave(Save As|start.txt|0x80000) -> 1; MessageBox(Save As|a?b\\nThe file name is not valid.|0x30) -> 1; "
       "FileSave(Save As|start.txt|0x80000) -> 2"},
      {"a folder is no file", Open, 0, "", {{IDOK, "C:\\data"}, {IDOK, ""}, {IDCANCEL, ""}}, IDCANCEL, "start.txt",
       "FileOpen(Open|start.txt|0x80000) -> 1; MessageBox(Open|data\\nThis is a folder, not a file.|0x30) -> 1; "
       "FileOpen(Open|start.txt|0x80000) -> 2"},
      {"names and folders match without case", Open, OFN_FILEMUSTEXIST, "", {{IDOK, "c:\\DATA\\T.TXT"}}, IDOK,
       "C:\\DATA\\T.TXT", "FileOpen(Open|start.txt|0x81000) -> 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Answers and log entries must not carry over from the case before, or both the log comparison
    // and the count of pending answers would be off.
    fm::dialog_reset();
    // An accepted name can move the current directory, and several cases resolve a relative name
    // against it: "trend" must become C:\trend.csv whichever case ran before.
    fm::set_current_directory("C:\\");
    make_file("C:\\data\\t.txt");
    // The overwrite and create-prompt cases need new.txt to be absent, just as others need t.txt
    // to exist.
    std::filesystem::remove(fm::map_path("C:\\data\\new.txt"));
    // All answers are queued up front, because DoModal returns only after the last dialog of the
    // sequence has been answered.
    for (const Step& s : c.answers) fm::dialog_answer_next(fm::DialogAnswer{s.button, s.text, 0});
    FileDialog dlg(c.kind, c.default_ext, "start.txt", c.flags, "");
    EXPECT_EQ(dlg.DoModal(), c.result);
    // Cancelling is not an error, so the code is zero for every case, whether it ends in OK or
    // Cancel.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    // After Cancel the initial name comes back as it was given, start.txt, while OK with an empty
    // text resolves it to the full C:\start.txt.
    EXPECT_EQ(dlg.GetPathName(), c.path);
    EXPECT_EQ(log_text(), c.log);
    // An answer left in the queue means that an expected prompt was never shown.
    EXPECT_EQ(fm::dialog_pending_answers(), 0u);
  }
}

TEST(FileDialogTest, ResultsAndTheCurrentDirectory) {
  make_file("C:\\data\\t.txt");
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "C:\\data\\t.txt", 0});
  FileDialog open(Open, "", "", OFN_HIDEREADONLY, "");
  ASSERT_EQ(open.DoModal(), IDOK);
  EXPECT_EQ(open.GetFileName(), "t.txt");
  EXPECT_EQ(open.GetFileExt(), "txt");
  // The class's title drops the extension, while the structure's lpstrFileTitle, checked next,
  // keeps it.
  EXPECT_EQ(open.GetFileTitle(), "t");
  EXPECT_STREQ(open.ofn().lpstrFileTitle, "t.txt");
  // OK without OFN_NOCHANGEDIR moves the current directory to the chosen file's folder, and the
  // next dialog relies on that.
  EXPECT_EQ(fm::current_directory(), "C:\\data");

  // The next relative name resolves in the new folder; NOCHANGEDIR leaves the folder alone.
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "rel", 0});
  FileDialog save(Save, "", "", OFN_NOCHANGEDIR, "");
  ASSERT_EQ(save.DoModal(), IDOK);
  // "rel" resolves against C:\data, left by the first dialog. With no default extension given,
  // nothing is appended and GetFileExt is empty.
  EXPECT_EQ(save.GetPathName(), "C:\\data\\rel");
  EXPECT_EQ(save.GetFileExt(), "");
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "C:\\other\\x.txt", 0});
  FileDialog keep(Save, "", "", OFN_NOCHANGEDIR, "");
  ASSERT_EQ(keep.DoModal(), IDOK);
  // The file was picked in C:\other, so an unchanged C:\data shows the flag at work.
  EXPECT_EQ(fm::current_directory(), "C:\\data");
}

// A filter is a run of description and pattern pairs parted by bars. An empty description ends the
// list, so extra bars at the end add no pair.
TEST(FileDialogTest, FilterListsEndAtTheirTerminator) {
  struct FilterCase {
    const char* filter;
    std::vector<std::pair<std::string, std::string>> shown;
  } cases[] = {
      {"Text (*.txt)|*.txt|", {{"Text (*.txt)", "*.txt"}}},
      {"Text (*.txt)|*.txt|||", {{"Text (*.txt)", "*.txt"}}},
      {"Text files (*.csv, *.txt)|*.csv;*.txt|All files (*.*)|*.*||",
       {{"Text files (*.csv, *.txt)", "*.csv;*.txt"}, {"All files (*.*)", "*.*"}}},
      {"A|*.a|B", {{"A", "*.a"}}},  // a description without a pattern is dropped
      {"", {}},
      {"||", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    // The log is emptied for each filter, so that exactly one entry is found below.
    fm::forms::reset_common_dialogs_for_test();
    fm::dialog_answer_next(IDCANCEL);
    FileDialog dlg(Open, "", "", 0, c.filter);
    // The result does not matter here: the dialog is cancelled, and only the filters it was shown
    // with are checked.
    dlg.DoModal();
    const auto log = fm::forms::common_dialog_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].filters, c.shown);
    // The index counts from 1 and stays 1 even when the filter yields no pairs.
    EXPECT_EQ(log[0].filter_index, 1u);
  }
}

TEST(FileDialogTest, FailuresGiveTheExtendedError) {
  // A path longer than the 260-character buffer: the dialog fails and says how much it needs.
  const std::string long_name = "C:\\" + std::string(300, 'a') + ".txt";
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, long_name, 0});
  FileDialog dlg(Save, "", "keep.txt", 0, "");
  // DoModal reports a failure as IDCANCEL too, though the scripted answer was OK. Only the
  // extended error tells a failed dialog from a cancelled one.
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  WORD needed = 0;
  // When the buffer is too small, its first two bytes hold the needed size instead of text. The
  // name has 3 + 300 + 4 = 307 characters, so 308 is expected with the terminating null.
  std::memcpy(&needed, dlg.ofn().lpstrFile, sizeof needed);
  EXPECT_EQ(needed, long_name.size() + 1);
  // A name that could not be delivered must not move the current directory either.
  EXPECT_EQ(fm::current_directory(), "C:\\");

  // A failure injected by a test, before the responder is asked.
  fm::forms::fail_next_common_dialog(CDERR_MEMALLOCFAILURE);
  FileDialog failed(Open, "", "", 0, "");
  EXPECT_EQ(failed.DoModal(), IDCANCEL);
  EXPECT_EQ(CommDlgExtendedError(), CDERR_MEMALLOCFAILURE);
  EXPECT_TRUE(fm::dialog_log().size() == 1);  // only the first dialog reached the responder

  // Cancel after a failure clears the code.
  fm::dialog_answer_next(IDCANCEL);
  // This dialog runs while the injected failure's code is still the last one recorded, so the zero
  // below shows that a plain cancel resets it.
  FileDialog cancelled(Open, "", "", 0, "");
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  EXPECT_EQ(CommDlgExtendedError(), 0u);

  // Structure faults.
  char buffer[8] = "";
  OPENFILENAMEA ofn{};
  // The size is wrong on purpose. Each call below breaks one rule and then repairs it, so that the
  // next call gets as far as its own check.
  ofn.lStructSize = sizeof ofn - 4;
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = sizeof buffer;
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
  ofn.lStructSize = sizeof ofn;
  // The hook flag is set while lpfnHook is still null from the zeroed structure.
  ofn.Flags = OFN_ENABLEHOOK;
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_NOHOOK);
  // Without clearing the flag, the missing hook would be reported again instead of the bad name.
  ofn.Flags = 0;
  // The fault is in the initial name, as "<" cannot be part of a file name. No answer is queued,
  // since the call has to fail before anyone is asked.
  std::strcpy(buffer, "a<b");
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_INVALIDFILENAME);
  EXPECT_FALSE(GetOpenFileNameA(nullptr));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
}

TEST(FileDialogTest, MultipleSelectionListsTheFolderThenTheNames) {
  char buffer[260] = "";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = sizeof buffer;
  ofn.lpstrInitialDir = "C:\\data";
  ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER;
  make_file("C:\\data\\a.txt");
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "a.txt\nb.txt", 0});
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  // The folder and each name end in a null, and one more null closes the list: 8 bytes for the
  // folder, 6 for each name, then zeros up to 22. The length is given explicitly because a plain C
  // string comparison would stop after the folder.
  EXPECT_EQ(std::string(buffer, 22), std::string("C:\\data\0a.txt\0b.txt\0\0", 22));
  // The offset points at the first name, just past the folder's 7 characters and their null.
  EXPECT_EQ(ofn.nFileOffset, 8);
}

// The caller's array of sixteen custom colours, which ChooseColorA needs even if no custom colour
// is used; the end of the colour test passes null to show that.
COLORREF g_custom[16];

// Hook that moves the colour dialog while it is being initialised, when the LPARAM points to the
// caller's CHOOSECOLORA. The left edge comes from lCustData and the top is 40. SWP_NOSIZE makes
// the two zero sizes ignored. Returning 0 leaves the message to the dialog's own handling.
UINT_PTR place_hook(HWND box, UINT msg, WPARAM, LPARAM l) {
  if (msg == WM_INITDIALOG) {
    auto* cc = reinterpret_cast<CHOOSECOLORA*>(l);
    SetWindowPos(box, nullptr, static_cast<int>(cc->lCustData), 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  return 0;
}

TEST(ColorDialogTest, InitialColourHookAndAnswer) {
  CHOOSECOLORA cc{};
  cc.lStructSize = sizeof cc;
  // A COLORREF holds its bytes as 0x00bbggrr, so this value is red 99, green 66, blue 33 and is
  // logged as #996633.
  cc.rgbResult = 0x00336699;
  cc.lpCustColors = g_custom;
  cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ENABLEHOOK;
  cc.lpfnHook = place_hook;
  cc.lCustData = 120;
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "#102030", 0});
  ASSERT_TRUE(ChooseColorA(&cc));
  // The answer #102030 is in red, green, blue order, so it comes back with its bytes reversed.
  EXPECT_EQ(cc.rgbResult, 0x00302010u);
  auto log = fm::forms::common_dialog_log();
  ASSERT_EQ(log.size(), 1u);
  // The 120 travelled from lCustData through the hook, which proves that the hook ran and received
  // the caller's structure.
  EXPECT_EQ(log[0].placement.left, 120);
  EXPECT_EQ(log[0].placement.top, 40);
  EXPECT_EQ(log[0].placement.right - log[0].placement.left, 454);  // full open
  // 0x13 is the sum of CC_RGBINIT (1), CC_FULLOPEN (2) and CC_ENABLEHOOK (0x10).
  EXPECT_EQ(log_text(), "ChooseColor(Color|#996633|0x13) -> 1");

  struct ColourCase {
    Step answer;
    BOOL ok;
    COLORREF after;
    DWORD error;
  } cases[] = {
      {{IDOK, "1,2,3"}, TRUE, 0x00030201, 0},
      {{IDOK, ""}, TRUE, 0x00336699, 0},  // OK without a choice keeps the initial colour
      {{IDCANCEL, "#FFFFFF"}, FALSE, 0x00336699, 0},
      {{IDOK, "256,0,0"}, FALSE, 0x00336699, CDERR_DIALOGFAILURE},
      {{IDOK, "#12345"}, FALSE, 0x00336699, CDERR_DIALOGFAILURE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.text);
    // A successful row overwrites rgbResult, so the initial colour is set again for each one.
    cc.rgbResult = 0x00336699;
    // The hook and full-open flags are dropped, leaving only the initial colour in force.
    cc.Flags = CC_RGBINIT;
    fm::dialog_answer_next(fm::DialogAnswer{c.answer.button, c.answer.text, 0});
    EXPECT_EQ(ChooseColorA(&cc), c.ok);
    // The caller's colour changes only on success. A component of 256 or a five-digit hex value
    // fails the dialog and leaves it untouched, as Cancel does, but with an error code.
    EXPECT_EQ(cc.rgbResult, c.after);
    EXPECT_EQ(CommDlgExtendedError(), c.error);
  }
  cc.lpCustColors = nullptr;
  EXPECT_FALSE(ChooseColorA(&cc));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
}

}  // namespace

// Print set-up: the copies come back in the device mode, the default needs no answer, a missing printer fails.
namespace {

TEST(PrintDialogTest, SetupDefaultAndNoPrinter) {
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "copies=3", 0}, "PDF Printer");
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_PRINTSETUP | PD_RETURNDC;
  ASSERT_TRUE(PrintDlgA(&pd));
  // The count of 3 is reported twice, in nCopies and in the device mode's dmCopies, and the two
  // must agree.
  EXPECT_EQ(pd.nCopies, 3);
  ASSERT_NE(pd.hDevMode, nullptr);
  // hDevMode is a global memory handle, so it must be locked to read the structure and unlocked
  // before it is freed.
  const auto* mode = static_cast<const DEVMODEA*>(GlobalLock(pd.hDevMode));
  EXPECT_STREQ(mode->dmDeviceName, "PDF Printer");
  EXPECT_EQ(mode->dmCopies, 3);
  GlobalUnlock(pd.hDevMode);
  ASSERT_NE(pd.hDC, nullptr);
  EXPECT_EQ(GetDeviceCaps(pd.hDC, HORZRES), 2400);
  // PD_RETURNDC hands the device context to the caller, who must delete it and also free the two
  // global handles.
  DeleteDC(pd.hDC);
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);
  EXPECT_EQ(fm::forms::common_dialog_log().back().kind, "PrintSetup");

  fm::dialog_answer_next(IDCANCEL, "PDF Printer");
  PRINTDLGA cancelled{};
  cancelled.lStructSize = sizeof cancelled;
  cancelled.Flags = PD_PRINTSETUP;
  EXPECT_FALSE(PrintDlgA(&cancelled));
  // As with the file dialog, FALSE with a zero code means the user cancelled.
  EXPECT_EQ(CommDlgExtendedError(), 0u);

  PRINTDLGA fallback{};
  fallback.lStructSize = sizeof fallback;
  // PD_RETURNDEFAULT fetches the default printer's settings without showing a dialog, and it
  // expects both handles to be null on entry, as they are in this zeroed structure.
  fallback.Flags = PD_RETURNDEFAULT;
  ASSERT_TRUE(PrintDlgA(&fallback));  // nothing asked: no answer was queued
  EXPECT_EQ(fallback.nCopies, 1);
  GlobalFree(fallback.hDevMode);
  GlobalFree(fallback.hDevNames);

  fm::gdi::PrinterSettings none;
  none.installed = false;
  // With no printer installed, both the default request and opening a device context by name have
  // to fail.
  fm::gdi::set_printer(none);
  EXPECT_FALSE(PrintDlgA(&fallback));
  EXPECT_EQ(CommDlgExtendedError(), PDERR_NODEFAULTPRN);
  EXPECT_EQ(CreateDCA("winspool", "PDF Printer", nullptr, nullptr), nullptr);
  // The printer setting outlives this test body, so it is put back for whatever runs next.
  fm::gdi::reset_printer();
}

}  // namespace
