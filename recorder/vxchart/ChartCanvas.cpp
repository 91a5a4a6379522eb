// The chart's drawing: the full redraw, the grid, and a block of samples scrolled in from the right.
#include "recorder/vxchart/ChartCanvas.h"

#include <algorithm>

namespace vxchart {

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(192, 192, 192);
// The index is the slot given to draw_trace, which is not always the channel: a channel shown on
// its own is drawn in slot 0, so in blue.
constexpr std::array<COLORREF, ChartCanvas::kTraces> kTraceColours = {
    RGB(0, 0, 255),   RGB(128, 128, 0), RGB(128, 0, 0),   RGB(255, 0, 0),     RGB(0, 128, 0),     RGB(255, 255, 0),
    RGB(0, 255, 0),   RGB(0, 0, 128),   RGB(128, 0, 128), RGB(0, 128, 128),   RGB(128, 128, 128), RGB(32, 32, 32),
    RGB(255, 0, 255), RGB(0, 255, 255), RGB(240, 240, 240), RGB(192, 192, 192),
};
constexpr int kGridSpacing = 20;

// A pen and brush selected for one drawing, and put back after it.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ pen, HGDIOBJ brush = nullptr)
      : m_dc(dc), m_pen(SelectObject(dc, pen)), m_brush(brush ? SelectObject(dc, brush) : nullptr) {}
  // Runs at the end of the scope, so no DC still holds a pen or brush when ~ChartCanvas deletes
  // it; GDI objects must not be deleted while selected.
  ~Selected() {
    SelectObject(m_dc, m_pen);
    if (m_brush) SelectObject(m_dc, m_brush);
  }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC m_dc;
  HGDIOBJ m_pen;
  HGDIOBJ m_brush;
};

}  // namespace

ChartCanvas::ChartCanvas() {
  m_white_brush = CreateSolidBrush(kWhite);
  m_white_pen = CreatePen(PS_SOLID, 1, kWhite);
  m_grey_pen = CreatePen(PS_SOLID, 1, kGrey);
  for (int m = 0; m < kTraces; ++m) m_pens[m] = CreatePen(PS_SOLID, 1, kTraceColours[m]);
}

ChartCanvas::~ChartCanvas() {
  free_layer(m_trace);
  free_layer(m_grid);
  free_layer(m_composition);
  for (HPEN pen : m_pens) DeleteObject(pen);
  DeleteObject(m_grey_pen);
  DeleteObject(m_white_pen);
  DeleteObject(m_white_brush);
}

// On failure `out` keeps the handles made so far, and the caller has to pass it to free_layer.
bool ChartCanvas::make_layer(HDC like, int width, int height, Layer& out) {
  out.dc = CreateCompatibleDC(like);
  if (!out.dc) return false;
  // Made like `like` and not like out.dc: a new memory DC holds a monochrome bitmap, and a bitmap
  // compatible with it would be monochrome too.
  out.bitmap = CreateCompatibleBitmap(like, width, height);
  if (!out.bitmap) return false;
  out.old = SelectObject(out.dc, out.bitmap);
  return true;
}

void ChartCanvas::free_layer(Layer& layer) {
  // The first bitmap goes back in before the delete, because a bitmap cannot be deleted while a DC
  // holds it.
  if (layer.dc && layer.old) SelectObject(layer.dc, layer.old);
  if (layer.bitmap) DeleteObject(layer.bitmap);
  if (layer.dc) DeleteDC(layer.dc);
  layer = Layer{};
}

bool ChartCanvas::resize(HDC like, int width, int height) {
  width = std::max(width, 2);
  height = std::max(height, 2);
  std::array<Layer, 3> made;
  bool ok = true;
  // All three are made before an old one is freed, which is what lets a failure leave the chart as
  // it was. After the first failure the && makes no more.
  for (Layer& layer : made) ok = ok && make_layer(like, width, height, layer);
  if (!ok) {
    for (Layer& layer : made) free_layer(layer);
    return false;
  }
  free_layer(m_trace);
  free_layer(m_grid);
  free_layer(m_composition);
  // Ownership passes by plain copy, as Layer has no destructor, so `made` must not be freed after
  // this.
  m_trace = made[0];
  m_grid = made[1];
  m_composition = made[2];
  m_width = width;
  m_height = height;
  return true;
}

// ---- The full redraw -------------------------------------------------------------------------------------------

void ChartCanvas::clear(const Layer& layer) const {
  clear(layer.dc, RECT{0, 0, m_width + 1, m_height + 1});
}

