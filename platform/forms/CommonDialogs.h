// The common dialogs: file open and save, and the colour dialog. None of them blocks: each asks the one dialog
// responder (platform/win/MessageBox.h) with kind "FileOpen", "FileSave" or "ChooseColor"; the answer's button
// is IDOK or IDCANCEL and its text the chosen name ("C:\data\t.txt", or a name relative to the dialog's folder)
// or colour ("#RRGGBB" or "r,g,b"). A failed dialog returns FALSE and leaves its code in CommDlgExtendedError.
#pragma once

#include "platform/com/WinTypes.h"

#include <functional>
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
  std::string ok_text;        // file dialogs with a hook: the OK button's text when the dialog ended
  int hook_rejections = 0;    // names the hook refused at CDN_FILEOK
};
std::vector<CommonDialogRecord> common_dialog_log();

// The next common dialog fails with this extended error before it is shown (0: no failure).
void fail_next_common_dialog(DWORD code);
void reset_common_dialogs_for_test();

}  // namespace fm::forms

// ---- Hooks and templates of the file dialogs.
// With OFN_ENABLEHOOK the dialog makes a child dialog of its frame: the template lpTemplateName of hInstance with
// OFN_ENABLETEMPLATE (its controls are the caller's), else an empty one. The hook is that child's procedure: it gets
// WM_INITDIALOG (lParam: the OPENFILENAMEA), the WM_COMMAND of its controls and the notices below as WM_NOTIFY
// with an OFNOTIFY from the frame. A hook that sets DWLP_MSGRESULT to non-zero and returns TRUE at CDN_FILEOK keeps
// the dialog up for the next name. The hook asks the frame (GetParent of its dialog) with the CDM_ messages.

struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};

struct OFNOTIFYA {
  NMHDR hdr;
  OPENFILENAMEA* lpOFN;
  char* pszFile;
};
using OFNOTIFY = OFNOTIFYA;

constexpr UINT CDN_FIRST = 0U - 601U;
constexpr UINT CDN_INITDONE = CDN_FIRST - 0U;
constexpr UINT CDN_SELCHANGE = CDN_FIRST - 1U;
constexpr UINT CDN_FOLDERCHANGE = CDN_FIRST - 2U;
constexpr UINT CDN_HELP = CDN_FIRST - 4U;
constexpr UINT CDN_FILEOK = CDN_FIRST - 5U;

constexpr UINT CDM_FIRST = 0x0400 + 100;
constexpr UINT CDM_GETSPEC = CDM_FIRST + 0;        // wParam: buffer size, lParam: buffer; the name box's text
constexpr UINT CDM_GETFILEPATH = CDM_FIRST + 1;    // the name box's text as a full path
constexpr UINT CDM_GETFOLDERPATH = CDM_FIRST + 2;  // the folder the dialog shows
constexpr UINT CDM_SETCONTROLTEXT = CDM_FIRST + 4; // wParam: control id (IDOK, edt1 ...), lParam: the text
constexpr UINT CDM_HIDECONTROL = CDM_FIRST + 5;
constexpr UINT CDM_SETDEFEXT = CDM_FIRST + 6;

// Controls of the standard part, as CDM_SETCONTROLTEXT and CDM_HIDECONTROL name them.
constexpr int edt1 = 0x0480;   // the name box
constexpr int stc3 = 0x0442;   // the name box's label
constexpr int stc32 = 0x045F;  // where a template puts the standard part

constexpr DWORD CDERR_FINDRESFAILURE = 0x0006;

namespace fm::forms {

// A script for the next file dialog with a hook: it runs with the hook's dialog once that is up, before the
// responder is asked for the name. It may use the template's controls through fm::dialog (Dialog.h) and the
// standard part through the functions below. A dialog that is asked again (a refused name) runs the next one.
void file_dialog_script_next(std::function<void(HWND hook_dialog)> script);
std::size_t file_dialog_scripts_pending();

// What a user does in the standard part of the dialog of `hook_dialog`:
void file_dialog_type(HWND hook_dialog, const std::string& text);  // the name box's text, no notice
// A click on a file of the list: CDN_SELCHANGE (the name box still holds what was typed), then the name box
// shows the file's name.
void file_dialog_select(HWND hook_dialog, const std::string& name);
void file_dialog_change_folder(HWND hook_dialog, const std::string& folder);  // then CDN_FOLDERCHANGE
void file_dialog_help(HWND hook_dialog);                                      // the Help button: CDN_HELP
// The OK button with the name box's text; the responder is not asked.
void file_dialog_press_ok(HWND hook_dialog);

// The standard part of an open file dialog, for tests: the OK button's text, the name box, and the texts
// CDM_SETCONTROLTEXT gave other controls.
std::string file_dialog_control_text(HWND hook_dialog, int id);

}  // namespace fm::forms

// ---- The print dialog: print set-up and the default printer.
// PD_PRINTSETUP asks the responder (kind "PrintSetup", the printer's name as text, OK or Cancel); the answer's
// text carries the copies ("2" or "copies=2"). PD_RETURNDEFAULT takes the default printer without asking. The
// answer comes as a DEVMODEA (device name, copies) and a DEVNAMES block, both GlobalAlloc'ed (the caller frees
// them), and with PD_RETURNDC the printer DC. Without a printer it fails with PDERR_NODEFAULTPRN.
struct DEVMODEA {
  char dmDeviceName[32];
  DWORD dmFields;
  short dmCopies;
};
constexpr DWORD DM_COPIES = 0x00000100;

struct DEVNAMES {
  WORD wDriverOffset;
  WORD wDeviceOffset;
  WORD wOutputOffset;
  WORD wDefault;
};

struct PRINTDLGA {
  DWORD lStructSize;
  HWND hwndOwner;
  HANDLE hDevMode;
  HANDLE hDevNames;
  HDC hDC;
  DWORD Flags;
  WORD nFromPage;
  WORD nToPage;
  WORD nMinPage;
  WORD nMaxPage;
  WORD nCopies;
  HINSTANCE hInstance;
};
using PRINTDLG = PRINTDLGA;

constexpr DWORD PD_PRINTSETUP = 0x00000040;
constexpr DWORD PD_RETURNDC = 0x00000100;
constexpr DWORD PD_RETURNDEFAULT = 0x00000400;
constexpr DWORD PDERR_NODEVICES = 0x1007;
constexpr DWORD PDERR_NODEFAULTPRN = 0x1008;

BOOL PrintDlgA(PRINTDLGA* pd);
inline BOOL PrintDlg(PRINTDLGA* pd) { return PrintDlgA(pd); }
