// The display device's format and system palette.
#include "platform/gdi/Display.h"

#include <utility>

namespace fm::gdi {
namespace {

constexpr RGBQUAD q(BYTE r, BYTE g, BYTE b) { return RGBQUAD{b, g, r, 0}; }

// The 16-colour device's palette; its entries 0-7 and 8-15 are also the first and last eight static colours
// of a 256-colour device, so that inverting an index inverts its colour.
const RGBQUAD kStatic16[16] = {
    q(0, 0, 0),       q(0x80, 0, 0),    q(0, 0x80, 0),    q(0x80, 0x80, 0),
    q(0, 0, 0x80),    q(0x80, 0, 0x80), q(0, 0x80, 0x80), q(0xC0, 0xC0, 0xC0),
    q(0x80, 0x80, 0x80), q(0xFF, 0, 0), q(0, 0xFF, 0),    q(0xFF, 0xFF, 0),
    q(0, 0, 0xFF),    q(0xFF, 0, 0xFF), q(0, 0xFF, 0xFF), q(0xFF, 0xFF, 0xFF),
};

struct DisplayState {
  int colours = 16;
  std::vector<RGBQUAD> palette;
};

DisplayState& state() {
  static DisplayState s = [] {
    DisplayState d;
    d.palette.assign(kStatic16, kStatic16 + 16);
    return d;
  }();
  return s;
}

int index_bits(int colours) {
  int b = 1;
  while ((1 << b) < colours) ++b;
  return b;
}

}  // namespace

void set_display_colours(int colours) {
  DisplayState& s = state();
  if (colours != 0 && colours != 2 && (colours < 16 || colours > 256)) colours = 16;
  s.colours = colours;
  s.palette.clear();
  if (colours == 2) {
    s.palette = {q(0, 0, 0), q(0xFF, 0xFF, 0xFF)};
  } else if (colours >= 16) {
    s.palette.assign(std::size_t(colours), q(0, 0, 0));
    for (int i = 0; i < 8; ++i) {
      s.palette[std::size_t(i)] = kStatic16[i];
      s.palette[std::size_t(colours - 8 + i)] = kStatic16[8 + i];
    }
    // The free entries between the static colours: a colour cube, so RGB requests find something close.
    int free = colours - 16;
    for (int i = 0; i < free; ++i) {
      int r = i % 6, g = (i / 6) % 6, b = (i / 36) % 6;
      s.palette[std::size_t(8 + i)] = q(BYTE(r * 51), BYTE(g * 51), BYTE(b * 51));
    }
  }
}

const std::vector<RGBQUAD>& standard_palette16() {
  static const std::vector<RGBQUAD> p(kStatic16, kStatic16 + 16);
  return p;
}

int display_colours() { return state().colours; }
const std::vector<RGBQUAD>& system_palette() { return state().palette; }

std::unique_ptr<Surface> create_display_surface(int width, int height) {
  const DisplayState& s = state();
  if (s.colours == 2) return Surface::create(width, height, 1, s.palette);
  if (s.colours == 0) return Surface::create(width, height, 32, {});
  return Surface::create(width, height, 8, s.palette, index_bits(s.colours));
}

void swap_display_greys_for_test() {
  DisplayState& s = state();
  if (s.colours < 16) return;
  std::swap(s.palette[7], s.palette[std::size_t(s.colours - 8)]);
}

void reset_display() { set_display_colours(16); }

}  // namespace fm::gdi
