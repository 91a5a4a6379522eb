// Fonts, text metrics and drawing, PNG output, and printing to PDF.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/gdi/FaultSeams.h"
#include "platform/gdi/Surface.h"
#include "platform/gdi/Surfaces.h"
#include "platform/gdi/Text.h"
#include "platform/gdi/tests/GdiFixture.h"

namespace {

// Reads in binary so that the bytes of a PDF arrive without newline translation. A file that
// cannot be opened gives an empty string rather than an error, which count_pdf_pages then reports
// as -1.
std::string file_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Counts page objects by searching the raw bytes, so it relies on the page dictionaries being
// stored uncompressed and spelled with exactly one space. Returns -1 when the file does not begin
// with a PDF header, which keeps "not a PDF" apart from "no pages".
int count_pdf_pages(const std::string& path) {
  std::string s = file_text(path);
  // With a start position of 0, rfind can only match at index 0, so this is a prefix test that
  // does not scan the file.
  if (s.rfind("%PDF-", 0) != 0) return -1;
  int n = 0;
  // "/Type /Page" is also the start of "/Type /Pages", the page tree node, so each hit is compared
  // again over 12 characters and tree nodes are left out. A two-page file with one tree node has
  // three hits and counts 2.
  for (std::size_t i = s.find("/Type /Page"); i != std::string::npos; i = s.find("/Type /Page", i + 1))
    if (s.compare(i, 12, "/Type /Pages") != 0) ++n;
  return n;
}

}  // namespace

using TextTest = GdiTest;

TEST_F(TextTest, CourierIsARasterFaceOfEightBySixteen) {
  HDC d = surface_dc(200, 40);
  HFONT f = keep(CreateFontA(0, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FIXED_PITCH | FF_MODERN,
                             "Courier"));
  SelectObject(d, f);
  TEXTMETRICA tm;
  ASSERT_TRUE(GetTextMetricsA(d, &tm));
  EXPECT_EQ(tm.tmHeight, 16);
  EXPECT_EQ(tm.tmMaxCharWidth, 8);
  EXPECT_EQ(tm.tmAveCharWidth, 8);
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, 16);
  EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);  // clear means fixed pitch
  SIZE sz;
  // Twelve characters in cells of 8 pixels give 96.
  GetTextExtentPoint32A(d, "Hello, world", 12, &sz);
  EXPECT_EQ(sz.cx, 96);
  EXPECT_EQ(sz.cy, 16);
  struct Found { int type = 0; int width = 0; int height = 0; } found;
  // The lambda captures nothing, as it must to convert to a plain callback pointer, so the result
  // travels through the LPARAM. Returning 0 ends the enumeration after the first match.
  EnumFontsA(d, "Courier", [](const LOGFONTA*, const TEXTMETRICA* m, DWORD type, LPARAM p) {
    auto* f = reinterpret_cast<Found*>(p);
    f->type = int(type);
    f->width = m->tmMaxCharWidth;
    f->height = m->tmHeight;
    return 0;
  }, reinterpret_cast<LPARAM>(&found));
  // The mask keeps the raster and device bits, so the face must be raster and must not be a device
  // font.
  EXPECT_EQ(found.type & 3, RASTER_FONTTYPE);
  EXPECT_EQ(found.width, 8);
  EXPECT_EQ(found.height, 16);
  // Opaque cells: every pixel of the 8 x 16 cells is text or background colour.
  SetTextColor(d, PALETTEINDEX(12));
  SetBkColor(d, PALETTEINDEX(15));
  SetBkMode(d, OPAQUE);
  TextOutA(d, 10, 5, "AB", 2);
  // The cells start at x 10, y 5 and end before x 26, y 21. Row 4 is the one just above them, and
  // the 18 pixels from 9 to 26 also cover one column on either side.
  EXPECT_EQ(row_text(d, 4, 9, 27), std::string(18, '0'));
  for (int y = 5; y < 21; ++y) {
    std::string row = row_text(d, y, 10, 26);
    EXPECT_EQ(row.find_first_not_of("CF"), std::string::npos) << row;
  }
  RECT ink = ink_box(d, 200, 40, 12);
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 26);
  EXPECT_GE(ink.top, 5);
  EXPECT_LE(ink.bottom, 21);
}

