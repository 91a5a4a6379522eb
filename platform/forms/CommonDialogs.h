// The common dialogs: file open and save, and the colour dialog. None of them blocks: each asks the one dialog
// responder (platform/win/MessageBox.h) with kind "FileOpen", "FileSave" or "ChooseColor"; the answer's button
// is IDOK or IDCANCEL and its text the chosen name ("C:\data\t.txt", or a name relative to the dialog's folder)
// or colour ("#RRGGBB" or "r,g,b"). A failed dialog returns FALSE and leaves its code in CommDlgExtendedError.
#pragma once

#include "platform/com/WinTypes.h"

#include <string>
#include <utility>
#include <vector>

using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using LPCCHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// The filter is pairs of description and pattern, each ended by '\0', the list ended by an empty description.
// The file buffer holds the initial name on entry and the chosen full path on return (a multiple selection:
// the folder, then each name, each ended by '\0', then one more '\0').
struct OPENFILENAMEA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  const char* lpstrFilter;
  char* lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // 1-based; carried over to the next dialog by the caller
  char* lpstrFile;
  DWORD nMaxFile;
  char* lpstrFileTitle;
  DWORD nMaxFileTitle;
  const char* lpstrInitialDir;
  const char* lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  const char* lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  const char* lpTemplateName;
};
using OPENFILENAME = OPENFILENAMEA;

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_SHOWHELP = 0x00000010;
constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
constexpr DWORD OFN_EXPLORER = 0x00080000;

struct CHOOSECOLORA {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;
  COLORREF rgbResult;      // the initial colour with CC_RGBINIT; the chosen one on return
  COLORREF* lpCustColors;  // 16 custom colours, required
  DWORD Flags;
  LPARAM lCustData;
  LPCCHOOKPROC lpfnHook;  // with CC_ENABLEHOOK: called with WM_INITDIALOG (lParam: this struct) to place the box
  const char* lpTemplateName;
};
using CHOOSECOLOR = CHOOSECOLORA;

constexpr DWORD CC_RGBINIT = 0x00000001;
constexpr DWORD CC_FULLOPEN = 0x00000002;
constexpr DWORD CC_PREVENTFULLOPEN = 0x00000004;
constexpr DWORD CC_SHOWHELP = 0x00000008;
constexpr DWORD CC_ENABLEHOOK = 0x00000010;

// Extended error codes.
constexpr DWORD CDERR_DIALOGFAILURE = 0xFFFF;
constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD CDERR_MEMALLOCFAILURE = 0x0009;
constexpr DWORD CDERR_NOHOOK = 0x000B;
constexpr DWORD FNERR_SUBCLASSFAILURE = 0x3001;
constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// Modal: the owner is disabled and the thread's messages and timers run while the dialog is up (the answer's
// after_ms). OK checks the name against the flags and, where the flags say so, asks through message boxes
// (caption: the dialog's title); a refused name asks the responder again. OK without OFN_NOCHANGEDIR makes the
// chosen folder the current directory.
BOOL GetOpenFileNameA(OPENFILENAMEA* ofn);
BOOL GetSaveFileNameA(OPENFILENAMEA* ofn);
inline BOOL GetOpenFileName(OPENFILENAMEA* ofn) { return GetOpenFileNameA(ofn); }
inline BOOL GetSaveFileName(OPENFILENAMEA* ofn) { return GetSaveFileNameA(ofn); }
BOOL ChooseColorA(CHOOSECOLORA* cc);
inline BOOL ChooseColor(CHOOSECOLORA* cc) { return ChooseColorA(cc); }
// The code of this thread's last common dialog: 0 after OK or Cancel.
DWORD CommDlgExtendedError();

namespace fm::forms {

// What each common dialog was shown with and how it ended, for tests.
struct CommonDialogRecord {
  std::string kind;   // "FileOpen", "FileSave", "ChooseColor"
  std::string title;  // "Open", "Save As", "Color" unless the caller gave one
  std::vector<std::pair<std::string, std::string>> filters;  // description, pattern
  DWORD filter_index = 0;
  std::string initial_name;
  std::string initial_dir;
  std::string default_ext;
  DWORD flags = 0;
  COLORREF color = 0;  // colour dialog: initial colour, then the chosen one
  RECT placement{};    // colour dialog: where its hook left it (screen coordinates)
  BOOL result = FALSE;
  std::string chosen;  // file dialogs: the full path after OK
  DWORD error = 0;
};
std::vector<CommonDialogRecord> common_dialog_log();

// The next common dialog fails with this extended error before it is shown (0: no failure).
void fail_next_common_dialog(DWORD code);
void reset_common_dialogs_for_test();

}  // namespace fm::forms
