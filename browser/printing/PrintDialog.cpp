// PRINTBOX, the PRINTING box with its abort procedure, and the Print and Print Setup commands.
#include "browser/printing/PrintDialog.h"

#include "browser/dialogs/CommentDialog.h"
#include "browser/dialogs/DialogFields.h"
#include "browser/printing/ContinuousPrint.h"
#include "browser/printing/WindowPicture.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "platform/forms/CommonDialogs.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Dialog.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"

#include <cstdlib>

namespace kestraex {

namespace {

// The printout in progress: one at a time on the one thread.
PrintProgress* g_progress = nullptr;
// Shared by the box procedure, the abort procedure and PrintProgress. Cancel raises it and the
// next PrintProgress clears it, so the answer can still be read after a printout has stopped.
bool g_cancelled = false;

// Only raises the flag. The box is modeless, so it is not ended here: PrintProgress destroys it
// once the printing code has unwound.
INT_PTR PrintingProc(HWND d, UINT msg, WPARAM w, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND && LOWORD(w) == IDCANCEL) {
    g_cancelled = true;
    return TRUE;
  }
  return FALSE;
}

// Keeps the messages flowing while the printer works, so that Cancel can be pressed.
BOOL AbortProc(HDC, int) {
  MSG m{};
  // The null window filter takes the messages of every window of this thread, not just the box's.
  // The flag is tested before each message, so the loop stops right after Cancel is handled.
  while (!g_cancelled && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    // IsDialogMessage gives the box its keyboard handling, so Tab, Enter and Esc work there.
    // Messages that are not for the box are dispatched as usual.
    if (!g_progress || !IsDialogMessage(g_progress->Box(), &m)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  // FALSE tells GDI to abandon the print job.
  return !g_cancelled;
}

// Fit and stretch apply to the window pictures, the TBF, TBR and zoom fields to the continuous
// printout. Each choice greys the other's controls.
void EnableGroups(HWND d) {
  const bool continuous = IsDlgButtonChecked(d, kPrintContinuous) == BST_CHECKED;
  for (const int id : {kPrintBestFit, kPrintStretch}) EnableWindow(GetDlgItem(d, id), !continuous);
  for (const int id : {kPrintTbf, kPrintTbr, kPrintZoomLabel, kPrintZoom}) EnableWindow(GetDlgItem(d, id), continuous);
}

// The Browser comes in as the init parameter and is kept in the window's user data for the later
// WM_COMMAND messages. Settings change on OK alone, so Cancel leaves them as they were.
INT_PTR PrintProc(HWND d, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtr(d, GWLP_USERDATA, l);
    Browser& b = *reinterpret_cast<Browser*>(l);
    PrintSettings& p = b.Results.Print;
    const bool rectangle = b.Input.SelectionShown;
    const bool continuous = b.View.TimeMarkerOn;
    // The stored choice may no longer be possible: 3 without a time marker falls back to 0, 2
    // without a selection to 1. Only this local value changes, so the stored one stays until OK.
    int what = p.PrintWhat;
    if (what == 3 && !continuous) what = 0;
    if (what == 2 && !rectangle) what = 1;
    EnableWindow(GetDlgItem(d, kPrintRectangle), rectangle);
    EnableWindow(GetDlgItem(d, kPrintContinuous), continuous);
    // The choices 0 to 3 map onto four consecutive ids, 3102 to 3105. For example, 2 checks 3104.
    // The loop under OK reads them back the same way, so the ids must stay in this order.
    CheckRadioButton(d, kPrintEntire, kPrintContinuous, kPrintEntire + what);
    CheckRadioButton(d, kPrintBestFit, kPrintStretch, kPrintBestFit + (p.PrintFit ? 1 : 0));
    CheckDlgButton(d, kPrintTbf, p.TbfOnLeft ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(d, kPrintTbr, p.TbrOnRight ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(d, kPrintZoom, std::to_string(p.TimeZoom).c_str());
    // Two characters hold a typed zoom to 99 at most.
    SendDlgItemMessage(d, kPrintZoom, EM_LIMITTEXT, 2, 0);
    EnableGroups(d);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  Browser& b = *reinterpret_cast<Browser*>(GetWindowLongPtr(d, GWLP_USERDATA));
  const int id = LOWORD(w);
  if (id >= kPrintEntire && id <= kPrintContinuous) {
    CheckRadioButton(d, kPrintEntire, kPrintContinuous, id);
    EnableGroups(d);
    return TRUE;
  }
  if (id == kPrintBestFit || id == kPrintStretch) {
    CheckRadioButton(d, kPrintBestFit, kPrintStretch, id);
    return TRUE;
  }
  if (id == IDCANCEL) return EndDialog(d, 0);
  if (id != IDOK) return FALSE;
  // The zoom is checked before anything is stored, so a refused value leaves the settings
  // untouched and the box open. An end pointer still at the start means no digits were found, as
  // with "x".
  const std::string zoomText = Trimmed(ItemText(d, kPrintZoom));
  char* end = nullptr;
  const long zoom = std::strtol(zoomText.c_str(), &end, 10);
  if (zoomText.empty() || end == zoomText.c_str() || zoom < 1) {
    ShowMessageId(b, d, 107);
    SetFocus(GetDlgItem(d, kPrintZoom));
    return TRUE;
  }
  PrintSettings& p = b.Results.Print;
  for (int k = 0; k < 4; ++k)
    if (IsDlgButtonChecked(d, kPrintEntire + k) == BST_CHECKED) p.PrintWhat = k;
  p.PrintFit = IsDlgButtonChecked(d, kPrintStretch) == BST_CHECKED ? 1 : 0;
  p.TbfOnLeft = IsDlgButtonChecked(d, kPrintTbf) == BST_CHECKED;
  p.TbrOnRight = IsDlgButtonChecked(d, kPrintTbr) == BST_CHECKED;
  p.TimeZoom = static_cast<int>(zoom);
  return EndDialog(d, 1);
}

// The data file's name without its folder.
std::string FileNamePart(const std::string& path) {
  // The colon counts as a separator too, so "C:x.ktq" gives "x.ktq", just as "C:\data\x.ktq" does.
  const auto at = path.find_last_of("\\:/");
  return at == std::string::npos ? path : path.substr(at + 1);
}

// 0 covers a cancelled printout as well as a finished one, so neither shows a message. Message 99
// is the one whose text takes the system code.
void Report(Browser& b, int result, DWORD code) {
  if (result == 0) return;
  if (result == 99)
    ShowMessageIdText(b, b.MainWindow, 99, std::to_string(code));
  else
    ShowMessageId(b, b.MainWindow, result);
}

}  // namespace

// Anything but 1 counts as Cancel, including the -1 DialogBoxParam returns when the box cannot be
// created.
int PrintDialog(Browser& b, HWND owner) {
  return DialogBoxParam(b.Win.Instance, kPrintBox, owner, PrintProc, reinterpret_cast<LPARAM>(&b)) == 1 ? 1 : 0;
}

// The flag and g_progress are set before any message can reach the abort procedure. The main
// window is disabled because that procedure dispatches messages, and a menu command could
// otherwise start a second printout inside this one.
PrintProgress::PrintProgress(Browser& b, HDC printer) : m_b(b), m_printer(printer) {
  g_cancelled = false;
  g_progress = this;
  EnableWindow(b.MainWindow, FALSE);
  m_box = CreateDialog(b.Win.Instance, kPrintingBox, b.MainWindow, PrintingProc);
  if (m_box) ShowWindow(m_box, SW_SHOW);
}

// The main window is enabled before the box goes. With its owner still disabled, Windows would
// hand the activation to some other window.
PrintProgress::~PrintProgress() {
  if (IsWindow(m_b.MainWindow)) EnableWindow(m_b.MainWindow, TRUE);
  if (m_box && IsWindow(m_box)) DestroyWindow(m_box);
  g_progress = nullptr;
}

// Must be called before StartDoc, so that the abort procedure is in place for the whole document.
bool PrintProgress::Install() { return SetAbortProc(m_printer, AbortProc) > 0; }

void PrintProgress::SetLine(int id, const std::string& text) {
  if (m_box) SetDlgItemText(m_box, id, text.c_str());
}

bool PrintProgress::Cancelled() const { return g_cancelled; }

void PrintCommand(Browser& b) {
  if (!b.File.FileOpen || !PrintDialog(b, b.MainWindow)) return;
  PrintSettings& p = b.Results.Print;
  DWORD code = 0;
  int result = 0;
  if (p.PrintWhat == 3) {
    // Leaving the comment box without OK ends the command before any printer is opened.
    if (!AskComment(b, b.MainWindow, p.HardCopyComment, 80, "Hard Copy Comment", "Hard Copy Comment =")) return;
    result = PrintContinuous(b, FileNamePart(b.File.DataFileName), code);
  } else {
    // Repaints at once what the closed dialog covered, because the picture is copied from the
    // window's own pixels.
    UpdateWindow(b.MainWindow);
    result = PrintWindowPicture(b, static_cast<PictureKind>(p.PrintWhat), p.PrintFit == 1, code);
  }
  Report(b, result, code);
}

// PD_PRINTSETUP shows the set-up box in place of the Print box. On Cancel or an error nothing is
// kept and the earlier set-up stands.
void PrintSetupCommand(Browser& b) {
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = b.MainWindow;
  pd.Flags = PD_PRINTSETUP;
  if (!PrintDlgA(&pd)) return;
  KeepPrinterSetup(b, pd, true);
}

// Puts both templates under the names that PrintDialog and PrintProgress open them by, so it has
// to run before either is used.
void RegisterPrintDialogs(HINSTANCE instance) {
  constexpr DWORD kRadio = BS_AUTORADIOBUTTON | WS_TABSTOP;
  fm::win::DialogTemplate print{"Print", 260, 150, DS_MODALFRAME | DS_CENTER, "MS Sans Serif", 8, {}};
  print.items = {{"Button", "Entire &Window", kPrintEntire, 8, 8, 200, 10, kRadio},
                 {"Button", "Window &Excluding Title and Menu Bars", kPrintExcluding, 8, 20, 200, 10, kRadio},
                 {"Button", "&Graphic Selection Rectangle", kPrintRectangle, 8, 32, 200, 10, kRadio},
                 {"Button", "&Continuous From Cursor to Time Marker (TM)...", kPrintContinuous, 8, 44, 240, 10, kRadio},
                 {"Button", "&Best Fit", kPrintBestFit, 20, 62, 80, 10, kRadio},
                 {"Button", "Stretch to &Page", kPrintStretch, 110, 62, 80, 10, kRadio},
                 {"Button", "TB&F on left", kPrintTbf, 20, 80, 80, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
                 {"Button", "TB&R on right", kPrintTbr, 110, 80, 80, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
                 {"Static", "Time zoom factor =", kPrintZoomLabel, 20, 98, 80, 10, 0},
                 {"Edit", "", kPrintZoom, 104, 96, 24, 12, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER},
                 {"Button", "OK", IDOK, 60, 126, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
                 {"Button", "Cancel", IDCANCEL, 140, 126, 50, 14, WS_TABSTOP}};
  fm::win::register_dialog_resource(instance, kPrintBox, print);

  fm::win::DialogTemplate printing{"Printing Window", 160, 80, DS_MODALFRAME | DS_CENTER, "MS Sans Serif", 8, {}};
  printing.items = {{"Static", "", kPrintingLine1, 8, 8, 144, 10, 0},
                    {"Static", "", kPrintingLine2, 8, 20, 144, 10, 0},
                    {"Static", "", kPrintingLine3, 8, 32, 144, 10, 0},
                    {"Button", "Cancel", IDCANCEL, 55, 56, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP}};
  fm::win::register_dialog_resource(instance, kPrintingBox, printing);
}

}  // namespace kestraex
