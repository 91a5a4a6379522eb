// What the chart draws: the grid at the first size, blocks scrolled in by Step, too long a block, many channels,
// the digital trace, event marks, the scale, Xmax, the values Chart and ChartEx take, and painting.
#include "recorder/vxchart/tests/ChartScene.h"

#include <cmath>
#include <limits>

namespace {

using namespace vxchart::testing;

// The grid bitmap of a 200 x 100 chart: the middle row solid, dotted rows 20 and 40 rows from it, dotted columns
// every 20, and channel 0's swatch at the top left.
COLORREF grid_pixel(int x, int y) {
  if (x <= 2 && y <= 2) return kBlue;
  if (y == 50 && x >= 1 && x <= 198) return kGrey;
  if ((y == 10 || y == 30 || y == 70 || y == 90) && x >= 1 && x <= 198 && x % 2 == 1) return kGrey;
  if (x % 20 == 0 && x >= 20 && x <= 180 && y >= 1 && y <= 98 && y % 2 == 1) return kGrey;
  return kWhite;
}

TEST_F(ChartTest, TheFirstSizeDrawsTheGrid) {
  place();
  EXPECT_EQ(get_long("Xmax"), 200);
  int window_off = 0, grid_off = 0, composition_off = 0, traces_off = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      window_off += window().rgb_at(x, y) != grid_pixel(x, y);
      grid_off += grid().rgb_at(x, y) != grid_pixel(x, y);
      traces_off += traces().rgb_at(x, y) != kWhite;
      // The composition: the grid in a grey frame, without the swatch.
      const bool frame = x == 0 || y == 0 || x == 199 || y == 99;
      const COLORREF want = frame ? kGrey : (x <= 2 && y <= 2) ? kWhite : grid_pixel(x, y);
      composition_off += composition().rgb_at(x, y) != want;
    }
  EXPECT_EQ(window_off, 0);
  EXPECT_EQ(grid_off, 0);
  EXPECT_EQ(composition_off, 0);
  EXPECT_EQ(traces_off, 0);
  EXPECT_EQ(chart().canvas().step_counter(), 1);
  EXPECT_TRUE(window().write_png(picture_path("vxchart-grid.png")));
}

// A paint copies the composition's invalid part; a block makes the whole window count as painted.
TEST_F(ChartTest, PaintingCopiesTheComposition) {
  place();
  ShowWindow(scene.box.window(), SW_SHOW);
  pump();
  EXPECT_EQ(differing(window(), composition()), 0);
  flat_block(10, 0);
  RECT update{};
  EXPECT_FALSE(GetUpdateRect(hwnd, &update, FALSE));
  // Only what was invalid is copied.
  HDC dc = GetDC(hwnd);
  const RECT left{0, 0, 100, 100}, whole{0, 0, 200, 100};
  HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  FillRect(dc, &whole, black);
  DeleteObject(black);
  ReleaseDC(hwnd, dc);
  InvalidateRect(hwnd, &left, FALSE);
  pump();
  EXPECT_EQ(window().rgb_at(99, 10), composition().rgb_at(99, 10));
  EXPECT_EQ(window().rgb_at(100, 10), RGB(0, 0, 0));
}

TEST_F(ChartTest, StepCarriesTheColumnFromBlockToBlock) {
  place();
  put("Step", fm::Variant(static_cast<SHORT>(5)));
  EXPECT_EQ(chart().canvas().step_counter(), 5);
  redraw();
  EXPECT_EQ(chart().canvas().step_counter(), 1);
  const std::vector<SHORT> twelve(12, 0);
  struct After {
    int first_column, counter;
  } afters[] = {{197, 3}, {195, 5}, {192, 2}};  // 2, 2 and 3 new columns
  for (const After& a : afters) {
    chart_ex(word_array(twelve), 1, 12);
    EXPECT_EQ(first_inked_column(traces()), a.first_column);
    EXPECT_EQ(chart().canvas().step_counter(), a.counter);
  }
  // Fewer samples than make a column only count.
  chart_ex(word_array({0, 0}), 1, 2);
  EXPECT_EQ(first_inked_column(traces()), 192);
  EXPECT_EQ(chart().canvas().step_counter(), 4);
}