// The face is hidden as "COURIER" but looked up as "Courier", so matching must ignore case.
// "Courier New" staying visible shows that the whole name is compared, not a prefix.
TEST_F(TextTest, AHiddenFaceIsNotEnumerated) {
  HDC d = surface_dc(20, 20);
  auto count = [d](const char* face) {
    int n = 0;
    EnumFontsA(d, face, [](const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM p) {
      ++*reinterpret_cast<int*>(p);
      return 1;
    }, reinterpret_cast<LPARAM>(&n));
    return n;
  };
  // Taken before hiding, so the later total can be checked as exactly one less whatever fonts are
  // installed.
  const int all = count(nullptr);
  ASSERT_EQ(count("Courier"), 1);
  fm::gdi::hide_font_face_for_test("COURIER");
  EXPECT_EQ(count("Courier"), 0);
  EXPECT_EQ(count("Courier New"), 1);
  EXPECT_EQ(count(nullptr), all - 1);
  // A null name lifts the hiding, and the count after it shows that the face is back.
  fm::gdi::hide_font_face_for_test(nullptr);
  EXPECT_EQ(count("Courier"), 1);
}

TEST_F(TextTest, ProportionalFacesMeasureTheSameEveryTime) {
  struct Case { const char* face; int height; int weight; };
  const Case cases[] = {{"Arial", 14, FW_NORMAL}, {"Times New Roman", 16, FW_NORMAL}, {"Arial", -21, FW_BOLD},
                        {"Arial", 36, FW_BOLD}};
  HDC d = surface_dc(10, 10);
  for (const Case& c : cases) {
    HFONT f = CreateFontA(c.height, 0, 0, 0, c.weight, 0, 0, 0, ANSI_CHARSET, 0, 0, PROOF_QUALITY,
                          VARIABLE_PITCH | FF_ROMAN, c.face);
    HGDIOBJ old = SelectObject(d, f);
    TEXTMETRICA tm;
    GetTextMetricsA(d, &tm);
    // A positive height asks for the whole cell, a negative one for the character height without
    // internal leading. For -21 the cell may be taller than 21, but the height less the leading
    // must be 21.
    if (c.height > 0) EXPECT_EQ(tm.tmHeight, c.height) << c.face;
    else EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -c.height) << c.face;
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    // Despite its name, this bit is set for variable pitch fonts.
    EXPECT_NE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);
    SIZE a, b, i, w;
    GetTextExtentPoint32A(d, "Xy", 2, &a);
    GetTextExtentPoint32A(d, "Xy", 2, &b);
    GetTextExtentPoint32A(d, "iiii", 4, &i);
    GetTextExtentPoint32A(d, "WWWW", 4, &w);
    EXPECT_EQ(a.cx, b.cx);
    EXPECT_EQ(a.cy, tm.tmHeight);
    EXPECT_GT(a.cx, 0);
    EXPECT_LT(i.cx, w.cx) << c.face;
    // The old font goes back first because GDI does not delete a font that is still selected into
    // a device context.
    SelectObject(d, old);
    DeleteObject(f);
  }
}

