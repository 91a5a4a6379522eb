/*
 * Takes the browser from a bare main window to an open data file: font and glyphs, menus,
 * parameters, board probe, command line, then the file itself. The order matters: the font set-up
 * makes the memory DC and the character width that the glyph set-up uses, and the parameter fields
 * decide whether the board is probed. What is made here is kept in the browser's Start state.
 * InitPlayback returns 0 with a file open, 1 after destroying the main window, and -1 when no
 * auto-record name can be read.
 */
#include "browser/startup/InitPlayback.h"

#include "browser/app/PlaybackWindow.h"
#include "browser/files/OpenDataFile.h"
#include "browser/files/OpenFileDialog.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/startup/BoardProbe.h"
#include "browser/startup/CommandLine.h"
#include "browser/startup/ParameterFile.h"
#include "browser/state/Browser.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/Gdi.h"
#include "platform/services/MachineRoot.h"
#include "platform/services/Volumes.h"
#include "platform/win/Clock.h"
#include "platform/win/Cursor.h"
#include "platform/win/Window.h"

#include <cstring>
#include <vector>

namespace kestraex {

namespace {

constexpr const char* kGlyphCharacters = "+-.E0123456789";

struct FontChoice {
  LOGFONTA font{};
  bool chosen = false;
};

// Font enumeration callback: 1 asks for the next font, 0 stops at the first match. The mask keeps
// the raster and device bits, so a raster font that belongs to the device is passed over.
int ChooseScreenFont(const LOGFONTA* lf, const TEXTMETRICA* tm, DWORD type, LPARAM data) {
  if ((type & 3) != RASTER_FONTTYPE || (tm->tmMaxCharWidth != 8 && tm->tmMaxCharWidth != 9)) return 1;
  auto* choice = reinterpret_cast<FontChoice*>(data);
  choice->font = *lf;
  choice->chosen = true;
  return 0;
}

// The handle is cleared, so a second call does nothing.
void DestroyMainWindow(Browser& b) {
  if (b.MainWindow) DestroyWindow(b.MainWindow);
  b.MainWindow = nullptr;
}

bool HasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// The extension after the last '.' behind the last '\' is cut to 3 characters; the name and extension kept.
std::string CutExtension(std::string name, std::string& extension) {
  const std::size_t slash = name.find_last_of('\\');
  const std::size_t dot = name.find_last_of('.');
  extension.clear();
  // In "C:\a.b\run" the last dot belongs to the folder, so the name has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
  // "run.data" has its dot at 3 and four characters after it, so it is cut to 7 characters,
  // "run.dat".
  if (name.size() - dot - 1 > 3) name.resize(dot + 4);
  extension = name.substr(dot + 1);
  return name;
}

// The splash popup keeps only WM_PAINT for itself.
LRESULT SplashProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  auto* b = reinterpret_cast<Browser*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (msg == WM_PAINT && b) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    DrawSplash(*b, dc, client.right, client.bottom);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return CallWindowProc(b ? b->Start.SplashBaseProc : DefWindowProc, hwnd, msg, w, l);
}

// The lines of a text from `first` (0-based) on, or all of them.
std::string WithoutLines(const std::string& text, int from, int to) {
  // Lines `from` to `to`, counted from 0 and both included, are left out. Kept lines are joined
  // again with '\n', and the one after the last is taken off at the end.
  std::string out;
  int line = 0;
  std::size_t start = 0;
  // The "<=" lets a text that ends in '\n' count its empty last line.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (line < from || line > to) out += text.substr(start, end - start) + "\n";
    start = end + 1;
    ++line;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

}  // namespace

void SetUpScreenFont(Browser& b) {
  StartupState& s = b.Start;
  HDC window = GetDC(b.MainWindow);
  FontChoice choice;
  EnumFontsA(window, "Courier", ChooseScreenFont, reinterpret_cast<LPARAM>(&choice));
  // If no font matched, this description is all zeros and CreateFontIndirectA picks a default
  // font.
  s.ScreenLogFont = choice.font;
  s.ScreenFont = CreateFontIndirectA(&s.ScreenLogFont);
  s.MemoryDc = CreateCompatibleDC(window);
  SelectObject(s.MemoryDc, s.ScreenFont);
  // The metrics describe the font selected into the DC, so the selection has to come first.
  GetTextMetricsA(s.MemoryDc, &s.ScreenMetrics);
  ReleaseDC(b.MainWindow, window);
  s.CharWidth = s.ScreenMetrics.tmMaxCharWidth;
  s.TextHeight = s.ScreenMetrics.tmHeight;
  // For a font 8 wide and 13 high the three distances are 88, 114 and 61.
  s.LabelMargin = 11 * s.CharWidth;
  s.PaneLeft = 11 * s.CharWidth + 2 * s.TextHeight;
  s.ReadoutOffset = s.TextHeight + 6 * s.CharWidth;
}

void SetUpGlyphs(Browser& b) {
  StartupState& s = b.Start;
  const std::string label = LoadText(b, 228);
  HBITMAP scratch = CreateBitmap(16, 16, 1, 1, nullptr);
  if (!scratch) FatalMessageId(b, 66);
  // 14 is the length of kGlyphCharacters, and 4 cells are spare. A label of 10 characters at width
  // 8 gives 28 * 8 = 224 rows.
  const int rows = static_cast<int>(label.size() + 14 + 4) * s.CharWidth;
  s.GlyphBitmap = CreateBitmap(16, rows, 1, 1, nullptr);
  if (!s.GlyphBitmap) {
    DeleteObject(scratch);
    FatalMessageId(b, 66);
  }
  HDC cell = CreateCompatibleDC(s.MemoryDc);
  HGDIOBJ oldCell = SelectObject(cell, scratch);
  SelectObject(cell, s.ScreenFont);
  HGDIOBJ oldGlyphs = SelectObject(s.MemoryDc, s.GlyphBitmap);
  PatBlt(s.MemoryDc, 0, 0, 16, rows, WHITENESS);
  // Each character is drawn upright into the 16 x 16 cell and copied turned a quarter clockwise.
  const std::string characters = std::string(kGlyphCharacters) + label;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    PatBlt(cell, 0, 0, 16, 16, WHITENESS);
    TextOutA(cell, 0, 0, &characters[i], 1);
    // The cell's top row lands in column 15 and its left edge at the top of the glyph's rows.
    // Character i starts at row i * CharWidth, so at width 8 the digit "0", index 4, starts at row
    // 32.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < s.CharWidth && x < 16; ++x)
        if (GetPixel(cell, x, y) == RGB(0, 0, 0))
          SetPixel(s.MemoryDc, 15 - y, static_cast<int>(i) * s.CharWidth + x, RGB(0, 0, 0));
  }
  // A bitmap can be selected into only one DC at a time and cannot be deleted while selected, so
  // both are taken out here.
  SelectObject(s.MemoryDc, oldGlyphs);
  SelectObject(cell, oldCell);
  DeleteDC(cell);
  DeleteObject(scratch);
  LOGFONTA rotated = s.ScreenLogFont;
  // In tenths of a degree, counted counterclockwise: 270 degrees is a quarter turn clockwise, like
  // the glyphs above.
  rotated.lfEscapement = rotated.lfOrientation = 2700;
  s.RotatedFont = CreateFontIndirectA(&rotated);
}

