// Window pictures: the picture is made in a memory bitmap, taken as a 32-bit DIB and stretched onto the page
// band by band.
#include "browser/printing/WindowPicture.h"

#include "browser/printing/ContinuousPrint.h"
#include "browser/printing/PrintDialog.h"
#include "browser/state/Browser.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/LastError.h"
#include "platform/win/Menu.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace kestraex {

namespace {

// The bands above the client area of the entire window, drawn as the platform's metrics size them.
void DrawCaptionAndMenu(Browser& b, HDC dc, int width, int caption, int menu) {
  // The two bands lie one above the other: the caption from row 0, the menu bar from row
  // `caption`. Capture copies the client area in below them.
  RECT band{0, 0, width, caption};
  FillRect(dc, &band, GetSysColorBrush(COLOR_ACTIVECAPTION));
  // Text is drawn without a background box, so the band's colour shows between the letters. The
  // mode holds for the menu items too.
  SetBkMode(dc, TRANSPARENT);
  char title[256] = {};
  GetWindowText(b.MainWindow, title, sizeof title);
  SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
  TextOutA(dc, 4, 2, title, static_cast<int>(std::strlen(title)));
  RECT bar{0, caption, width, caption + menu};
  FillRect(dc, &bar, GetSysColorBrush(COLOR_MENU));
  SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
  int x = 6;
  // Without a menu the bar is still painted, but stays empty.
  const int items = b.Win.Menu ? GetMenuItemCount(b.Win.Menu) : 0;
  for (int i = 0; i < items; ++i) {
    char text[64] = {};
    GetMenuString(b.Win.Menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    std::string shown;
    // An ampersand marks the access key and is not part of the visible text: "&File" is drawn as
    // "File".
    for (const char* p = text; *p; ++p)
      if (*p != '&') shown += *p;
    TextOutA(dc, x, caption + 2, shown.c_str(), static_cast<int>(shown.size()));
    SIZE size{};
    GetTextExtentPoint32A(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
    // The next item starts 12 dots after the measured end of this one.
    x += size.cx + 12;
  }
}

// One 32-bit value per pixel, so the rows need no padding and the vector holds exactly width times
// height values.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> bits;  // 32-bit top-down rows
};

// 0, or 105 when the picture cannot be made.
int Capture(Browser& b, PictureKind kind, Picture& out) {
  RECT client{};
  GetClientRect(b.MainWindow, &client);
  RECT source = client;
  int top = 0;
  if (kind == PictureKind::Selection) source = b.Input.SelectionBox;
  const int caption = kind == PictureKind::EntireWindow ? GetSystemMetrics(SM_CYCAPTION) : 0;
  const int menu = kind == PictureKind::EntireWindow ? GetSystemMetrics(SM_CYMENU) : 0;
  top = caption + menu;
  // Only the entire window has bands: a client area 480 high under bands of 20 and 20 gives a
  // picture 520 high. An empty client area or selection has nothing to copy and ends here.
  const int w = source.right - source.left, h = source.bottom - source.top + top;
  if (w <= 0 || h <= 0) return 105;
  HDC window = GetDC(b.MainWindow);
  HDC memory = CreateCompatibleDC(window);
  HBITMAP bitmap = CreateCompatibleBitmap(window, w, h);
  if (!memory || !bitmap) {
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    ReleaseDC(b.MainWindow, window);
    return 105;
  }
  HGDIOBJ old = SelectObject(memory, bitmap);
  if (top) DrawCaptionAndMenu(b, memory, w, caption, menu);
  // Copies h - top rows, the source's own height, to just below the bands.
  BitBlt(memory, 0, top, w, h - top, window, source.left, source.top, SRCCOPY);
  // GetDIBits requires a bitmap that is not selected into a device context, so the old one goes
  // back first.
  SelectObject(memory, old);
  ReleaseDC(b.MainWindow, window);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  // A negative height asks for top-down rows. PrintWindowPicture describes the bits the same way,
  // and the two must agree or the picture prints upside down.
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  int got = 0;
  // Running out of memory is caught here so that the bitmap and the memory DC are still released,
  // and the caller gets 105.
  try {
    out.bits.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    got = GetDIBits(memory, bitmap, 0, static_cast<UINT>(h), out.bits.data(), &info, DIB_RGB_COLORS);
  } catch (const std::bad_alloc&) {
    got = 0;
  }
  DeleteObject(bitmap);
  DeleteDC(memory);
  if (got <= 0) return 105;
  out.width = w;
  out.height = h;
  return 0;
}

}  // namespace

// Compares pageW/w with pageH/h by cross-multiplying, in 64 bits so the products cannot overflow.
// A 1000 x 500 picture on a 2400 x 3150 page gives 1,200,000 against 3,150,000: the width binds
// and the height becomes 500 * 2400 / 1000 = 1200. An empty picture takes the whole page, which
// also avoids a division by zero.
RECT PicturePlacement(int w, int h, int pageW, int pageH, bool stretch) {
  if (stretch || w <= 0 || h <= 0) return RECT{0, 0, pageW, pageH};
  // The larger of the two scales that still fits both ways.
  if (static_cast<long long>(pageW) * h <= static_cast<long long>(pageH) * w)
    return RECT{0, 0, pageW, static_cast<LONG>(static_cast<long long>(h) * pageW / w)};
  return RECT{0, 0, static_cast<LONG>(static_cast<long long>(w) * pageH / h), pageH};
}

// The capture comes first, while the PRINTING box is not yet open and cannot cover the window.
int PrintWindowPicture(Browser& b, PictureKind kind, bool stretch, DWORD& code) {
  Picture picture;
  if (const int r = Capture(b, kind, picture)) return r;
  HDC dc = CreatePrinterDC(b);
  if (!dc) return 97;
  // Deletes the DC on every return path. It is declared before `progress`, so the box is closed
  // and the main window enabled before the DC goes.
  struct DcOwner {
    HDC dc;
    ~DcOwner() { DeleteDC(dc); }
  } owner{dc};
  const RECT place = PicturePlacement(picture.width, picture.height, GetDeviceCaps(dc, HORZRES),
                                      GetDeviceCaps(dc, VERTRES), stretch);
  PrintProgress progress(b, dc);
  progress.SetLine(kPrintingLine1, "Printing");
  if (!progress.Install()) return 100;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::string name;
  {
    const auto at = b.File.DataFileName.find_last_of("\\:/");
    name = at == std::string::npos ? b.File.DataFileName : b.File.DataFileName.substr(at + 1);
  }
  // Each copy is a document of its own. A stored count below 1 still prints one.
  for (int copy = 0; copy < std::max(b.Results.PrinterCopies, 1); ++copy) {
    DOCINFOA doc{static_cast<int>(sizeof(DOCINFOA)), name.c_str(), nullptr, nullptr, 0};
    // Cleared so that a code left by an earlier call is not reported as StartDoc's.
    SetLastError(0);
    if (StartDocA(dc, &doc) <= 0) {
      code = GetLastError();
      return 99;
    }
    // Bands until the printer hands back an empty one, which ends the page.
    for (int band = 1;; ++band) {
      RECT r{};
      progress.SetLine(kPrintingLine2, "Printing Band Number " + std::to_string(band));
      // Each NEXTBAND finishes the band before it and returns the next one's rectangle. A failure
      // after Cancel is the user's wish, not an error, so it returns 0 and shows no message.
      if (Escape(dc, NEXTBAND, 0, nullptr, &r) <= 0) {
        if (progress.Cancelled()) return 0;
        AbortDoc(dc);
        return 101;
      }
      if (IsRectEmpty(&r)) break;
      // The whole picture is drawn again for every band at the same place on the page, and the
      // part outside the current band is clipped away.
      if (StretchDIBits(dc, place.left, place.top, place.right - place.left, place.bottom - place.top, 0, 0,
                        picture.width, picture.height, picture.bits.data(), &info, DIB_RGB_COLORS, SRCCOPY) <= 0) {
        AbortDoc(dc);
        return 98;
      }
    }
    if (progress.Cancelled()) return 0;
    if (EndDoc(dc) <= 0) return 103;
  }
  return 0;
}

}  // namespace kestraex
