// The chart tests' fixture: the chart placed as "Block1" in a headless container on a true-colour display (so
// every pen shows its own colour), its window activated at a given size, the pixels of the window and of the
// three bitmaps, blocks of samples built as the container passes them, and mouse input.
#pragma once

#include "platform/com/SafeArray.h"
#include "platform/gdi/Display.h"
#include "platform/gdi/Surfaces.h"
#include "platform/gdi/WindowSurfaces.h"
#include "platform/win/Input.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"
#include "recorder/vxchart/VxChartClasses.h"
#include "recorder/vxchart/VxChartCtrl.h"
#include "testing/BlockScene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vxchart::testing {

inline constexpr COLORREF kWhite = RGB(255, 255, 255);
inline constexpr COLORREF kGrey = RGB(192, 192, 192);
inline constexpr COLORREF kBlue = RGB(0, 0, 255);  // channel 0's pen
inline constexpr COLORREF kPens[16] = {
    RGB(0, 0, 255),   RGB(128, 128, 0), RGB(128, 0, 0),   RGB(255, 0, 0),     RGB(0, 128, 0),     RGB(255, 255, 0),
    RGB(0, 255, 0),   RGB(0, 0, 128),   RGB(128, 0, 128), RGB(0, 128, 128),   RGB(128, 128, 128), RGB(32, 32, 32),
    RGB(255, 0, 255), RGB(0, 255, 255), RGB(240, 240, 240), RGB(192, 192, 192),
};

// Selected before any window of the test exists.
struct TrueColourDisplay {
  TrueColourDisplay() { fm::gdi::set_display_colours(0); }
};

// A 16-bit array [channel, scan] (one dimension for a single channel) whose element (c, s) is f(c, s).
inline fm::Variant sample_matrix(int channels, int scans, const std::function<int(int, int)>& f) {
  fm::SafeArray a = channels == 1 ? fm::SafeArray::create_vector(VT_I2, static_cast<ULONG>(scans))
                                  : fm::SafeArray::create(VT_I2, {{static_cast<ULONG>(channels)},
                                                                  {static_cast<ULONG>(scans)}});
  auto e = a.elements<SHORT>();
  for (int s = 0; s < scans; ++s)
    for (int c = 0; c < channels; ++c)
      e[static_cast<std::size_t>(s * channels + c)] = static_cast<SHORT>(f(c, s));
  return fm::Variant(std::move(a));
}

inline fm::Variant word_array(const std::vector<SHORT>& words, LONG lbound = 0) {
  fm::SafeArray a = fm::SafeArray::create_vector(VT_I2, static_cast<ULONG>(words.size()), lbound);
  auto e = a.elements<SHORT>();
  for (std::size_t i = 0; i < e.size(); ++i) e[i] = words[i];
  return fm::Variant(std::move(a));
}

// Where a picture for a person goes: the build's pictures folder, else the test's root.
inline std::string picture_path(const std::string& name) {
  const char* build = std::getenv("FLOWMESH_BUILD");
  const std::filesystem::path dir =
      build ? std::filesystem::path(build) / "pictures" : std::filesystem::temp_directory_path();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return (dir / name).string();
}

// The first column holding a pixel that is not white; the width when there is none.
inline int first_inked_column(const fm::gdi::Surface& s) {
  for (int x = 0; x < s.width(); ++x)
    for (int y = 0; y < s.height(); ++y)
      if (s.rgb_at(x, y) != kWhite) return x;
  return s.width();
}

// Pixels where the two differ (same size assumed).
inline int differing(const fm::gdi::Surface& a, const fm::gdi::Surface& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.rgb_at(x, y) != b.rgb_at(x, y);
  return n;
}

// The rows of column x holding `colour`.
inline std::vector<int> rows_in(const fm::gdi::Surface& s, int x, COLORREF colour) {
  std::vector<int> rows;
  for (int y = 0; y < s.height(); ++y)
    if (s.rgb_at(x, y) == colour) rows.push_back(y);
  return rows;
}

class ChartTest : public ::testing::Test {
 protected:
  ~ChartTest() override {
    if (auto* site = scene.box.site("Block1")) site->deactivate();
  }

  CVxChartCtrl& chart() { return *scene.block; }

  // In-place activation: the window, its first size message, the bitmaps.
  void place(int width = 200, int height = 100) {
    ASSERT_EQ(scene.box.site("Block1")->activate(RECT{0, 0, width, height}), S_OK);
    hwnd = chart().GetHwnd();
    ASSERT_NE(hwnd, nullptr);
    scene.box.clear_trace();
  }

  void put(const char* name, fm::Variant v) { EXPECT_EQ(scene.put(name, v), S_OK) << name; }
  long get_long(const char* name) { return scene.get(name).to_i4().value_or(-99999); }
  void chart_data(const fm::Variant& data) { scene.call("Chart", {data}); }
  void chart_ex(const fm::Variant& buffer, int channels, int total) {
    scene.call("ChartEx", {buffer, fm::Variant(static_cast<SHORT>(channels)), fm::Variant(static_cast<SHORT>(total))});
  }
  // A block of one channel whose every sample is `value`.
  void flat_block(int scans, int value) { chart_data(sample_matrix(1, scans, [=](int, int) { return value; })); }
  // A full redraw through a put that changes nothing else.
  void redraw() { put("Ymax", fm::Variant(static_cast<LONG>(chart().scale().ymax()))); }

  fm::gdi::Surface& window() { return *fm::gdi::window_surface(hwnd); }
  fm::gdi::Surface& traces() { return *fm::gdi::bitmap_surface(chart().canvas().trace_bitmap()); }
  fm::gdi::Surface& grid() { return *fm::gdi::bitmap_surface(chart().canvas().grid_bitmap()); }
  fm::gdi::Surface& composition() { return *fm::gdi::bitmap_surface(chart().canvas().composition_bitmap()); }

  static void pump() { fm::pump_pending(); }

  TrueColourDisplay display;
  fm::testing::BlockScene<CVxChartCtrl> scene;
  HWND hwnd = nullptr;
};

}  // namespace vxchart::testing
