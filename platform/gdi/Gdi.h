// The platform's drawing calls: device contexts over our own pixel buffers, pens, brushes, fonts, bitmaps,
// palettes, regions and printing. Text is UTF-8 ("A" calls, also named without the suffix).
#pragma once

#include "platform/com/WinTypes.h"

// ---- colours --------------------------------------------------------------------------------------------
using OLE_COLOR = DWORD;

// Red sits in the low byte, so RGB(0x12, 0x34, 0x56) is 0x00563412. The top byte stays 0, which
// tells a plain colour from the palette forms below. Arguments narrow to BYTE, so 256 becomes 0.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) { return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16); }
// The getters ignore the top byte, so they also work on a PALETTERGB value. On PALETTEINDEX(5)
// they would return pieces of the index (5, 0, 0), not a colour.
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE((c >> 16) & 0xFF); }
constexpr COLORREF PALETTEINDEX(WORD i) { return 0x01000000u | i; }
constexpr COLORREF PALETTERGB(BYTE r, BYTE g, BYTE b) { return 0x02000000u | RGB(r, g, b); }
// The three builders above put 0, 1 or 2 in the top byte, so none of them can produce this value.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

// System colour indices (GetSysColor; OLE_COLOR 0x80000000 | index).
enum : int {
  COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2, COLOR_INACTIVECAPTION = 3, COLOR_MENU = 4,
  COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6, COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8, COLOR_CAPTIONTEXT = 9,
  COLOR_ACTIVEBORDER = 10, COLOR_INACTIVEBORDER = 11, COLOR_APPWORKSPACE = 12, COLOR_HIGHLIGHT = 13,
  COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18,
  COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20, COLOR_3DDKSHADOW = 21, COLOR_3DLIGHT = 22,
  COLOR_INFOTEXT = 23, COLOR_INFOBK = 24,
  // These aliases share the numbers above, so a switch cannot have a case for both names of a
  // pair.
  COLOR_3DFACE = COLOR_BTNFACE, COLOR_3DSHADOW = COLOR_BTNSHADOW, COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT,
};
// Takes the bare index, 15 for the button face, not the OLE_COLOR form 0x8000000F.
DWORD GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);
// OLE_COLOR to COLORREF: system colours (0x80000000 | index) are looked up, palette-relative values pass.
HRESULT OleTranslateColor(OLE_COLOR color, HPALETTE palette, COLORREF* out);

// ---- structures -----------------------------------------------------------------------------------------
struct PALETTEENTRY { BYTE peRed; BYTE peGreen; BYTE peBlue; BYTE peFlags; };
// palPalEntry is the first of palNumEntries entries, so the caller allocates the rest behind the
// struct: 256 entries need 8 + 255 * 4 = 1028 bytes.
struct LOGPALETTE { WORD palVersion; WORD palNumEntries; PALETTEENTRY palPalEntry[1]; };
constexpr BYTE PC_RESERVED = 0x01, PC_EXPLICIT = 0x02, PC_NOCOLLAPSE = 0x04;

// Blue comes first here but red comes first in PALETTEENTRY, so tables must be converted member by
// member. Pure red is {0, 0, 255, 0} here and {255, 0, 0, 0} there.
struct RGBQUAD { BYTE rgbBlue; BYTE rgbGreen; BYTE rgbRed; BYTE rgbReserved; };
// A positive biHeight means the bottom row is stored first, a negative one the top row. DIB rows
// are padded to 4 bytes: 10 pixels at 24 bits take (240 + 31) / 32 * 4 = 32 bytes, not 30. A
// biClrUsed of 0 at 8 bits or less means the full table, 256 entries for 8 bits.
struct BITMAPINFOHEADER {
  DWORD biSize; LONG biWidth; LONG biHeight; WORD biPlanes; WORD biBitCount; DWORD biCompression;
  DWORD biSizeImage; LONG biXPelsPerMeter; LONG biYPelsPerMeter; DWORD biClrUsed; DWORD biClrImportant;
};
// bmiColors marks where a colour table of variable length starts. A full 8-bit table needs 40 +
// 256 * 4 = 1064 bytes, so a plain BITMAPINFO on the stack is too small for it.
struct BITMAPINFO { BITMAPINFOHEADER bmiHeader; RGBQUAD bmiColors[1]; };
#pragma pack(push, 2)
// The 2-byte packing gives the 14-byte layout of a .bmp file, with bfSize at offset 2. With
// default alignment bfSize would move to offset 4 and the struct would grow to 16 bytes.
struct BITMAPFILEHEADER { WORD bfType; DWORD bfSize; WORD bfReserved1; WORD bfReserved2; DWORD bfOffBits; };
#pragma pack(pop)
constexpr DWORD BI_RGB = 0;
// With DIB_PAL_COLORS the colour table holds 16-bit indices into the palette selected in the DC
// instead of RGBQUADs, so the same bytes mean nothing without that DC.
constexpr UINT DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1;