// Composes the picture in a monochrome bitmap and copies it to the target in one step. The logo is
// optional: without the bitmap file the name is drawn as text, and the notice and version move up.
void DrawSplash(Browser& b, HDC target, int width, int height) {
  HDC dc = CreateCompatibleDC(target);
  HBITMAP picture = CreateBitmap(width, height, 1, 1, nullptr);
  HGDIOBJ oldPicture = SelectObject(dc, picture);
  PatBlt(dc, 0, 0, width, height, WHITENESS);
  RECT frame{0, 0, width, height};
  FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));

  const std::string bitmapPath = fm::map_path(ProgramFilePath(b, "VERIXTQM.BMP")).string();
  HBITMAP logo = fm::gdi::load_bitmap_file(bitmapPath);
  const int shift = logo ? 1 : 0;
  std::string notice = LoadText(b, 155);
  // The third to fifth lines of the notice are dropped when the logo is there.
  if (logo) notice = WithoutLines(notice, 2, 4);
  RECT noticeBox{285, 108 + 80 * shift, 617, 280 + 80 * shift};
  DrawTextA(dc, notice.c_str(), -1, &noticeBox, DT_CENTER);
  const std::string version = LoadText(b, 114);
  TextOutA(dc, 20, 204 + 32 * shift, version.c_str(), static_cast<int>(version.size()));
  if (!logo) {
    // The product's name as a logotype: a large initial, the rest smaller, a raised two-letter mark.
    SetTextAlign(dc, TA_BASELINE | TA_UPDATECP);
    // With TA_UPDATECP, TextOutA ignores its coordinates and goes on from the current position, so
    // each part starts where the one before ended.
    MoveToEx(dc, 108, 50, nullptr);
    const struct { int height; const char* text; } parts[] = {{36, "K"}, {27, "ESTRA"}, {21, "EX"}};
    for (const auto& part : parts) {
      HFONT font = CreateFontA(part.height, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
      HGDIOBJ old = SelectObject(dc, font);
      // Height 21 singles out the last part, which is raised by 12 pixels.
      if (part.height == 21) {
        POINT at;
        GetCurrentPositionEx(dc, &at);
        MoveToEx(dc, at.x, at.y - 12, nullptr);
      }
      TextOutA(dc, 0, 0, part.text, static_cast<int>(std::strlen(part.text)));
      SelectObject(dc, old);
      DeleteObject(font);
    }
    // The lines below give their own coordinates, which count again only after this reset.
    SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    int y = 86;
    for (int id : {149, 152, 153, 154}) {
      const std::string line = LoadText(b, id);
      TextOutA(dc, 130, y, line.c_str(), static_cast<int>(line.size()));
      y += 16;
    }
  }
  // Copying from monochrome to colour turns black pixels into the target's text colour and white
  // ones into its background colour.
  SetTextColor(target, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(target, GetSysColor(COLOR_WINDOW));
  BitBlt(target, 0, 0, width, height, dc, 0, 0, SRCCOPY);
  // Drawn after the copy, which would otherwise cover it, and straight to the target to keep its
  // colours. The negative origin cuts 14 columns and 16 rows off.
  if (logo) {
    HDC logoDc = CreateCompatibleDC(target);
    HGDIOBJ oldLogo = SelectObject(logoDc, logo);
    BITMAP info{};
    GetObjectA(logo, sizeof info, &info);
    BitBlt(target, -14, -16, info.bmWidth, info.bmHeight, logoDc, 0, 0, SRCCOPY);
    SelectObject(logoDc, oldLogo);
    DeleteDC(logoDc);
    DeleteObject(logo);
  }
  SelectObject(dc, oldPicture);
  DeleteObject(picture);
  DeleteDC(dc);
}

void ShowSplash(Browser& b) {
  HWND splash = CreateWindowEx(0, WC_STATIC, "", WS_POPUP | SS_WHITERECT, 0, 20, 640, 300, b.MainWindow, nullptr,
                               nullptr, nullptr);
  if (!splash) return;
  // Stored before SplashProc is installed, because the procedure finds the browser through it.
  SetWindowLongPtr(splash, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&b));
  b.Start.SplashBaseProc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtr(splash, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SplashProc)));
  ShowWindow(splash, SW_SHOW);
  // Paints at once: no messages are handled during the Sleep below.
  UpdateWindow(splash);
  if (b.Start.OnSplashShown) b.Start.OnSplashShown(splash);
  Sleep(1000);
  DestroyWindow(splash);
}