// A white fill (the same pixels as a white rectangle in the white pen, and a plain copy of the brush).
void ChartCanvas::clear(HDC dc, const RECT& r) const {
  Selected with(dc, m_white_pen, m_white_brush);
  PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, PATCOPY);
}

void ChartCanvas::draw_grid(HDC dc) const {
  const int middle = half_height();
  {
    Selected with(dc, m_grey_pen);
    MoveToEx(dc, 1, middle, nullptr);
    LineTo(dc, m_width - 1, middle);
  }
  // Dotted lines at equal distances from the middle: with a height of 100 the middle is row 50,
  // and the rows are 30, 70, 10 and 90. Every second pixel is set.
  for (int distance = kGridSpacing; distance < middle; distance += kGridSpacing)
    for (int y : {middle - distance, middle + distance})
      for (int x = 1; x <= m_width - 2; x += 2) SetPixelV(dc, x, y, kGrey);
  for (int x = kGridSpacing; x < m_width; x += kGridSpacing)
    for (int y = 1; y <= m_height - 2; y += 2) SetPixelV(dc, x, y, kGrey);
}

void ChartCanvas::draw_swatch(HDC dc, int channel) const {
  Selected with(dc, m_pens[static_cast<std::size_t>(channel)]);
  // Three rows for each channel and one left free: channel 2 takes rows 8 to 10. LineTo leaves out
  // its end point, so columns 0 to 2 are coloured.
  for (int row = 4 * channel; row < 4 * channel + 3; ++row) {
    MoveToEx(dc, 0, row, nullptr);
    LineTo(dc, 3, row);
  }
}

void ChartCanvas::full_redraw(HDC window, POINT origin) {
  // Set before the ready() check, so the next block starts afresh even when there are no bitmaps
  // yet.
  m_restart = true;
  m_step_counter = 1;
  if (window) {
    Selected with(window, m_grey_pen, m_white_brush);
    Rectangle(window, origin.x, origin.y, origin.x + m_width, origin.y + m_height);
  }
  if (!ready()) return;
  {
    Selected with(m_composition.dc, m_grey_pen, m_white_brush);
    Rectangle(m_composition.dc, 0, 0, m_width, m_height);
  }
  draw_grid(m_composition.dc);
  clear(m_trace);
  clear(m_grid);
  draw_grid(m_grid.dc);
  draw_swatch(m_grid.dc, 0);
  if (window) BitBlt(window, origin.x, origin.y, m_width, m_height, m_grid.dc, 0, 0, SRCCOPY);
}

// ---- A block ---------------------------------------------------------------------------------------------------

int ChartCanvas::kept_row(std::int64_t row) const {
  // A line between neighbouring columns changes column halfway: with one end inside the bitmap, its other end
  // this far out puts that change outside too, so the pixels inside are the same as with the true row.
  const std::int64_t low = -2 * std::int64_t{m_height} - 2, high = 3 * std::int64_t{m_height} + 2;
  // Clamped while still 64 bits wide, as a narrow range can give rows beyond an int. A height of
  // 100 keeps rows -202 to 302.
  return static_cast<int>(std::clamp(row, low, high));
}

// Builds one polyline from the sample of every Step-th scan, starting at scan `first`. `source`
// picks the word within a scan; `slot` picks the pen and the remembered row.
void ChartCanvas::draw_trace(const Block& block, std::uint64_t first, int columns, int source, int slot,
                             bool digital, const Settings& settings, const ChartScale& scale) {
  const int hh = half_height();
  const auto row = [&](std::int16_t v) {
    // Any masked bit counts as high: with a height of 120 high is row 20 and low is row 100.
    if (digital) return (static_cast<std::uint16_t>(v) & settings.digital_mask) ? hh / 3 : m_height - hh / 3;
    return kept_row(scale.row_of(v, hh));
  };
  const auto channels = static_cast<std::uint64_t>(block.channels);
  const std::int16_t* word = block.samples + first * channels + static_cast<std::uint64_t>(source);
  const std::uint64_t walked = block.scans - first;
  const auto step = static_cast<std::uint64_t>(settings.step);

  // Starts on the column left of the new ones, where the scroll has put the previous block's last
  // point. With a width of 100 and 2 new columns that is x = 97, then 98 and 99. After a restart
  // there is no such point, so the first sample's own row is used.
  int x = m_width - columns - 1;
  int y = m_restart ? row(*word) : m_last_row[static_cast<std::size_t>(slot)];
  m_points.clear();
  m_points.push_back(POINT{x, y});
  int column = 0;
  for (std::uint64_t i = 0; i < walked && column < columns; ++i, word += channels) {
    const std::int16_t v = *word;
    if (i % step == 0) {
      x = m_width - columns + column++;
      y = row(v);
      m_points.push_back(POINT{x, y});
    }
    // An event is a spike from the current point to the top row (low bits 11) or the bottom row
    // (low bits 10) and back, so the trace goes on from where it was.
    if (settings.marks && (v & 2)) {
      m_points.push_back(POINT{x, (v & 1) ? 0 : m_height - 1});
      m_points.push_back(POINT{x, y});
    }
  }
  // Polyline does not draw its last pixel; the next block starts from this row and fills it in.
  m_last_row[static_cast<std::size_t>(slot)] = y;
  Selected with(m_trace.dc, m_pens[static_cast<std::size_t>(slot)]);
  Polyline(m_trace.dc, m_points.data(), static_cast<int>(m_points.size()));
}