struct BITMAP {
  LONG bmType; LONG bmWidth; LONG bmHeight; LONG bmWidthBytes; WORD bmPlanes; WORD bmBitsPixel; void* bmBits;
};
// The BITMAP must stay first: GetObject with sizeof(BITMAP) reads just this prefix, and with
// sizeof(DIBSECTION) the whole.
struct DIBSECTION { BITMAP dsBm; BITMAPINFOHEADER dsBmih; DWORD dsBitfields[3]; HANDLE dshSection; DWORD dsOffset; };

// The width is a POINT, but just its x counts; y is ignored.
struct LOGPEN { UINT lopnStyle; POINT lopnWidth; COLORREF lopnColor; };
// lbStyle decides what lbHatch means: an HS_ value for BS_HATCHED, a bitmap handle for BS_PATTERN.
// It is pointer-sized so that the handle fits.
struct LOGBRUSH { UINT lbStyle; COLORREF lbColor; std::uintptr_t lbHatch; };

constexpr int LF_FACESIZE = 32;
// A negative lfHeight asks for a character height, a positive one for a cell height that includes
// internal leading. For 10 points at 96 dpi pass -(10 * 96 / 72), about -13. Escapement and
// orientation are in tenths of a degree, so 900 is a quarter turn. lfFaceName has room for 31
// bytes and the terminator, which is fewer characters when the UTF-8 name is not ASCII.
struct LOGFONTA {
  LONG lfHeight; LONG lfWidth; LONG lfEscapement; LONG lfOrientation; LONG lfWeight; BYTE lfItalic;
  BYTE lfUnderline; BYTE lfStrikeOut; BYTE lfCharSet; BYTE lfOutPrecision; BYTE lfClipPrecision; BYTE lfQuality;
  BYTE lfPitchAndFamily; CHAR lfFaceName[LF_FACESIZE];
};
using LOGFONT = LOGFONTA;
// tmHeight is tmAscent + tmDescent and already contains the internal leading. The external leading
// lies outside it, so lines of text step by tmHeight + tmExternalLeading.
struct TEXTMETRICA {
  LONG tmHeight; LONG tmAscent; LONG tmDescent; LONG tmInternalLeading; LONG tmExternalLeading;
  LONG tmAveCharWidth; LONG tmMaxCharWidth; LONG tmWeight; LONG tmOverhang; LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY; BYTE tmFirstChar; BYTE tmLastChar; BYTE tmDefaultChar; BYTE tmBreakChar;
  BYTE tmItalic; BYTE tmUnderlined; BYTE tmStruckOut; BYTE tmPitchAndFamily; BYTE tmCharSet;
};
using TEXTMETRIC = TEXTMETRICA;

struct DOCINFOA { int cbSize; const char* lpszDocName; const char* lpszOutput; const char* lpszDatatype; DWORD fwType; };
using DOCINFO = DOCINFOA;

// ---- constants ------------------------------------------------------------------------------------------
enum : int { // stock objects
  WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4, NULL_BRUSH = 5,
  HOLLOW_BRUSH = NULL_BRUSH, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8, OEM_FIXED_FONT = 10,
  ANSI_FIXED_FONT = 11, ANSI_VAR_FONT = 12, SYSTEM_FONT = 13, DEVICE_DEFAULT_FONT = 14, DEFAULT_PALETTE = 15,
  SYSTEM_FIXED_FONT = 16, DEFAULT_GUI_FONT = 17,
};
// GetObjectType tells a memory DC (10) from other DCs (3), so a test for "is a DC" has to accept
// both.
enum : int { OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_DC = 3, OBJ_PAL = 5, OBJ_FONT = 6, OBJ_BITMAP = 7, OBJ_REGION = 8,
             OBJ_MEMDC = 10 };
