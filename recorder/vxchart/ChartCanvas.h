// The chart's pictures: three off-screen bitmaps of the plot area's size (the traces on white, scrolled left as
// blocks arrive; the white grid with channel 0's swatch; the composition the window shows, traces AND grid), the
// pens they are drawn with, and what carries a trace from one block to the next (the step counter, the restart
// flag, the last row of each of the 16 traces).
#pragma once

#include "platform/gdi/Gdi.h"
#include "recorder/vxchart/ChartScale.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vxchart {

class ChartCanvas {
 public:
  static constexpr int kTraces = 16;

  // One block of samples: `scans` scans of `channels` interleaved 16-bit words.
  struct Block {
    const std::int16_t* samples = nullptr;
    int channels = 0;
    std::uint64_t scans = 0;
  };
  // How a block is drawn: samples per pixel column, the channel (-1: all), the digital bits, the event marks.
  struct Settings {
    int step = 1;
    int channel = -1;
    std::uint16_t digital_mask = 0;
    bool marks = false;
  };

  ChartCanvas();
  ~ChartCanvas();
  ChartCanvas(const ChartCanvas&) = delete;
  ChartCanvas& operator=(const ChartCanvas&) = delete;

  int width() const { return m_width; }
  int height() const { return m_height; }
  int half_height() const { return m_height / 2; }
  // The bitmaps exist (from the first size message on).
  bool ready() const { return m_trace.bitmap != nullptr; }

  // New bitmaps of the new size (each side at least 2), made like `like`'s. False when they could not be made:
  // the old ones and the old size stay.
  bool resize(HDC like, int width, int height);

  // The restart flag set and the step counter 1; the window (when there is one) white in a grey frame at
  // `origin`; the bitmaps cleared and the grid drawn; then the grid bitmap copied to the window.
  void full_redraw(HDC window, POINT origin = {0, 0});

  int step_counter() const { return m_step_counter; }
  void set_step_counter(int counter) { m_step_counter = counter; }

  // Draws one block into the trace bitmap. Unless `held` (the mouse button is down), the composition is made
  // again and copied to `window` (when given). False when no column was drawn: before the first size, or while
  // a block only adds to the samples of the next column.
  bool draw_block(const Block& block, const Settings& settings, const ChartScale& scale, bool held, HDC window);

  // The composition bitmap's part under `rect`, copied to the same place of `dc`.
  void paint(HDC dc, const RECT& rect) const;

  HBITMAP trace_bitmap() const { return m_trace.bitmap; }
  HBITMAP grid_bitmap() const { return m_grid.bitmap; }
  HBITMAP composition_bitmap() const { return m_composition.bitmap; }

 private:
  struct Layer {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
  };
  static bool make_layer(HDC like, int width, int height, Layer& out);
  static void free_layer(Layer& layer);

  void clear(const Layer& layer) const;
  void clear(HDC dc, const RECT& r) const;
  void draw_grid(HDC dc) const;
  void draw_swatch(HDC dc, int channel) const;
  // The rows a trace may reach: far enough off the bitmap that a line to a row beyond them shows the same pixels.
  int kept_row(std::int64_t row) const;
  void draw_trace(const Block& block, std::uint64_t first, int columns, int source, int slot, bool digital,
                  const Settings& settings, const ChartScale& scale);

  int m_width = 1;
  int m_height = 1;
  Layer m_trace;
  Layer m_grid;
  Layer m_composition;

  HBRUSH m_white_brush = nullptr;
  HPEN m_white_pen = nullptr;
  HPEN m_grey_pen = nullptr;
  std::array<HPEN, kTraces> m_pens{};

  int m_step_counter = 1;
  bool m_restart = true;
  std::array<int, kTraces> m_last_row{};
  std::vector<POINT> m_points;  // one trace's polyline, kept between blocks
};

}  // namespace vxchart