// Column k of a width-filling block shows scan first + k x Step: high (row 16) where the scan's bit is set.
void expect_levels(const fm::gdi::Surface& s, const std::function<bool(int)>& high_column) {
  for (int k = 0; k < 199; ++k) {
    const bool high = high_column(k);
    ASSERT_EQ(s.rgb_at(k, high ? 16 : 84), kBlue) << "column " << k;
    ASSERT_EQ(s.rgb_at(k, high ? 84 : 16), kWhite) << "column " << k;
  }
}

TEST_F(ChartTest, TooLongABlockShowsItsNewestScansOverAClearedChart) {
  struct Case {
    const char* what;
    SHORT step;
    bool redraw_after_step;
    int scans;
    std::function<bool(int)> bit_set;      // by scan
    std::function<bool(int)> high_column;  // by column
  } cases[] = {
      {"250 scans at Step 1: the oldest 50 go", 1, true, 250, [](int s) { return s < 50 || (s >= 150 && s < 170); },
       [](int k) { return k >= 100 && k < 120; }},
      // The step counter makes up what the block lacks of 1000 scans: it is drawn from its first scan.
      {"996 scans at Step 5 with the counter at 5", 5, false, 996, [](int s) { return s < 500; },
       [](int k) { return k < 100; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scene.box.site("Block1")->deactivate();
    place();
    put("DigitalMask", fm::Variant(1));
    put("Channel", fm::Variant(static_cast<SHORT>(0)));
    flat_block(400, 1);  // everything high, to be cleared
    put("Step", fm::Variant(c.step));
    if (c.redraw_after_step) redraw();
    chart_data(sample_matrix(1, c.scans, [&](int, int s) { return c.bit_set(s) ? 1 : 0; }));
    expect_levels(traces(), c.high_column);
  }
}

// Channel m's samples, all one value: each trace is a row of its own.
int channel_value(int m) { return (m - 10) * 3000; }
int row_of(int v) { return 50 - v * 50 / 32768; }

TEST_F(ChartTest, TwentyChannelsDrawSixteenTracesWithTheirSwatches) {
  place();
  chart_data(sample_matrix(20, 50, [](int c, int) { return channel_value(c); }));
  for (int m = 0; m < 20; ++m) {
    SCOPED_TRACE(m);
    EXPECT_EQ(traces().rgb_at(180, row_of(channel_value(m))), m < 16 ? kPens[m] : kWhite);
  }
  for (int m = 1; m < 16; ++m)
    for (int y = 4 * m; y < 4 * m + 3; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(traces().rgb_at(x, y), kPens[m]) << m;
  EXPECT_EQ(traces().rgb_at(0, 0), kWhite);  // channel 0's swatch is the grid's
  EXPECT_EQ(traces().rgb_at(3, 4), kWhite);
  EXPECT_EQ(window().rgb_at(0, 0), kBlue);
  EXPECT_EQ(window().rgb_at(0, 4), kPens[1]);
  EXPECT_TRUE(window().write_png(picture_path("vxchart-channels.png")));

  // One channel of the twenty, in channel 0's pen, from the next block on.
  put("Channel", fm::Variant(static_cast<SHORT>(3)));
  redraw();
  chart_data(sample_matrix(20, 50, [](int c, int) { return channel_value(c); }));
  EXPECT_EQ(rows_in(traces(), 180, kBlue), std::vector<int>{row_of(channel_value(3))});
  EXPECT_EQ(first_inked_column(traces()), 149);
  EXPECT_EQ(traces().rgb_at(0, 4), kWhite);
}

TEST_F(ChartTest, DigitalMaskDrawsTheBitsOfOneChannel) {
  place();
  put("DigitalMask", fm::Variant(vxchart::PlotBit3));
  put("Channel", fm::Variant(static_cast<SHORT>(0)));
  // Bit 3 set in scans 0-49 and 100-149; the others carry every other bit.
  chart_data(sample_matrix(1, 200, [](int, int s) { return (s / 50) % 2 == 0 ? 8 : ~8; }));
  expect_levels(traces(), [](int k) { return (k / 50) % 2 == 0; });
}

TEST_F(ChartTest, EventMarksAreTicksOfChartWithMarkKtqEvent) {
  // Scan 4 marked (bit 1) with bit 0 clear: down to the bottom row; scans 7 and 9 with bit 0 set: up to row 0.
  const std::vector<SHORT> samples{0, 0, 0, 0, 2, 0, 0, 3, 0, 3};
  struct Case {
    const char* what;
    SHORT step;
    bool marks;
    bool ex;
    std::vector<int> down, up;  // the columns of the ticks
  } cases[] = {
      {"Chart, Step 1", 1, true, false, {194}, {197, 199}},
      // Columns from scans 0, 2, 4, 6 and 8: scan 7 ticks at scan 6's column; scan 9 is not walked.
      {"Chart, Step 2", 2, true, false, {197}, {198}},
      {"ChartEx", 1, true, true, {}, {}},
      {"Chart without MarkKtqEvent", 1, false, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scene.box.site("Block1")->deactivate();
    place();
    put("MarkKtqEvent", fm::Variant(c.marks));
    put("Step", fm::Variant(c.step));
    redraw();
    if (c.ex) chart_ex(word_array(samples), 1, 10);
    else chart_data(word_array(samples));
    for (int x = 190; x < 200; ++x) {
      std::vector<int> want;
      const bool down = std::find(c.down.begin(), c.down.end(), x) != c.down.end();
      const bool up = std::find(c.up.begin(), c.up.end(), x) != c.up.end();
      if (up)
        for (int y = 0; y <= 50; ++y) want.push_back(y);
      else if (down)
        for (int y = 50; y < 100; ++y) want.push_back(y);
      else if (x >= 200 - 10 / c.step - 1 && x < 199)
        want.push_back(50);
      EXPECT_EQ(rows_in(traces(), x, kBlue), want) << "column " << x;
    }
  }
}

TEST_F(ChartTest, RowsFollowTheScale) {
  place();
  put("Ymin", fm::Variant(1000));
  put("Ymax", fm::Variant(3000));
  flat_block(5, 2000);
  EXPECT_EQ(rows_in(traces(), 197, kBlue), std::vector<int>{50});
  redraw();
  flat_block(5, 3000);
  EXPECT_EQ(rows_in(traces(), 197, kBlue), std::vector<int>{0});
}

TEST_F(ChartTest, XmaxResizesTheChartWithinItsRange) {
  place();
  for (LONG refused : {3000, 10, -5}) {
    put("Xmax", fm::Variant(refused));
    EXPECT_EQ(get_long("Xmax"), 200) << refused;
  }
  flat_block(5, 0);
  put("Xmax", fm::Variant(2999));
  RECT client{};
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 2999);
  EXPECT_EQ(client.bottom, 100);
  EXPECT_EQ(get_long("Xmax"), 2999);
  EXPECT_EQ(traces().width(), 2999);
  EXPECT_EQ(first_inked_column(traces()), 2999);
  EXPECT_EQ(window().rgb_at(2980, 1), kGrey);
  EXPECT_EQ(window().rgb_at(2997, 50), kGrey);
  EXPECT_EQ(chart().canvas().step_counter(), 1);
}

// Numbers are one scan of one channel; 16-bit arrays are counted by their elements, whatever their lower bound.
TEST_F(ChartTest, WhatChartTakes) {
  place();
  put("Ymin", fm::Variant(-32));
  put("Ymax", fm::Variant(32));
  fm::Variant text("2"), empty, nan(std::numeric_limits<double>::quiet_NaN());
  fm::Variant longs(fm::SafeArray::create_vector(VT_I4, 3));
  fm::Variant cube(fm::SafeArray::create(VT_I2, {{2}, {2}, {2}}));
  struct Case {
    const char* what;
    fm::Variant data;
    int first_column;  // 200: nothing drawn
    int row;
  } cases[] = {
      {"2.7", fm::Variant(2.7), 198, 47},
      {"-2.7", fm::Variant(-2.7), 198, 53},
      {"2.7f", fm::Variant(2.7f), 198, 47},
      {"short 2", fm::Variant(static_cast<std::int16_t>(2)), 198, 47},
      {"long 65538", fm::Variant(65538), 198, 47},
      {"the lowest long as a real", fm::Variant(-2147483648.5), 198, 50},
      {"NaN", nan, 200, 0},
      {"3e9", fm::Variant(3e9), 200, 0},
      {"-3e9", fm::Variant(-3e9), 200, 0},
      {"a text", text, 200, 0},
      {"nothing", empty, 200, 0},
      {"longs", longs, 200, 0},
      {"three dimensions", cube, 200, 0},
      {"no elements", word_array({}), 200, 0},
      {"three elements from -5", word_array({2, 2, 2}, -5), 196, 47},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    redraw();
    chart_data(c.data);
    EXPECT_EQ(first_inked_column(traces()), c.first_column);
    if (c.first_column < 200) {
      EXPECT_EQ(rows_in(traces(), 198, kBlue), std::vector<int>{c.row});
    }
  }
}

// The buffer is the caller's first word, or a 16-bit array holding Channel x Total words.
TEST_F(ChartTest, WhatChartExTakes) {
  place();
  put("Channel", fm::Variant(static_cast<SHORT>(0)));  // no swatches
  std::vector<SHORT> words(6, 0);
  fm::Variant first;
  first.vt = VT_BYREF | VT_I2;
  first.piVal = words.data();
  struct Case {
    const char* what;
    fm::Variant buffer;
    int channels, total;
    int first_column;
  } cases[] = {
      {"the first word", first, 2, 3, 196},
      {"an array long enough", word_array(words), 2, 3, 196},
      {"an array too short", word_array({0, 0, 0, 0, 0}), 2, 3, 200},
      {"no channel", word_array(words), 0, 3, 200},
      {"no scans", word_array(words), 2, 0, 200},
      {"negative", word_array(words), -2, -3, 200},
      {"a long", fm::Variant(5), 1, 1, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    redraw();
    chart_ex(c.buffer, c.channels, c.total);
    EXPECT_EQ(first_inked_column(traces()), c.first_column);
  }
}

// A window whose first size is 0 has no bitmaps: blocks are dropped and the mouse does nothing.
TEST_F(ChartTest, NothingHappensBeforeTheFirstSize) {
  ASSERT_EQ(scene.box.site("Block1")->activate(RECT{0, 0, 0, 0}), S_OK);
  hwnd = chart().GetHwnd();
  scene.box.clear_trace();
  EXPECT_FALSE(chart().canvas().ready());
  put("Step", fm::Variant(static_cast<SHORT>(4)));
  flat_block(3, 0);
  EXPECT_EQ(chart().canvas().step_counter(), 4);
  fm::input::mouse_down(hwnd, fm::input::Button::Left, 5, 5);
  fm::input::mouse_up(hwnd, fm::input::Button::Left, 5, 9);
  pump();
  EXPECT_EQ(scene.trace(), "");
  EXPECT_FALSE(chart().button_held());
  EXPECT_EQ(get_long("Xmax"), 1);

  MoveWindow(hwnd, 0, 0, 200, 100, TRUE);
  EXPECT_TRUE(chart().canvas().ready());
  EXPECT_EQ(get_long("Xmax"), 200);
}

}  // namespace