enum : int { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5,
             PS_INSIDEFRAME = 6 };
enum : UINT { BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = 1, BS_HATCHED = 2, BS_PATTERN = 3 };
enum : int { HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3, HS_CROSS = 4,
             HS_DIAGCROSS = 5 };
enum : int { // SetROP2 mix modes
  // The order matters: each value minus 1 is a truth table whose bit number is pen * 2 +
  // destination. R2_XORPEN is 7, so its table is 6 (binary 0110), set where exactly one of the two
  // is set; R2_COPYPEN is 13, giving 12 (1100), the pen alone.
  R2_BLACK = 1, R2_NOTMERGEPEN, R2_MASKNOTPEN, R2_NOTCOPYPEN, R2_MASKPENNOT, R2_NOT, R2_XORPEN, R2_NOTMASKPEN,
  R2_MASKPEN, R2_NOTXORPEN, R2_NOP, R2_MERGENOTPEN, R2_COPYPEN, R2_MERGEPENNOT, R2_MERGEPEN, R2_WHITE,
};
// Ternary raster operations: the index byte in bits 16-23 is what drawing evaluates.
constexpr DWORD SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, SRCINVERT = 0x00660046,
                SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008, NOTSRCERASE = 0x001100A6,
                MERGECOPY = 0x00C000CA, MERGEPAINT = 0x00BB0226, PATCOPY = 0x00F00021, PATPAINT = 0x00FB0A09,
                PATINVERT = 0x005A0049, DSTINVERT = 0x00550009, BLACKNESS = 0x00000042,
                WHITENESS = 0x00FF0062;
// The index is a truth table that can be worked out with pattern 0xF0, source 0xCC and destination
// 0xAA: pattern XOR destination is 0x5A, the index of PATINVERT. The low word stays 0, so
// MAKEROP3(0xCC) is 0x00CC0000 and not equal to SRCCOPY; compare index bytes, not whole codes.
constexpr DWORD MAKEROP3(BYTE index) { return DWORD(index) << 16; }
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : int { MM_TEXT = 1, MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_LOENGLISH = 4, MM_HIENGLISH = 5, MM_TWIPS = 6,
             MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8 };
// The two modes differ where an outline crosses itself: the centre of a five-pointed star drawn in
// one stroke stays empty with ALTERNATE and is filled with WINDING.
enum : int { ALTERNATE = 1, WINDING = 2 };
enum : int { BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4 };
// These are not independent bits: TA_CENTER (6) contains TA_RIGHT (2), and TA_BASELINE (24)
// contains TA_BOTTOM (8). Mask and compare, as in (align & TA_CENTER) == TA_CENTER; testing align
// & TA_RIGHT alone also matches centred text.
enum : UINT { TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_TOP = 0,
              TA_BOTTOM = 8, TA_BASELINE = 24 };
constexpr UINT GDI_ERROR = 0xFFFFFFFFu;
enum : UINT { ETO_OPAQUE = 0x2, ETO_CLIPPED = 0x4 };
enum : UINT {
  // DT_TOP and DT_LEFT are 0, so they can be recognised just by the absence of the other alignment
  // bits. DT_VCENTER and DT_BOTTOM take effect together with DT_SINGLELINE. With DT_TABSTOP, bits
  // 8-15 carry the tab width and collide with the flags from DT_NOCLIP up: a width of 4 is 0x400,
  // the same bit as DT_CALCRECT.
  DT_TOP = 0, DT_LEFT = 0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
  DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40, DT_TABSTOP = 0x80, DT_NOCLIP = 0x100,
  DT_EXTERNALLEADING = 0x200, DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800,
};
enum : int { FW_DONTCARE = 0, FW_THIN = 100, FW_LIGHT = 300, FW_NORMAL = 400, FW_MEDIUM = 500,
             FW_SEMIBOLD = 600, FW_BOLD = 700, FW_HEAVY = 900 };
