// The dialog manager: templates as data, modal dialogs with their own loop and modeless ones fed through
// IsDialogMessage, the item calls, and the behaviour of the controls a template makes (static, edit, push, check and
// radio buttons, list boxes, owner-drawn lists and buttons). Controls behave so only inside dialogs: a "Button" or
// "Edit" made with CreateWindow elsewhere keeps the plain default procedure.
//
// Dialog units: fixed base units of 6 x 13 pixels, so x pixels = x * 6 / 4 and y pixels = y * 13 / 8.
// A modal dialog in a run asks the responder (kind "Dialog", the caption and the template name as text, the
// template's button ids) unless a script was queued for it; the answer presses that button.
#pragma once

#include "platform/com/WinTypes.h"
#include "platform/win/Messages.h"
#include "platform/win/OwnerDraw.h"

#include <functional>
#include <string>
#include <vector>

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// Styles of the controls.
constexpr DWORD BS_CHECKBOX = 0x0002, BS_AUTOCHECKBOX = 0x0003, BS_RADIOBUTTON = 0x0004, BS_AUTORADIOBUTTON = 0x0009,
                BS_GROUPBOX = 0x0007, BS_TYPEMASK = 0x000F;
constexpr DWORD ES_LEFT = 0x0000, ES_MULTILINE = 0x0004, ES_PASSWORD = 0x0020, ES_AUTOHSCROLL = 0x0080,
                ES_WANTRETURN = 0x1000, ES_NUMBER = 0x2000;
constexpr DWORD LBS_NOTIFY = 0x0001, LBS_SORT = 0x0002, LBS_OWNERDRAWFIXED = 0x0010, LBS_HASSTRINGS = 0x0040,
                LBS_USETABSTOPS = 0x0080;
constexpr DWORD DS_MODALFRAME = 0x80, DS_CENTER = 0x0800, DS_SETFONT = 0x40;
constexpr DWORD DS_3DLOOK = 0x0004, DS_CONTROL = 0x0400;

// A dialog's window bytes: the result of a handled WM_NOTIFY first (a procedure that returns TRUE answers with it).
constexpr int DWLP_MSGRESULT = 0;
constexpr int DLGWINDOWEXTRA = 3 * static_cast<int>(sizeof(LONG_PTR));

// Messages.
constexpr UINT DM_GETDEFID = WM_USER + 0, DM_SETDEFID = WM_USER + 1;
constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr UINT EM_GETSEL = 0x00B0, EM_SETSEL = 0x00B1, EM_REPLACESEL = 0x00C2, EM_LIMITTEXT = 0x00C5,
               EM_SETPASSWORDCHAR = 0x00CC, EM_GETPASSWORDCHAR = 0x00D2, EM_GETLIMITTEXT = 0x00D5;
constexpr UINT BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1, BM_CLICK = 0x00F5;
constexpr UINT LB_ADDSTRING = 0x0180, LB_INSERTSTRING = 0x0181, LB_DELETESTRING = 0x0182, LB_RESETCONTENT = 0x0184,
               LB_SETCURSEL = 0x0186, LB_GETCURSEL = 0x0188, LB_GETTEXT = 0x0189, LB_GETTEXTLEN = 0x018A,
               LB_GETCOUNT = 0x018B, LB_GETTOPINDEX = 0x018E, LB_FINDSTRING = 0x018F, LB_SETTABSTOPS = 0x0192,
               LB_GETHORIZONTALEXTENT = 0x0193, LB_SETHORIZONTALEXTENT = 0x0194, LB_SETTOPINDEX = 0x0197,
               LB_GETITEMDATA = 0x0199, LB_SETITEMDATA = 0x019A, LB_SETITEMHEIGHT = 0x01A0,
               LB_GETITEMHEIGHT = 0x01A1;
constexpr LRESULT LB_ERR = -1;
constexpr UINT BST_UNCHECKED = 0, BST_CHECKED = 1;
constexpr WORD DC_HASDEFID = 0x534B;

// Notices (high word of WM_COMMAND's wParam).
constexpr UINT EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200, EN_CHANGE = 0x0300, EN_MAXTEXT = 0x0501;
constexpr UINT LBN_SELCHANGE = 1, LBN_DBLCLK = 2;

struct MEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  ULONG_PTR itemData;
};

LONG GetDialogBaseUnits();  // MAKELONG(6, 13)
BOOL MapDialogRect(HWND dialog, RECT* rect);

HWND CreateDialogParam(HINSTANCE instance, const char* name, HWND owner, DLGPROC proc, LPARAM param);
inline HWND CreateDialog(HINSTANCE instance, const char* name, HWND owner, DLGPROC proc) {
  return CreateDialogParam(instance, name, owner, proc, 0);
}
// -1 when the template is missing or the dialog cannot be made; else EndDialog's result.
INT_PTR DialogBoxParam(HINSTANCE instance, const char* name, HWND owner, DLGPROC proc, LPARAM param);
inline INT_PTR DialogBox(HINSTANCE instance, const char* name, HWND owner, DLGPROC proc) {
  return DialogBoxParam(instance, name, owner, proc, 0);
}
BOOL EndDialog(HWND dialog, INT_PTR result);  // a modeless dialog is only hidden
BOOL IsDialogMessage(HWND dialog, MSG* msg);  // Enter, Escape and Tab for the dialog; other messages dispatched
LRESULT DefDlgProc(HWND dialog, UINT msg, WPARAM w, LPARAM l);

BOOL SetDlgItemText(HWND dialog, int id, const char* text);
UINT GetDlgItemText(HWND dialog, int id, char* buffer, int capacity);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed);
// FALSE in *ok for empty text, a non-number or trailing characters.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL is_signed);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM w, LPARAM l);

namespace fm::win {

struct DialogItemTemplate {
  std::string cls;  // "Button", "Edit", "Static", "ListBox", "ScrollBar"
  std::string text;
  int id = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  DWORD style = 0;                  // WS_CHILD | WS_VISIBLE are added
};

struct DialogTemplate {
  std::string caption;
  int cx = 0, cy = 0;  // dialog units; centred on the screen (with WS_CHILD: in its owner's corner, unframed)
  DWORD style = 0;
  std::string font = "MS Sans Serif";
  int font_size = 8;
  std::vector<DialogItemTemplate> items;
};

void register_dialog_resource(HINSTANCE instance, const std::string& name, DialogTemplate dialog);
HWND create_dialog_indirect(const DialogTemplate& dialog, HWND owner, DLGPROC proc, LPARAM param);
INT_PTR dialog_box_indirect(const DialogTemplate& dialog, HWND owner, DLGPROC proc, LPARAM param);

// The text an edit shows (its password character in place of each character).
std::string edit_shown_text(HWND edit);

// A script for the next modal dialog whose template name or caption contains `expect`; it runs inside the dialog's
// loop once the dialog is up.
void dialog_script_next(std::string expect, std::function<void(HWND dialog)> script);
std::size_t dialog_scripts_pending();
void reset_dialogs();

}  // namespace fm::win

// What a script does to a dialog, as a user would: through input messages where a user would type or click.
namespace fm::dialog {

void set_text(HWND dialog, int id, const std::string& text);  // WM_SETTEXT, then EN_CHANGE to the dialog
void type(HWND dialog, int id, const std::string& text);      // focus, then the keys
void check(HWND dialog, int id);                              // a click on a check box or radio button
void select(HWND dialog, int id, int index);                  // a click on a list item
void double_click(HWND dialog, int id, int index);
void press(HWND dialog, int id);                              // a click on a button
void key(HWND dialog, UINT vk);                               // to the focus control

}  // namespace fm::dialog
