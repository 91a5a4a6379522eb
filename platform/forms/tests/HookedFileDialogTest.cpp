// File dialogs with a hook and a template: the order of the hook's messages, a refused OK, the CDM_ requests and
// a script working the template's controls.
#include "platform/forms/CommonDialogs.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Dialog.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The hook is a plain function and cannot carry state of its own, so the trace and the number of
// names left to refuse are globals. The fixture resets both before each test.
std::vector<std::string> g_trace;
int g_reject_left = 0;

std::string joined_trace() {
  std::string s;
  for (const std::string& t : g_trace) s += (s.empty() ? "" : "; ") + t;
  return s;
}

// The hook gets a child window of the file dialog, so the CDM_ requests go to its parent. The
// buffer starts zeroed, so a request that writes nothing gives an empty string.
std::string spec_of(HWND hook_dialog) {
  char buffer[64] = {};
  SendMessage(GetParent(hook_dialog), CDM_GETSPEC, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

// Traces every message the dialog gives its hook; refuses g_reject_left names at CDN_FILEOK.
UINT_PTR tracing_hook(HWND h, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_INITDIALOG: {
      // At WM_INITDIALOG the last parameter is the caller's own structure, so its lCustData of 7
      // is traced as "init 7".
      const auto* ofn = reinterpret_cast<const OPENFILENAMEA*>(l);
      g_trace.push_back("init " + std::to_string(ofn->lCustData));
      SendMessage(GetParent(h), CDM_SETCONTROLTEXT, IDOK, reinterpret_cast<LPARAM>("Spreadsheet"));
      return TRUE;
    }
    case WM_COMMAND:
      g_trace.push_back("command " + std::to_string(LOWORD(w)) + "/" + std::to_string(HIWORD(w)));
      // Posted, not sent: the OK is handled after this hook has returned from the double click.
      if (LOWORD(w) == 3601 && HIWORD(w) == LBN_DBLCLK) PostMessage(GetParent(h), WM_COMMAND, IDOK, 0);
      return TRUE;
    case WM_NOTIFY: {
      const auto* n = reinterpret_cast<const OFNOTIFYA*>(l);
      const UINT code = n->hdr.code;
      if (code == CDN_INITDONE) g_trace.push_back("initdone");
      if (code == CDN_FOLDERCHANGE) g_trace.push_back("folder");
      // Reads the name field at the moment of the notification, which shows whether it still holds
      // the old text.
      if (code == CDN_SELCHANGE) g_trace.push_back("selchange " + spec_of(h));
      if (code == CDN_HELP) g_trace.push_back("help");
      if (code == CDN_FILEOK) {
        std::string line = std::string("fileok ") + n->lpOFN->lpstrFile;
        // Only the template has this button, so the tests without one trace the bare path.
        if (GetDlgItem(h, 2212)) line += " checked " + std::to_string(IsDlgButtonChecked(h, 2212));
        g_trace.push_back(line);
        if (g_reject_left > 0) {
          --g_reject_left;
          // A refusal takes both steps: the nonzero message result and the return of TRUE. With
          // FALSE the dialog would not look at the result.
          SetWindowLongPtr(h, DWLP_MSGRESULT, 1);
          return TRUE;
        }
      }
      return FALSE;
    }
    default: return FALSE;
  }
}

// The structure points into the buffer beside it, so a copy would still write to the first
// object's buffer. Use it in place.
struct Dialog {
  std::string buffer = std::string(260, '\0');
  OPENFILENAMEA ofn{};
  Dialog(DWORD flags, const char* template_name = nullptr) {
    ofn.lStructSize = sizeof ofn;
    // Pairs of label and pattern, each ended by a null; the literal's own final null ends the
    // list. The index below counts from 1, so 2 picks the input files.
    ofn.lpstrFilter = "All Files (*.*)\0*.*\0Input Files (*.ktq)\0*.ktq\0";
    ofn.nFilterIndex = 2;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = 260;
    ofn.lpstrInitialDir = "C:\\data";
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_HIDEREADONLY | flags;
    ofn.lpfnHook = tracing_hook;
    ofn.lCustData = 7;
    ofn.lpTemplateName = template_name;
  }
  // Stops at the first null, which leaves off the unused rest of the 260 characters.
  std::string path() const { return buffer.c_str(); }
};

class HookedFileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_trace.clear();
    g_reject_left = 0;
    std::filesystem::create_directories(fm::map_path("C:\\data"));
  }
};

fm::DialogAnswer ok(const char* name) { return fm::DialogAnswer{IDOK, name, 0}; }