// The pitch is in the low two bits and the family is a number in the high four, so FIXED_PITCH |
// FF_MODERN is 0x31. Compare families after masking with 0xF0: FF_MODERN has the bits of both
// FF_ROMAN and FF_SWISS.
enum : BYTE { DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2, FF_DONTCARE = 0x00, FF_ROMAN = 0x10,
              FF_SWISS = 0x20, FF_MODERN = 0x30, FF_SCRIPT = 0x40, FF_DECORATIVE = 0x50 };
enum : BYTE { ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, OEM_CHARSET = 255 };
enum : BYTE { DEFAULT_QUALITY = 0, DRAFT_QUALITY = 1, PROOF_QUALITY = 2, NONANTIALIASED_QUALITY = 3,
              ANTIALIASED_QUALITY = 4 };
// tmPitchAndFamily: the bit is set for a VARIABLE pitch font (the platform's naming).
enum : BYTE { TMPF_FIXED_PITCH = 0x01, TMPF_VECTOR = 0x02, TMPF_TRUETYPE = 0x04, TMPF_DEVICE = 0x08 };
enum : int { RASTER_FONTTYPE = 1, DEVICE_FONTTYPE = 2, TRUETYPE_FONTTYPE = 4 };
enum : int { // GetDeviceCaps
  DRIVERVERSION = 0, TECHNOLOGY = 2, HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10, BITSPIXEL = 12,
  PLANES = 14, NUMBRUSHES = 16, NUMPENS = 18, NUMFONTS = 22, NUMCOLORS = 24, ASPECTX = 40, ASPECTY = 42,
  ASPECTXY = 44, LOGPIXELSX = 88, LOGPIXELSY = 90, SIZEPALETTE = 104, NUMRESERVED = 106, COLORRES = 108,
  RASTERCAPS = 38, PHYSICALWIDTH = 110, PHYSICALHEIGHT = 111, PHYSICALOFFSETX = 112, PHYSICALOFFSETY = 113,
  SCALINGFACTORX = 114, SCALINGFACTORY = 115,
};
enum : int { DT_PLOTTER = 0, DT_RASDISPLAY = 1, DT_RASPRINTER = 2 };
enum : int { RC_BITBLT = 0x1, RC_BANDING = 0x2, RC_SCALING = 0x4, RC_BITMAP64 = 0x8, RC_DI_BITMAP = 0x80,
             RC_PALETTE = 0x100, RC_DIBTODEV = 0x200, RC_STRETCHBLT = 0x800, RC_STRETCHDIB = 0x2000 };
// An empty result is NULLREGION (1), not 0, so a nonzero return from the region calls means
// success, not that there is any area.
enum : int { NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3, RGN_ERROR = 0 };
enum : int { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };
// Each EDGE_ value joins one outer and one inner border: EDGE_RAISED is 0x1 | 0x4, EDGE_SUNKEN 0x2
// | 0x8, EDGE_ETCHED 0x2 | 0x4 and EDGE_BUMP 0x1 | 0x8.
enum : UINT { BDR_RAISEDOUTER = 0x1, BDR_SUNKENOUTER = 0x2, BDR_RAISEDINNER = 0x4, BDR_SUNKENINNER = 0x8,
              EDGE_RAISED = 0x5, EDGE_SUNKEN = 0xA, EDGE_ETCHED = 0x6, EDGE_BUMP = 0x9 };
// BF_ADJUST shrinks the caller's rectangle to the area inside the edge, which is why DrawEdge
// takes a non-const RECT.
enum : UINT { BF_LEFT = 0x1, BF_TOP = 0x2, BF_RIGHT = 0x4, BF_BOTTOM = 0x8, BF_RECT = 0xF, BF_MIDDLE = 0x800,
              BF_ADJUST = 0x2000 };
enum : int { SP_ERROR = -1 };
enum : int { NEXTBAND = 3 };