int InitPlayback(Browser& b, std::string_view commandLine) {
  fm::set_program_folder(b.ProgramFolder);
  AddAlwaysOnTopItem(b);
  b.Start.DefaultUnits = LoadText(b, 221).substr(0, 4);
  b.Start.ArrowCursor = LoadCursor(nullptr, IDC_ARROW);
  b.Start.SplitCursor = LoadCursor(nullptr, "splitver");
  b.Start.WaitCursor = LoadCursor(nullptr, IDC_WAIT);
  SetUpScreenFont(b);
  SetUpGlyphs(b);
  PrepareMenusAndKeys(b);
  if (!b.Start.DiskBuffer.allocate(65536)) FatalMessageId(b, 372);

  if (LoadParameterFile(b) != 0) {
    DestroyMainWindow(b);
    return 1;
  }
  TakeParameterFields(b);
  ParameterState& p = b.Params;
  if (p.BusType == 1 && p.BoardType != 8) {
    const std::optional<std::uint16_t> base = ProbeBoardBase(*b.Ports);
    if (!base) {
      ShowMessageId(b, b.MainWindow, 117);
      DestroyMainWindow(b);
      return 1;
    }
    p.BoardBaseAddress = *base;
  }

  const CommandLineOptions options = ParseCommandLine(commandLine);
  b.Start.DriverName = options.DriverName;
  b.Start.DeviceNumber = options.DeviceNumber;
  b.Start.AutoMode = options.AutoMode;
  std::string name = options.FileName;
  // "*" stands for the recorded name only in auto mode; otherwise it is a wildcard and leads to
  // the dialog.
  if (options.AutoMode && name == "*") {
    std::optional<std::string> recorded = ReadAutoRecordName(b);
    if (!recorded) return -1;
    name = *recorded;
  }
  b.Start.CommandLine = name;

  if (name.empty() || HasWildcard(name)) ShowSplash(b);
  std::string initial;
  if (HasWildcard(name)) {
    initial = name;
  } else if (!name.empty()) {
    std::string extension;
    b.File.DataFileName = CutExtension(name, extension);
    if (!extension.empty()) RememberExtension(b, 0, extension);
    // A file that fails to open is not the end: the dialog below asks for another.
    if (OpenDataFile(b) == 0) return 0;
  }

  const std::string title = LoadText(b, 231);
  for (;;) {
    std::string chosen;
    if (!AskFileToOpen(b, title, initial, chosen)) {
      DestroyMainWindow(b);
      return 1;
    }
    b.File.DataFileName = chosen;
    if (OpenDataFile(b) == 0) return 0;
    // The wildcard from the command line serves only the first dialog; after a failed open the
    // next one starts without it.
    initial.clear();
  }
}

}  // namespace kestraex
