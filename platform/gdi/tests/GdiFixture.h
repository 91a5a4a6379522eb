// A memory DC over a display-format (16-colour palette) bitmap, reset display and printer per test.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/gdi/Display.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Printer.h"
#include "platform/gdi/Surfaces.h"

class GdiTest : public ::testing::Test {
protected:
  void SetUp() override {
    fm::gdi::reset_display();
    fm::gdi::reset_printer();
  }
  void TearDown() override {
    for (HDC d : m_dcs) DeleteDC(d);
    for (HGDIOBJ o : m_objects) DeleteObject(o);
    std::error_code ec;
    if (!m_temp.empty()) std::filesystem::remove_all(m_temp, ec);
  }

  // A folder of this test's own, removed afterwards.
  std::filesystem::path temp_dir() {
    if (m_temp.empty()) {
      m_temp = std::filesystem::temp_directory_path() /
               ("gdi-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
      std::filesystem::create_directories(m_temp);
    }
    return m_temp;
  }

  // A memory DC holding a w x h bitmap in the display's format, filled with index `fill`.
  HDC surface_dc(int w, int h, int fill = 0) {
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    HDC d = CreateCompatibleDC(screen);
    HBITMAP bm = CreateCompatibleBitmap(screen, w, h);
    DeleteDC(screen);
    SelectObject(d, bm);
    m_dcs.push_back(d);
    m_objects.push_back(bm);
    fill_index(d, RECT{0, 0, w, h}, fill);
    return d;
  }
  void fill_index(HDC d, RECT r, int index) {
    HBRUSH b = CreateSolidBrush(PALETTEINDEX(WORD(index)));
    FillRect(d, &r, b);
    DeleteObject(b);
  }
  // Palette index of a pixel (the default palette maps colours back to their index).
  int index_at(HDC d, int x, int y) {
    COLORREF c = GetPixel(d, x, y);
    if (c == CLR_INVALID) return -1;
    PALETTEENTRY e[16];
    GetSystemPaletteEntries(d, 0, 16, e);
    for (int i = 0; i < 16; ++i)
      if (RGB(e[i].peRed, e[i].peGreen, e[i].peBlue) == c) return i;
    return -2;
  }
  // One character per pixel of a row: hex digit of the index.
  std::string row_text(HDC d, int y, int x0, int x1) {
    std::string s;
    for (int x = x0; x < x1; ++x) s.push_back("0123456789ABCDEF"[index_at(d, x, y) & 15]);
    return s;
  }
  // The same from the surface itself, past any clipping.
  std::string raw_row(HDC d, int y, int x0, int x1) {
    std::string s;
    fm::gdi::Surface* surf = fm::gdi::dc_surface(d);
    for (int x = x0; x < x1; ++x) s.push_back("0123456789ABCDEF"[surf->get(x, y) & 15]);
    return s;
  }
  // Bounding box of the pixels of one index.
  RECT ink_box(HDC d, int w, int h, int index) {
    RECT r{w, h, -1, -1};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (index_at(d, x, y) == index) {
          r.left = std::min<LONG>(r.left, x);
          r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x + 1);
          r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    return r;
  }
  template <class T> T keep(T obj) {
    m_objects.push_back(obj);
    return obj;
  }

  std::vector<HDC> m_dcs;
  std::vector<HGDIOBJ> m_objects;
  std::filesystem::path m_temp;
};