// ---- device contexts ------------------------------------------------------------------------------------
HDC CreateCompatibleDC(HDC hdc);
HDC CreateDCA(const char* driver, const char* device, const char* port, const void* devmode);
HDC CreateICA(const char* driver, const char* device, const char* port, const void* devmode);
BOOL DeleteDC(HDC hdc);
HWND WindowFromDC(HDC hdc);
// Returns the object that was selected before. Keep it and select it back before deleting the new
// one, since an object should not be deleted while a DC still uses it. For a region the result is
// a region code such as SIMPLEREGION, not a handle.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
BOOL DeleteObject(HGDIOBJ obj);
HGDIOBJ GetStockObject(int which);
int GetObjectA(HGDIOBJ obj, int size, void* out);
DWORD GetObjectType(HGDIOBJ obj);
int SaveDC(HDC hdc);
// A positive argument is a level returned by SaveDC, a negative one counts back from the top, so
// -1 undoes the latest save. Going back to level 1 after three saves also discards levels 2 and 3.
BOOL RestoreDC(HDC hdc, int saved);
int GetDeviceCaps(HDC hdc, int index);

int SetMapMode(HDC hdc, int mode);
int GetMapMode(HDC hdc);
// The window origin is subtracted and the viewport origin added. In MM_TEXT with window origin
// (10, 20) and viewport origin (100, 100), logical (15, 25) lands on device (105, 105).
BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old);
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old);
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, POINT* old);
BOOL GetWindowOrgEx(HDC hdc, POINT* out);
BOOL GetViewportOrgEx(HDC hdc, POINT* out);
// Extents matter in MM_ISOTROPIC and MM_ANISOTROPIC; the other modes have fixed scales. Select the
// mode first, then the window extent, then the viewport extent, because the isotropic mode adjusts
// the viewport to keep both axes equal.
BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old);
BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old);
// Converts the points in place, so keep a copy if the logical values are still needed.
BOOL LPtoDP(HDC hdc, POINT* points, int count);
BOOL DPtoLP(HDC hdc, POINT* points, int count);
BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old);

COLORREF SetTextColor(HDC hdc, COLORREF c);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF c);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
int SetROP2(HDC hdc, int mode);
int GetROP2(HDC hdc);
int SetPolyFillMode(HDC hdc, int mode);
int SetStretchBltMode(HDC hdc, int mode);
UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);

// ---- clipping and regions -------------------------------------------------------------------------------
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* r);
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
// dest must already be a region, for example an empty one from CreateRectRgn; its old content is
// replaced. RGN_COPY uses a and ignores b, and RGN_DIFF is a without b, so the order of the
// operands matters there.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
int OffsetRgn(HRGN rgn, int dx, int dy);
int GetRgnBox(HRGN rgn, RECT* out);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT* r);
BOOL EqualRgn(HRGN a, HRGN b);
// The region is taken in device units, while IntersectClipRect and ExcludeClipRect take logical
// ones. A null region removes the clipping.
int SelectClipRgn(HDC hdc, HRGN rgn);
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
int OffsetClipRgn(HDC hdc, int dx, int dy);
int GetClipBox(HDC hdc, RECT* out);
// Regions drawn (logical coordinates are the region's, taken through the DC's mapping).
BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush);
BOOL PaintRgn(HDC hdc, HRGN rgn);  // with the selected brush
BOOL InvertRgn(HDC hdc, HRGN rgn);
BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int w, int h);
int GetClipRgn(HDC hdc, HRGN rgn);
BOOL PtVisible(HDC hdc, int x, int y);
BOOL RectVisible(HDC hdc, const RECT* r);

// ---- rectangles (user-side helpers the drawing code shares) ---------------------------------------------
BOOL SetRect(RECT* r, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* r);
BOOL IsRectEmpty(const RECT* r);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b);
BOOL UnionRect(RECT* out, const RECT* a, const RECT* b);
// The result has to be one rectangle, so b is cut off just when it spans a fully in one direction.
// From (0, 0, 10, 10), removing (0, 0, 4, 10) leaves (4, 0, 10, 10), but removing (0, 0, 4, 4)
// leaves a unchanged.
BOOL SubtractRect(RECT* out, const RECT* a, const RECT* b);
BOOL OffsetRect(RECT* r, int dx, int dy);
BOOL InflateRect(RECT* r, int dx, int dy);
// The right and bottom edges are outside: for (0, 0, 10, 10) the point (9, 9) is in and (10, 5) is
// not.
BOOL PtInRect(const RECT* r, POINT p);
BOOL CopyRect(RECT* out, const RECT* in);