bool ChartCanvas::draw_block(const Block& block, const Settings& settings, const ChartScale& scale, bool held,
                             HDC window) {
  if (!ready() || !block.samples || block.channels < 1 || block.scans < 1 || settings.step < 1) return false;
  const auto step = static_cast<std::uint64_t>(settings.step);
  const auto counter = static_cast<std::uint64_t>(m_step_counter);
  const std::uint64_t n = block.scans;

  // The counter is one more than the samples already waiting for a column. With step 10 and
  // counter 1, a block of 4 scans gives 0 columns and counter 5; 6 more give (5 + 5) / 10 = 1
  // column and counter 1 again.
  const std::uint64_t d = (counter + n - 1) / step;
  if (d < 1) {
    m_step_counter = static_cast<int>(counter + n);
    return false;
  }
  const int new_counter = static_cast<int>((counter + n - 1) % step + 1);

  int columns = 0;
  std::uint64_t first = 0;
  if (d < static_cast<std::uint64_t>(m_width)) {
    columns = static_cast<int>(d);
    // Moves the old picture left by the new columns; the strip freed on the right is then
    // whitened, or the old traces would stay under the new ones.
    BitBlt(m_trace.dc, 0, 0, m_width - columns, m_height, m_trace.dc, columns, 0, SRCCOPY);
    clear(m_trace.dc, RECT{m_width - columns, 0, m_width + 1, m_height + 1});
  } else {
    // More than the width holds: only the newest Step x width scans are drawn, over a cleared picture. A block a
    // little short of that (the step counter made up the rest) is drawn from its first scan.
    clear(m_trace);
    m_restart = true;
    columns = m_width;
    const std::uint64_t shown = step * static_cast<std::uint64_t>(m_width);
    // With step 4 and width 100, 400 scans are shown: a block of 1000 starts at scan 600, one of
    // 399 at scan 0.
    first = n > shown ? n - shown : 0;
  }

  const int channel = settings.channel;
  // A channel outside the block is treated like -1: the first channels are drawn, 16 at most, and
  // without the digital mask.
  if (channel < 0 || channel >= block.channels) {
    const int drawn = std::min(block.channels, kTraces);
    for (int m = 0; m < drawn; ++m) draw_trace(block, first, columns, m, m, false, settings, scale);
    // Redrawn after each block because the scroll shifts them with the traces. Channel 0 is left
    // out, as its swatch is in the grid bitmap.
    for (int m = 1; m < drawn; ++m) draw_swatch(m_trace.dc, m);
  } else {
    draw_trace(block, first, columns, channel, 0, settings.digital_mask != 0, settings, scale);
  }

  m_step_counter = new_counter;
  // While held, the trace bitmap still moves on, but the composition, and so what paint() copies,
  // stays still.
  if (!held) {
    BitBlt(m_composition.dc, 0, 0, m_width, m_height, m_trace.dc, 0, 0, SRCCOPY);
    // White has all bits set, so AND keeps whatever lies on the other picture. Where both are
    // coloured they mix: blue over the grey grid gives RGB(0, 0, 192).
    BitBlt(m_composition.dc, 0, 0, m_width, m_height, m_grid.dc, 0, 0, SRCAND);
    if (window) BitBlt(window, 0, 0, m_width, m_height, m_composition.dc, 0, 0, SRCCOPY);
  }
  // Cleared only after the last trace, since each draw_trace call reads it.
  m_restart = false;
  return true;
}

void ChartCanvas::paint(HDC dc, const RECT& rect) const {
  if (!ready()) return;
  BitBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, m_composition.dc, rect.left,
         rect.top, SRCCOPY);
}

}  // namespace vxchart