// The answers are used in order: a.txt is refused at CDN_FILEOK, the dialog stays open and asks
// again, and b.txt is accepted. The log counts this as one dialog with one refusal.
TEST_F(HookedFileDialogTest, RefusedFirstNameGetsTheSecond) {
  g_reject_left = 1;
  fm::dialog_answer_next(ok("a.txt"));
  fm::dialog_answer_next(ok("b.txt"));
  Dialog d(0);
  ASSERT_TRUE(GetSaveFileNameA(&d.ofn));
  EXPECT_EQ(d.path(), "C:\\data\\b.txt");
  EXPECT_EQ(joined_trace(), "init 7; initdone; folder; fileok C:\\data\\a.txt; fileok C:\\data\\b.txt");
  const auto log = fm::forms::common_dialog_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].hook_rejections, 1);
  EXPECT_EQ(log[0].ok_text, "Spreadsheet");  // CDM_SETCONTROLTEXT at WM_INITDIALOG renamed OK
}

TEST_F(HookedFileDialogTest, CancelAfterARefusalReturnsFalseWithoutError) {
  g_reject_left = 1;
  fm::dialog_answer_next(ok("a.txt"));
  fm::dialog_answer_next(IDCANCEL);
  Dialog d(0);
  EXPECT_FALSE(GetOpenFileNameA(&d.ofn));
  // Zero tells a cancel from a failure, since both make the call return FALSE.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(joined_trace(), "init 7; initdone; folder; fileok C:\\data\\a.txt");
}

TEST_F(HookedFileDialogTest, TypedPatternIsTheSpecAtTheNextSelectionChange) {
  fm::forms::file_dialog_script_next([](HWND h) {
    fm::forms::file_dialog_type(h, "*.dat");
    // The notification goes out before the name field changes, so the hook still reads *.dat
    // there, and y.dat is in the field once the call is over.
    fm::forms::file_dialog_select(h, "y.dat");
    EXPECT_EQ(fm::forms::file_dialog_control_text(h, edt1), "y.dat");
    // The chosen name stays and joins the new folder, which gives C:\y.dat and a second "folder"
    // in the trace.
    fm::forms::file_dialog_change_folder(h, "C:\\");
    fm::forms::file_dialog_help(h);
    fm::forms::file_dialog_press_ok(h);
  });
  Dialog d(OFN_SHOWHELP);
  ASSERT_TRUE(GetOpenFileNameA(&d.ofn));  // OK was pressed: the responder is not asked
  EXPECT_EQ(d.path(), "C:\\y.dat");
  EXPECT_EQ(joined_trace(), "init 7; initdone; folder; selchange *.dat; folder; help; fileok C:\\y.dat");
  EXPECT_TRUE(fm::dialog_log().empty());
}

TEST_F(HookedFileDialogTest, TemplateControlsAnswerTheScript) {
  fm::win::DialogTemplate t;
  // The template becomes a child window inside the file dialog, and that child is what the hook is
  // called with.
  t.style = WS_CHILD | DS_CONTROL;
  t.cx = 200;
  t.cy = 60;
  t.items = {{"Button", "Visible channels only", 2209, 4, 4, 90, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
             {"Button", "&1) ASCII", 2210, 4, 16, 90, 10, BS_AUTORADIOBUTTON | WS_GROUP},
             {"Button", "&3) Binary", 2212, 4, 28, 90, 10, BS_AUTORADIOBUTTON},
             {"ListBox", "", 3601, 100, 4, 90, 50, LBS_NOTIFY}};
  fm::win::register_dialog_resource(nullptr, "SAVETEMPLATE", t);
  fm::forms::file_dialog_script_next([](HWND h) {
    fm::dialog::check(h, 2212);
    fm::forms::file_dialog_type(h, "out.txt");
    // The list starts empty, so the row is added before the double click on row 0.
    SendDlgItemMessage(h, 3601, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("14) raw"));
    fm::dialog::double_click(h, 3601, 0);  // the hook presses OK
  });
  Dialog d(OFN_ENABLETEMPLATE, "SAVETEMPLATE");
  ASSERT_TRUE(GetSaveFileNameA(&d.ofn));
  EXPECT_EQ(d.path(), "C:\\data\\out.txt");
  const std::string trace = joined_trace();
  // The 0 is BN_CLICKED and the 2 in the next check is LBN_DBLCLK. Each piece is looked for by
  // itself, so other messages between them do not matter.
  EXPECT_NE(trace.find("command 2212/0"), std::string::npos) << trace;
  EXPECT_NE(trace.find("command 3601/2"), std::string::npos) << trace;
  EXPECT_NE(trace.find("fileok C:\\data\\out.txt checked 1"), std::string::npos) << trace;
}

// The template is looked up before the hook or the responder is called, so both the trace and the
// log stay empty.
TEST_F(HookedFileDialogTest, MissingTemplateFailsBeforeAsking) {
  Dialog d(OFN_ENABLETEMPLATE, "NOSUCHTEMPLATE");
  EXPECT_FALSE(GetOpenFileNameA(&d.ofn));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_FINDRESFAILURE);
  EXPECT_TRUE(g_trace.empty());
  EXPECT_TRUE(fm::dialog_log().empty());
}

}  // namespace
