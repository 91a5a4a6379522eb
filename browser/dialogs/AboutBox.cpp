/*
 * Shows a modal About box with a version line and a frame that holds a logo bitmap or, when none
 * could be loaded, a text. RegisterAboutBox has to supply the template before AboutDialog opens
 * it. AboutDialog keeps the context on its stack and passes its address to AboutProc, which loads
 * the logo at the start and hands the frame's paint requests to DrawFrame.
 */
#include "browser/dialogs/AboutBox.h"

#include "browser/dialogs/DialogFields.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/startup/ParameterFile.h"
#include "browser/state/Browser.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/Gdi.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Dialog.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"

namespace kestraex {

namespace {

struct AboutContext {
  Browser* b;
  HBITMAP logo = nullptr;
};

void DrawFrame(const DRAWITEMSTRUCT& dis, AboutContext& c) {
  RECT r = dis.rcItem;
  FillRect(dis.hDC, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  if (c.logo) {
    BITMAP bm{};
    GetObject(c.logo, sizeof bm, &bm);
    HDC memory = CreateCompatibleDC(dis.hDC);
    // A bitmap cannot be deleted while it is selected into a device context, so the old object
    // goes back in before the context is deleted.
    HGDIOBJ old = SelectObject(memory, c.logo);
    StretchBlt(dis.hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    return;
  }
  const std::string text = LoadText(*c.b, 392);
  RECT box{r.left + kAboutTextX, r.top + kAboutTextY, r.right, r.bottom};
  SetBkMode(dis.hDC, TRANSPARENT);
  DrawTextA(dis.hDC, text.c_str(), -1, &box, DT_EXPANDTABS);
}

INT_PTR AboutProc(HWND d, UINT msg, WPARAM w, LPARAM l) {
  // Null until WM_INITDIALOG has stored the pointer, and some messages arrive before that; hence
  // the tests of c below.
  auto* c = reinterpret_cast<AboutContext*>(GetWindowLongPtr(d, GWLP_USERDATA));
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongPtr(d, GWLP_USERDATA, l);
      c = reinterpret_cast<AboutContext*>(l);
      const std::string version = LoadText(*c->b, 114);
      // Cuts trailing blanks: "2.0  " has its last other character at index 2, so 3 characters
      // stay. A text of blanks alone gives an empty line.
      const auto end = version.find_last_not_of(' ');
      SetDlgItemText(d, kAboutVersion, version.substr(0, end == std::string::npos ? 0 : end + 1).c_str());
      c->logo = fm::gdi::load_bitmap_file(fm::map_path(ProgramFilePath(*c->b, "VERIXTQM.BMP")).string());
      return TRUE;
    }
    case WM_DRAWITEM:
      if (c && reinterpret_cast<const DRAWITEMSTRUCT*>(l)->CtlID == kAboutFrame)
        DrawFrame(*reinterpret_cast<const DRAWITEMSTRUCT*>(l), *c);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) {
        if (c && c->logo) DeleteObject(c->logo);
        // Cleared so that AboutDialog does not delete the same bitmap a second time.
        if (c) c->logo = nullptr;
        return EndDialog(d, LOWORD(w) == IDOK);
      }
      break;
  }
  return FALSE;
}

}  // namespace

int AboutDialog(Browser& b, HWND owner) {
  AboutContext c{&b};
  // The call returns when the box has closed, so the context on the stack outlives its use by
  // AboutProc.
  const INT_PTR r = DialogBoxParam(b.Win.Instance, kAboutBox, owner, AboutProc, reinterpret_cast<LPARAM>(&c));
  if (c.logo) DeleteObject(c.logo);
  // Cancel and a box that could not be opened both give 0.
  return r == 1 ? 1 : 0;
}

void RegisterAboutBox(HINSTANCE instance) {
  fm::win::DialogTemplate t{"About KESTRA", 300, 150, DS_MODALFRAME | DS_CENTER, "MS Sans Serif", 8, {}};
  t.items = {{"Static", "KESTRA Playback", -1, 8, 8, 200, 10, 0},
             {"Static", "", kAboutVersion, 8, 20, 200, 10, 0},
             {"Static", "Waveform browser for Kestra files", -1, 8, 32, 200, 10, 0},
             {"Button", "", kAboutFrame, 8, 46, 284, 76, BS_OWNERDRAW},
             {"Button", "OK", IDOK, 125, 128, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP}};
  fm::win::register_dialog_resource(instance, kAboutBox, t);
}

}  // namespace kestraex