// ---- pens, brushes, shapes ------------------------------------------------------------------------------
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* lp);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c);
BOOL SetPixelV(HDC hdc, int x, int y, COLORREF c);
COLORREF GetPixel(HDC hdc, int x, int y);
BOOL MoveToEx(HDC hdc, int x, int y, POINT* old);
BOOL GetCurrentPositionEx(HDC hdc, POINT* out);
// Draws up to but not including the end point, then makes it the current position, so chained
// calls do not draw a joint twice.
BOOL LineTo(HDC hdc, int x, int y);
BOOL Polyline(HDC hdc, const POINT* points, int count);
BOOL PolylineTo(HDC hdc, const POINT* points, DWORD count);
BOOL Polygon(HDC hdc, const POINT* points, int count);
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
// Counter-clockwise from the radial through (x1, y1) to the radial through (x2, y2).
BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
BOOL Chord(HDC hdc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int corner_width, int corner_height);
// Adding 1 keeps COLOR_SCROLLBAR, index 0, from looking like a null handle; COLOR_WINDOW is passed
// as 6.
int FillRect(HDC hdc, const RECT* r, HBRUSH brush);   // brush may be (HBRUSH)(COLOR_x + 1)
int FrameRect(HDC hdc, const RECT* r, HBRUSH brush);
BOOL InvertRect(HDC hdc, const RECT* r);
BOOL DrawEdge(HDC hdc, RECT* r, UINT edge, UINT flags);
// Drawn by XOR, so a second call with the same rectangle erases the first. An unpaired call leaves
// a stray frame.
BOOL DrawFocusRect(HDC hdc, const RECT* r);
// There is no source DC, so the rop must not depend on one: PATCOPY, PATINVERT, DSTINVERT,
// BLACKNESS and WHITENESS qualify, SRCCOPY does not.
BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop);
// Copies (stretching as needed) all but the source pixels of the given colour.
BOOL TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, UINT colour);
BOOL ScrollDC(HDC hdc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, RECT* update_rect);
// Drawing may be batched, so call this before reading or writing the pixels of a DIB section
// through its pointer.
BOOL GdiFlush();

// ---- bitmaps and DIBs -----------------------------------------------------------------------------------
HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bits_per_pixel, const void* bits);
HBITMAP CreateCompatibleBitmap(HDC hdc, int w, int h);
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage);
// Without this flag CreateDIBitmap ignores the bits and leaves the pixels uninitialised.
constexpr DWORD CBM_INIT = 4;
LONG SetBitmapBits(HBITMAP bm, DWORD bytes, const void* bits);
LONG GetBitmapBits(HBITMAP bm, LONG bytes, void* bits);
// With null bits the call fills in the header of info instead of copying rows, so callers can ask
// for the size first, allocate, and call again. The bitmap should not be selected into a DC at the
// time.
int GetDIBits(HDC hdc, HBITMAP bm, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
int SetDIBits(HDC hdc, HBITMAP bm, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
int StretchDIBits(HDC hdc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop);
int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD w, DWORD h, int sx, int sy, UINT start, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage);

// ---- palettes -------------------------------------------------------------------------------------------
HPALETTE CreatePalette(const LOGPALETTE* lp);
HPALETTE SelectPalette(HDC hdc, HPALETTE pal, BOOL background);
// Follows SelectPalette: selecting only attaches the palette, and this step maps its entries to
// the device.
UINT RealizePalette(HDC hdc);
UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* out);
UINT SetPaletteEntries(HPALETTE pal, UINT start, UINT count, const PALETTEENTRY* in);
UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, PALETTEENTRY* out);
UINT GetNearestPaletteIndex(HPALETTE pal, COLORREF c);
COLORREF GetNearestColor(HDC hdc, COLORREF c);

// ---- fonts and text -------------------------------------------------------------------------------------
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeout, DWORD charset, DWORD out_precision, DWORD clip_precision,
                  DWORD quality, DWORD pitch_and_family, const char* face);