TEST_F(TextTest, AlignmentBackgroundAndClipping) {
  HFONT f = keep(CreateFontA(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial"));
  HDC d = surface_dc(120, 60, 7);
  SelectObject(d, f);
  SetTextColor(d, PALETTEINDEX(0));
  SetBkMode(d, TRANSPARENT);
  SIZE sz;
  GetTextExtentPoint32A(d, "Test", 4, &sz);
  // Right and bottom alignment put the text box left of and above the point.
  SetTextAlign(d, TA_RIGHT | TA_BOTTOM);
  TextOutA(d, 100, 40, "Test", 4);
  RECT ink = ink_box(d, 120, 60, 0);
  EXPECT_LE(ink.right, 100);
  // One pixel of slack allows for a glyph that reaches slightly left of its measured box.
  EXPECT_GE(ink.left, 100 - sz.cx - 1);
  EXPECT_LE(ink.bottom, 40);
  EXPECT_GE(ink.top, 40 - sz.cy);
  EXPECT_EQ(index_at(d, 50, 50), 7);  // transparent: background untouched
  // Baseline alignment with update of the current position.
  HDC e = surface_dc(120, 40, 7);
  SelectObject(e, f);
  // With TA_UPDATECP the coordinates given to TextOut are ignored, so the 0, 0 below has no
  // effect. Drawing starts at the current position (5, 20) and moves x on by the text width; y
  // stays on the baseline.
  SetTextAlign(e, TA_BASELINE | TA_UPDATECP);
  MoveToEx(e, 5, 20, nullptr);
  TextOutA(e, 0, 0, "ab", 2);
  POINT cp;
  GetCurrentPositionEx(e, &cp);
  SIZE ab;
  GetTextExtentPoint32A(e, "ab", 2, &ab);
  EXPECT_EQ(cp.x, 5 + ab.cx);
  EXPECT_EQ(cp.y, 20);
  // ExtTextOut with an opaque, clipped rectangle: nothing outside it changes.
  HDC g = surface_dc(60, 30, 7);
  SelectObject(g, f);
  SetBkColor(g, PALETTEINDEX(14));
  // Right and bottom are exclusive, so (29, 24) is the last pixel filled and column 30 is the
  // first that must keep its background.
  RECT r{10, 5, 30, 25};
  // Six W's starting at x 12 run well past x 30, so without the clipping both row 10 and the right
  // edge of the ink would fail the checks below.
  ExtTextOutA(g, 12, 6, ETO_OPAQUE | ETO_CLIPPED, &r, "WWWWWW", 6, nullptr);
  EXPECT_EQ(index_at(g, 10, 5), 14);
  EXPECT_EQ(index_at(g, 29, 24), 14);
  EXPECT_EQ(row_text(g, 10, 30, 60), std::string(30, '7'));
  RECT in = ink_box(g, 60, 30, 0);
  EXPECT_LE(in.right, 30);
}

TEST_F(TextTest, DrawTextCentresAndMeasures) {
  HFONT f = keep(CreateFontA(0, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Courier"));
  HDC d = surface_dc(100, 50, 15);
  SelectObject(d, f);
  SetTextColor(d, PALETTEINDEX(0));
  RECT calc{0, 0, 0, 0};
  // The return value is the text height: two lines of 16. The width comes from the longer line,
  // "cdef", at 4 x 8 = 32.
  EXPECT_EQ(DrawTextA(d, "ab\ncdef", -1, &calc, DT_CALCRECT), 32);
  EXPECT_EQ(calc.right, 32);
  EXPECT_EQ(calc.bottom, 32);
  RECT tabs{0, 0, 0, 0};
  // "a" ends at 8, the tab moves on to 64, and "b" fills 64 to 72.
  DrawTextA(d, "a\tb", -1, &tabs, DT_CALCRECT | DT_EXPANDTABS | DT_SINGLELINE);
  EXPECT_EQ(tabs.right, 72);  // the tab goes to 8 average characters
  RECT r{0, 0, 100, 50};
  SetBkMode(d, OPAQUE);
  SetBkColor(d, PALETTEINDEX(11));
  // The ampersand is a prefix and takes no cell. Were it drawn, three cells would start at (100 -
  // 24) / 2 = 38 instead of (100 - 16) / 2 = 42.
  DrawTextA(d, "&Hi", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // Two cells, centred: x 42..58, y 17..33, drawn opaque.
  EXPECT_EQ(index_at(d, 41, 20), 15);
  // Only "not 15" is required, since a pixel inside an opaque cell may be text or background
  // colour.
  EXPECT_NE(index_at(d, 42, 17), 15);
  EXPECT_NE(index_at(d, 57, 32), 15);
  EXPECT_EQ(index_at(d, 58, 20), 15);
  EXPECT_EQ(index_at(d, 45, 16), 15);
  EXPECT_EQ(index_at(d, 45, 33), 15);
}

TEST_F(TextTest, EscapementTwoSeventyRunsDownwards) {
  // Escapement counts tenths of a degree anticlockwise, so 2700 turns the baseline to point
  // straight down.
  HFONT f = keep(CreateFontA(16, 0, 2700, 2700, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial"));
  HDC d = surface_dc(60, 120, 15);
  SelectObject(d, f);
  SetTextColor(d, PALETTEINDEX(0));
  SetBkMode(d, TRANSPARENT);
  SIZE sz;
  // The extent is measured along the text, not on the screen: cx is the length that runs down the
  // surface and cy the line height that extends to the left. The bounds below swap them for that
  // reason.
  GetTextExtentPoint32A(d, "Volts", 5, &sz);
  TextOutA(d, 40, 10, "Volts", 5);
  RECT ink = ink_box(d, 60, 120, 0);
  // Top-left reference: the text lies left of x and below y, taller than wide.
  EXPECT_LE(ink.right, 41);
  EXPECT_GE(ink.left, 40 - sz.cy);
  EXPECT_GE(ink.top, 10);
  EXPECT_LE(ink.bottom, 10 + sz.cx + 1);
  EXPECT_GT(ink.bottom - ink.top, ink.right - ink.left);
}

TEST_F(TextTest, TextIsRecordedWhileRecording) {
  HFONT f = keep(CreateFontA(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial"));
  HDC d = surface_dc(100, 30);
  SelectObject(d, f);
  fm::gdi::start_text_recording();
  SetTextColor(d, RGB(255, 0, 0));
  TextOutA(d, 3, 4, "Count", 5);
  fm::gdi::stop_text_recording();
  // Drawn after recording has stopped, so it must not add an entry. The earlier entry stays
  // readable.
  TextOutA(d, 3, 4, "ignored", 7);
  ASSERT_EQ(fm::gdi::recorded_text().size(), 1u);
  const auto& r = fm::gdi::recorded_text()[0];
  EXPECT_EQ(r.text, "Count");
  EXPECT_EQ(r.face, "Arial");
  EXPECT_EQ(r.x, 3);
  EXPECT_EQ(r.y, 4);
  EXPECT_EQ(r.height, 14);
  EXPECT_EQ(r.colour, RGB(255, 0, 0));
}

TEST_F(TextTest, PngOfAPictureWithTextLinesAndAnEllipse) {
  // Runs the same picture under two display colour settings, each writing its own file name. The
  // setting is made before the surface is created.
  for (int colours : {16, 0}) {
    fm::gdi::set_display_colours(colours);
    HDC d = surface_dc(160, 100, 15);
    HFONT f = CreateFontA(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    SelectObject(d, f);
    SetTextColor(d, RGB(0, 0, 0));
    SetBkMode(d, TRANSPARENT);
    TextOutA(d, 5, 5, "Channel 1", 9);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    SelectObject(d, pen);
    MoveToEx(d, 0, 60, nullptr);
    LineTo(d, 160, 60);
    HBRUSH br = CreateSolidBrush(RGB(0, 0, 255));
    SelectObject(d, br);
    // Without a pen the ellipse has no outline, and the fill alone decides the colour at its
    // centre, ((100 + 150) / 2, (20 + 90) / 2) = (125, 55).
    SelectObject(d, GetStockObject(NULL_PEN));
    Ellipse(d, 100, 20, 150, 90);
    auto path = (temp_dir() / ("picture-" + std::to_string(colours) + ".png")).string();
    HBITMAP bm = reinterpret_cast<HBITMAP>(GetCurrentObject(d, OBJ_BITMAP));
    // Stock objects take the place of the font, brush and pen so that these are no longer selected
    // when they are deleted. The bitmap stays selected while it is written.
    SelectObject(d, GetStockObject(SYSTEM_FONT));
    SelectObject(d, GetStockObject(WHITE_BRUSH));
    SelectObject(d, GetStockObject(BLACK_PEN));
    DeleteObject(f);
    DeleteObject(pen);
    DeleteObject(br);
    ASSERT_TRUE(fm::gdi::write_bitmap_png(bm, path));
    auto png = fm::gdi::read_png(path);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->width(), 160);
    EXPECT_EQ(png->height(), 100);
    EXPECT_EQ(png->rgb_at(2, 95), RGB(255, 255, 255));
    EXPECT_EQ(png->rgb_at(20, 60), RGB(255, 0, 0));
    EXPECT_EQ(png->rgb_at(20, 61), RGB(255, 255, 255));
    EXPECT_EQ(png->rgb_at(125, 55), RGB(0, 0, 255));
    // Adds one for each pixel in the text area with a red value below 100, so paler edge pixels do
    // not count.
    int dark = 0;
    for (int y = 5; y < 21; ++y)
      for (int x = 5; x < 80; ++x) dark += GetRValue(png->rgb_at(x, y)) < 100;
    EXPECT_GT(dark, 40);  // the text is there
  }
}

TEST_F(TextTest, TwoPagePrintIsATwoPagePdf) {
  fm::gdi::PrinterSettings ps;
  // The printable area of 800 x 1000 lies inside a sheet of 850 x 1100. HORZRES reports the first
  // and PHYSICALHEIGHT the second, so the two checks below tell them apart.
  ps.dpi = 100;
  ps.width = 800; ps.height = 1000; ps.physical_width = 850; ps.physical_height = 1100;
  ps.offset_x = ps.offset_y = 25;
  ps.output_dir = temp_dir().string();
  ps.device_fonts = {{"Line Printer", 10, 20}};
  fm::gdi::set_printer(ps);
  HDC p = CreateDCA("WINSPOOL", "PDF Printer", nullptr, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetDeviceCaps(p, HORZRES), 800);
  EXPECT_EQ(GetDeviceCaps(p, PHYSICALHEIGHT), 1100);
  EXPECT_EQ(GetDeviceCaps(p, NUMCOLORS), 2);
  int device_fonts = 0;
  EnumFontsA(p, nullptr, [](const LOGFONTA*, const TEXTMETRICA* tm, DWORD type, LPARAM n) {
    if (type & DEVICE_FONTTYPE) { ++*reinterpret_cast<int*>(n); EXPECT_EQ(tm->tmMaxCharWidth, 10); }
    return 1;
  }, reinterpret_cast<LPARAM>(&device_fonts));
  EXPECT_EQ(device_fonts, 1);
  EXPECT_EQ(SetAbortProc(p, [](HDC, int) -> BOOL { return TRUE; }), 1);
  DOCINFOA di{sizeof(DOCINFOA), "Chart", nullptr, nullptr, 0};
  ASSERT_GT(StartDocA(p, &di), 0);
  for (int page = 0; page < 2; ++page) {
    ASSERT_GT(StartPage(p), 0);
    MoveToEx(p, 0, 100, nullptr);
    LineTo(p, 800, 100);
    HFONT f = CreateFontA(0, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Line Printer");
    HGDIOBJ old = SelectObject(p, f);
    SetBkMode(p, TRANSPARENT);
    TextOutA(p, 10, 10, page == 0 ? "Page 1" : "Page 2", 6);
    SelectObject(p, old);
    DeleteObject(f);
    ASSERT_GT(EndPage(p), 0);
  }
  ASSERT_GT(EndDoc(p), 0);
  DeleteDC(p);
  // The log is compared as a whole, so an extra, missing or reordered call fails as well. It is
  // read after DeleteDC and so must outlive the device context.
  EXPECT_EQ(fm::gdi::printer_log(),
            (std::vector<std::string>{"SetAbortProc", "StartDoc Chart", "StartPage", "EndPage", "StartPage",
                                      "EndPage", "EndDoc"}));
  ASSERT_EQ(fm::gdi::printed_pages().size(), 2u);
  EXPECT_EQ(fm::gdi::printed_pages()[0]->get(400, 100), 0u);  // black line
  // Page pixels are 0 for black and 1 for white. The pen is one pixel wide, so the row under the
  // line must be blank.
  EXPECT_EQ(fm::gdi::printed_pages()[0]->get(400, 101), 1u);
  const std::string& file = fm::gdi::last_print_file();
  // No output name was given in the DOCINFO, so the file is named after the document title.
  EXPECT_EQ(std::filesystem::path(file).filename(), "Chart.pdf");
  EXPECT_EQ(count_pdf_pages(file), 2);
  // The text reaches the PDF as text in an embedded DejaVu face, and the page image keeps its pixels.
  EXPECT_NE(file_text(file).find("DejaVuSansMono"), std::string::npos);
  // Six characters of the 10 x 20 device font drawn at (10, 10) fill x 10 to 70 and y 10 to 30.
  // Looking at the second page shows that text drawn after the first EndPage also arrives.
  int ink = 0;
  for (int y = 10; y < 30; ++y)
    for (int x = 10; x < 70; ++x) ink += fm::gdi::printed_pages()[1]->get(x, y) == 0;
  EXPECT_GT(ink, 20);
  // No temporary file may be left beside the finished PDF.
  EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
}

TEST_F(TextTest, PrinterFailuresAreReported) {
  // after is the number of calls that succeed before the failure. With StartPage and 1, the first
  // page goes through and the second StartPage fails.
  struct Case { const char* call; int after; const char* log_tail; };
  const Case cases[] = {{"StartDoc", 0, "StartDoc Job failed"}, {"StartPage", 1, "StartPage failed"},
                        {"EndPage", 0, "EndPage failed"}};
  for (const Case& c : cases) {
    fm::gdi::reset_printer();
    fm::gdi::PrinterSettings ps;
    ps.width = 100; ps.height = 100; ps.physical_width = 100; ps.physical_height = 100;
    ps.output_dir = temp_dir().string();
    ps.fail_call = c.call;
    ps.fail_after = c.after;
    fm::gdi::set_printer(ps);
    HDC p = CreateDCA("WINSPOOL", "PDF Printer", nullptr, nullptr);
    DOCINFOA di{sizeof(DOCINFOA), "Job", nullptr, nullptr, 0};
    // 0 means no failure yet, 1 StartDoc, 2 StartPage and 3 EndPage. Any nonzero value also ends
    // the page loop.
    int failed_at = 0;
    if (StartDocA(p, &di) <= 0) failed_at = 1;
    for (int page = 0; page < 2 && !failed_at; ++page) {
      if (StartPage(p) <= 0) failed_at = 2;
      else if (EndPage(p) <= 0) failed_at = 3;
    }
    // Only a document that was started can be aborted, so a failed StartDoc is left out.
    if (failed_at > 1) AbortDoc(p);
    DeleteDC(p);
    ASSERT_NE(failed_at, 0) << c.call;
    const auto& log = fm::gdi::printer_log();
    // Searches the whole log, so the failure entry need not be the last one.
    auto it = std::find(log.begin(), log.end(), c.log_tail);
    EXPECT_NE(it, log.end()) << c.call;
    // A failed job must not report an output file, even when its first page was completed.
    EXPECT_TRUE(fm::gdi::last_print_file().empty());
  }
}

TEST_F(TextTest, WideTextDrawsLikeUtf8) {
  HFONT f = keep(CreateFontA(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial"));
  HDC a = surface_dc(80, 20, 15);
  HDC b = surface_dc(80, 20, 15);
  SelectObject(a, f);
  SelectObject(b, f);
  // The length counts bytes for the narrow call and UTF-16 units for the wide one. The micro sign
  // takes two bytes but one unit, hence 5 here and 4 below.
  TextOutA(a, 2, 2, "5 \xC2\xB5s", 5);
  const WCHAR wide[] = u"5 \u00B5s";
  TextOutW(b, 2, 2, wide, 4);
  SIZE sa, sb;
  GetTextExtentPoint32A(a, "5 \xC2\xB5s", 5, &sa);
  GetTextExtentPoint32W(b, wide, 4, &sb);
  EXPECT_EQ(sa.cx, sb.cx);
  for (int y = 0; y < 20; ++y) EXPECT_EQ(row_text(a, y, 0, 80), row_text(b, y, 0, 80)) << y;
}

TEST_F(TextTest, DrawTextBreaksWordsAndAlignsLines) {
  HFONT f = keep(CreateFontA(0, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Courier"));
  HDC d = surface_dc(100, 60, 15);
  SelectObject(d, f);
  struct Case { const char* text; UINT format; int width; int height; };
  const Case cases[] = {
      {"one two three", DT_WORDBREAK, 56, 32},       // "one two" (56) then "three"
      {"one two three", DT_SINGLELINE, 104, 16},     // no breaking on one line
      {"a\r\nbb\nccc", 0, 24, 48},                   // both line ends
      {"&&x&y", DT_SINGLELINE, 24, 16},              // "&x" + "y": prefixes taken out
      {"&&x&y", DT_SINGLELINE | DT_NOPREFIX, 40, 16},
  };
  for (const Case& c : cases) {
    // 64 pixels hold eight cells, so "one two" fits and " three" does not. DT_CALCRECT then
    // overwrites the right edge with the width used, which may be smaller, or larger as with the
    // 104 of the unbroken line.
    RECT r{0, 0, 64, 60};
    EXPECT_EQ(DrawTextA(d, c.text, -1, &r, c.format | DT_CALCRECT), c.height) << c.text;
    EXPECT_EQ(r.right, c.width) << c.text;
  }
  // Right alignment per line: the short line ends where the long one does.
  SetTextColor(d, PALETTEINDEX(0));
  SetBkMode(d, OPAQUE);
  SetBkColor(d, PALETTEINDEX(11));
  RECT r{0, 0, 100, 60};
  DrawTextA(d, "abc\nd", -1, &r, DT_RIGHT);
  EXPECT_EQ(index_at(d, 75, 5), 15);  // the first line's cells start at 76
  EXPECT_NE(index_at(d, 76, 5), 15);
  EXPECT_EQ(index_at(d, 91, 20), 15);  // the second line's one cell starts at 92
  EXPECT_NE(index_at(d, 92, 20), 15);
}

TEST_F(TextTest, HugeTextAndFontsStayBounded) {
  HDC d = surface_dc(64, 32, 15);
  SetTextColor(d, PALETTEINDEX(0));
  SetBkMode(d, TRANSPARENT);
  // A line far wider than any image cairo can make: only its visible end is rendered.
  std::string line(200000, 'W');
  line += "i";
  HFONT f = keep(CreateFontA(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial"));
  SelectObject(d, f);
  // Right alignment puts the end of the line at x 60, so the visible part is the last few
  // characters and the start lies far off to the left.
  SetTextAlign(d, TA_RIGHT | TA_TOP);
  ASSERT_TRUE(TextOutA(d, 60, 0, line.c_str(), int(line.size())));
  RECT ink = ink_box(d, 64, 32, 0);
  EXPECT_LE(ink.right, 61);
  EXPECT_EQ(ink.left, 0);  // the W's run off the left edge
  SIZE sz;
  ASSERT_TRUE(GetTextExtentPoint32A(d, line.c_str(), int(line.size()), &sz));
  EXPECT_GT(sz.cx, 1000000);
  // An absurd height is capped instead of asking for gigabytes.
  HFONT big = keep(CreateFontA(-100000000, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial"));
  SelectObject(d, big);
  SetTextAlign(d, TA_LEFT | TA_TOP);
  EXPECT_TRUE(TextOutA(d, 0, 0, "Xy", 2));
  TEXTMETRICA tm;
  GetTextMetricsA(d, &tm);
  // The negative height leaves out internal leading, so the cell may exceed a cap on the character
  // height; the factor of two leaves room for that.
  EXPECT_LE(tm.tmHeight, 2048 * 2);
  SelectObject(d, GetStockObject(SYSTEM_FONT));
}

TEST_F(TextTest, CharacterWidthsAndFitting) {
  HDC d = surface_dc(10, 10);
  HFONT f = keep(CreateFontA(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial"));
  SelectObject(d, f);
  INT w[3];
  // The range includes both ends, so 'i' to 'k' fills exactly the three entries of w.
  ASSERT_TRUE(GetCharWidth32A(d, 'i', 'k', w));  // i j k
  SIZE ijk;
  GetTextExtentPoint32A(d, "ijk", 3, &ijk);
  EXPECT_EQ(w[0] + w[1] + w[2], ijk.cx);
  INT fit = -1, dx[4];
  SIZE all;
  // The limit equals the width of "ijk", so an exact fit must count as fitting while "W" does not.
  // dx holds running widths and is expected to be filled for all four characters, beyond the fit,
  // with its last entry equal to the full extent.
  ASSERT_TRUE(GetTextExtentExPointA(d, "ijkW", 4, w[0] + w[1] + w[2], &fit, dx, &all));
  EXPECT_EQ(fit, 3);
  EXPECT_EQ(dx[2], ijk.cx);
  EXPECT_EQ(dx[3], all.cx);
}