HFONT CreateFontIndirectA(const LOGFONTA* lf);
BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* out);
BOOL GetTextExtentPoint32A(HDC hdc, const char* text, int count, SIZE* out);
BOOL GetTextExtentPointA(HDC hdc, const char* text, int count, SIZE* out);
int GetTextFaceA(HDC hdc, int count, char* out);
// Both ends are included, so widths needs last - first + 1 elements: 26 for 'a' to 'z'.
BOOL GetCharWidth32A(HDC hdc, UINT first, UINT last, INT* widths);  // advances of characters first..last
BOOL GetCharWidthA(HDC hdc, UINT first, UINT last, INT* widths);
// How many characters of the text fit in max_extent (fit), and the extent after each (dx, may be null).
BOOL GetTextExtentExPointA(HDC hdc, const char* text, int count, int max_extent, INT* fit, INT* dx, SIZE* size);
BOOL TextOutA(HDC hdc, int x, int y, const char* text, int count);
BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
                 const INT* dx);
int DrawTextA(HDC hdc, const char* text, int count, RECT* rect, UINT format);
LONG TabbedTextOutA(HDC hdc, int x, int y, const char* text, int count, int tab_count, const INT* tabs,
                    int tab_origin);
// Packs the size into one value, width in the low word and height in the high word: 0x00100064 is
// 100 wide and 16 high.
DWORD GetTabbedTextExtentA(HDC hdc, const char* text, int count, int tab_count, const INT* tabs);
// UTF-16 text (counts in code units; -1 for a terminated string where the "A" call allows it).
BOOL TextOutW(HDC hdc, int x, int y, const WCHAR* text, int count);
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, const WCHAR* text, UINT count,
                 const INT* dx);
int DrawTextW(HDC hdc, const WCHAR* text, int count, RECT* rect, UINT format);
BOOL GetTextExtentPoint32W(HDC hdc, const WCHAR* text, int count, SIZE* out);
using FONTENUMPROCA = int (*)(const LOGFONTA*, const TEXTMETRICA*, DWORD font_type, LPARAM data);
// The callback returns nonzero to go on and 0 to stop.
int EnumFontsA(HDC hdc, const char* face, FONTENUMPROCA proc, LPARAM data);
int EnumFontFamiliesA(HDC hdc, const char* family, FONTENUMPROCA proc, LPARAM data);

// These macros replace the bare word wherever it appears after this header, class members
// included. A method named GetObject or DrawText is therefore renamed too, and must be declared
// and called in files that agree on having included this header.
#define CreateFont CreateFontA
#define CreateFontIndirect CreateFontIndirectA
#define GetTextMetrics GetTextMetricsA
#define GetTextExtentPoint32 GetTextExtentPoint32A
#define GetTextExtentPoint GetTextExtentPointA
#define GetTextFace GetTextFaceA
#define GetCharWidth32 GetCharWidth32A
#define GetCharWidth GetCharWidthA
#define GetTextExtentExPoint GetTextExtentExPointA
#define TextOut TextOutA
#define ExtTextOut ExtTextOutA
#define DrawText DrawTextA
#define TabbedTextOut TabbedTextOutA
#define GetTabbedTextExtent GetTabbedTextExtentA
#define EnumFonts EnumFontsA
#define EnumFontFamilies EnumFontFamiliesA
#define GetObject GetObjectA
#define CreateDC CreateDCA
#define CreateIC CreateICA
#define StartDoc StartDocA

// ---- printing -------------------------------------------------------------------------------------------
using ABORTPROC = BOOL (*)(HDC, int);
int SetAbortProc(HDC hdc, ABORTPROC proc);
// The order is StartDoc, then StartPage and EndPage around each page, then EndDoc, or AbortDoc to
// drop the job. Success is a value above 0, so test for <= 0; SP_ERROR is -1 and would pass as
// true in a plain test.
int StartDocA(HDC hdc, const DOCINFOA* info);
int StartPage(HDC hdc);
int EndPage(HDC hdc);
int EndDoc(HDC hdc);
int AbortDoc(HDC hdc);
int Escape(HDC hdc, int escape, int in_size, const void* in, void* out);
