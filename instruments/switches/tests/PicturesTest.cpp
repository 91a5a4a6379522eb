// The switch, LED and bar meter pictures drawn into memory DCs: what is lit, where the lever and the bar are, which
// labels are shown, and the scale's numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "instruments/switches/BarMeterPicture.h"
#include "instruments/switches/LedPicture.h"
#include "instruments/switches/ScaleTicks.h"
#include "instruments/switches/ToggleSwitchPicture.h"
#include "platform/gdi/Text.h"
#include "testing/TestContainer.h"

namespace fmvi {
namespace {

using Picture = fm::testing::TestContainer::Picture;

POINT centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Joins the recorded strings with a bar in the order they were drawn, so one comparison checks the
// texts, their number and their order.
std::string texts() {
  std::string out;
  for (const auto& t : fm::gdi::recorded_text()) out += (out.empty() ? "" : "|") + t.text;
  return out;
}

// Puts one space between labels; a scale without ticks gives an empty string.
std::string labels(double lo, double hi) {
  std::string out;
  for (const ScaleTick& t : scale_ticks(lo, hi)) out += (out.empty() ? "" : " ") + t.label;
  return out;
}

TEST(ScaleTicks, OneTwoFiveStepsBetweenFiveAndTenTicks) {
  // For 0 to 5 the search starts at a step of 0.1 and rejects 51, 26 and 11 ticks before a step of
  // 1 gives 6. For 0 to 200, steps of 10 and 20 give 21 and 11 ticks, so 50 is taken. The last
  // case has finite ends but a span that overflows to infinity, so only the lower end is returned.
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double lo, hi;
    const char* expected;
  } cases[] = {
      {0, 5, "0 1 2 3 4 5"},
      {5, 0, "0 1 2 3 4 5"},
      {0, 1, "0.0 0.2 0.4 0.6 0.8 1.0"},
      {0, 200, "0 50 100 150 200"},
      {-2.5, 2.5, "-2 -1 0 1 2"},
      {300, 700, "300 350 400 450 500 550 600 650 700"},
      {0.001, 10, "1 2 3 4 5 6 7 8 9 10"},  // 0 lies outside
      {60, 100, "60 65 70 75 80 85 90 95 100"},
      {3, 3, "3"},
      {nan, 1, "1"},
      {nan, nan, ""},
      {-1e308, 1e308, "-1e+308"},
  };
  // Scales that start at 0 also cover the sign of zero: rounding up a value just below 0 gives
  // negative zero, which must still be labelled without a minus.
  for (const Case& c : cases) EXPECT_EQ(labels(c.lo, c.hi), c.expected) << c.lo << " .. " << c.hi;
  // This range gives ten ticks from -7 to 2, so zero is reached in the middle of the scale by
  // counting up from a negative tick.
  for (const ScaleTick& t : scale_ticks(-7.5, 2.5)) EXPECT_NE(t.label, "-0");
}

// ---- LED ------------------------------------------------------------------------------------------------------

TEST(LedPicture, LitAndDarkShowTheirColourAndLabel) {
  // Each style is drawn lit and dark. The lamp colours are the look's defaults, as the test sets
  // no colour but the background.
  struct Case {
    bool lit;
    short style;
    COLORREF lamp;
    const char* label;
  } cases[] = {
      {true, kLedRound, RGB(255, 0, 0), "IR Against Rail"},
      {false, kLedRound, RGB(128, 0, 0), "off"},
      {true, kLedRectangle, RGB(255, 0, 0), "IR Against Rail"},
      {false, kLedRectangle, RGB(128, 0, 0), "off"},
  };
  for (const Case& c : cases) {
    Picture pic(80, 60);
    LedLook look;
    look.lit = c.lit;
    look.style = c.style;
    look.on_label = "IR Against Rail";
    look.off_label = "off";
    look.back = RGB(192, 192, 192);
    // Recording encloses just the draw call, so texts() holds what this picture drew and nothing
    // from an earlier case.
    fm::gdi::start_text_recording();
    const RECT bounds{0, 0, 80, 60};
    draw_led(pic.dc(), bounds, look);
    fm::gdi::stop_text_recording();
    const LedLayout l = led_layout(bounds, c.style, true, 15);
    // A round lamp is probed at its centre, clear of its outline. The rectangle is probed near a
    // corner instead, which shows that its colour reaches that far.
    const POINT p = c.style == kLedRound ? centre(l.lamp) : POINT{4, 4};  // a rectangle's corner, past its edge
    EXPECT_EQ(pic.pixel(p.x, p.y), c.lamp) << c.lit << " " << c.style;
    EXPECT_EQ(texts(), c.label) << c.lit << " " << c.style;
    if (c.style == kLedRound) {
      EXPECT_EQ(pic.pixel(0, 0), RGB(192, 192, 192)) << "background outside the lamp";
    }
  }
}

TEST(LedPicture, NoLabelGivesTheLampTheWholeHeight) {
  Picture pic(40, 40);
  LedLook look;
  look.lit = true;
  // Only the label of the other state is set. A lit lamp has no text to show, so no strip may be
  // kept free for a label.
  look.off_label = "dark only";
  fm::gdi::start_text_recording();
  draw_led(pic.dc(), {0, 0, 40, 40}, look);
  fm::gdi::stop_text_recording();
  EXPECT_EQ(texts(), "");
  const LedLayout l = led_layout({0, 0, 40, 40}, kLedRound, false, 15);
  // The lamp takes 36 of the 40 rows. The pixel check at row 36 would miss the lamp if a label
  // strip of 15 rows were still reserved below it.
  EXPECT_EQ(l.lamp.bottom - l.lamp.top, 36);
  EXPECT_EQ(pic.pixel(20, 36), RGB(255, 0, 0));
}

// Bounds too small for the lamp or the label, empty or upside down: nothing is drawn outside them (upside-down
// bounds are the same box the right way up, as the platform's fills take them).
TEST(LedPicture, TinyAndEmptyBoundsDrawNothingOutside) {
  constexpr COLORREF kUntouched = RGB(1, 2, 3);
  // The cases are an empty box, a single pixel at the origin, an upside-down box, a single pixel
  // away from the origin and a box 4 wide and 2 high.
  for (RECT r : {RECT{0, 0, 0, 0}, RECT{0, 0, 1, 1}, RECT{5, 5, 2, 2}, RECT{6, 6, 7, 7}, RECT{4, 4, 8, 6}}) {
    // The same box with its corners in order: {5, 5, 2, 2} becomes {2, 2, 5, 5}. Without this, no
    // pixel would count as inside the upside-down case and its permitted fill would fail the test.
    const RECT box{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                   std::max(r.top, r.bottom)};
    for (short style : {kLedRound, kLedRectangle}) {
      for (bool lit : {true, false}) {
        Picture pic(12, 12);
        const RECT all{0, 0, 12, 12};
        HBRUSH untouched = CreateSolidBrush(kUntouched);
        // The whole bitmap is first painted in a marker colour, so a stray pixel shows up whatever
        // colour the lamp, its edge or the label uses.
        FillRect(pic.dc(), &all, untouched);
        DeleteObject(untouched);
        LedLook look;
        look.style = style;
        look.lit = lit;
        look.on_label = look.off_label = "x";
        draw_led(pic.dc(), r, look);
        for (int y = 0; y < 12; ++y) {
          for (int x = 0; x < 12; ++x) {
            // Right and bottom are exclusive, as in GDI rectangles, so a box from 6 to 7 owns
            // exactly one pixel.
            const bool inside = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
            if (!inside) {
              EXPECT_EQ(pic.pixel(x, y), kUntouched)
                  << x << "," << y << " outside " << r.left << "," << r.top << "," << r.right << "," << r.bottom
                  << " style " << style << " lit " << lit;
            }
          }
        }
      }
    }
  }
}

// ---- Toggle switch --------------------------------------------------------------------------------------------

TEST(ToggleSwitchPicture, LeverUpWhenOnDownWhenOff) {
  for (bool on : {true, false}) {
    Picture pic(60, 50);
    ToggleSwitchLook look;
    look.on = on;
    look.caption = "Bit 0";
    look.on_label = "Closed";
    look.off_label = "Open";
    // White keeps the background apart from both the slot colour and the usual button face, so a
    // probe that missed the slot would not pass by chance.
    look.back = RGB(255, 255, 255);
    fm::gdi::start_text_recording();
    const RECT bounds{0, 0, 60, 50};
    draw_toggle_switch(pic.dc(), bounds, look);
    fm::gdi::stop_text_recording();
    // The layout is rebuilt from the line height that was really drawn, so the probed points match
    // the picture whatever font the machine supplies.
    const ToggleSwitchLayout l = toggle_switch_layout(bounds, fm::gdi::recorded_text().at(0).height, true);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // The centres of the two halves lie away from the raised edge, so they read the plain lever
    // face or the bare slot.
    const POINT up = centre(l.lever_up), down = centre(l.lever_down);
    EXPECT_EQ(pic.pixel(up.x, up.y), on ? face : kSlotColor) << on;
    EXPECT_EQ(pic.pixel(down.x, down.y), on ? kSlotColor : face) << on;
    EXPECT_EQ(texts(), "Bit 0|Closed|Open");
    EXPECT_LT(l.on_label.top, l.off_label.top) << "the on label names the upper position";
  }
}

// ---- Bar meter ------------------------------------------------------------------------------------------------

TEST(BarMeterPicture, BarFillsFromTheMinimumToTheValueClippedToTheScale) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  // With 100 rows, one row is one percent of the scale. 2.5 on 0 to 5 fills 50 rows, so the top is
  // 120 - 50 = 70. On the reversed scale 5 to 0, the value 1 is 80 percent of the way and the top
  // is 40. 4.99 gives 99.8 rows, which rounds to a full bar.
  const RECT well{10, 20, 30, 120};  // 100 rows
  struct Case {
    double value, min, max;
    LONG top;  // the fill's top row; 120 is empty
  } cases[] = {
      {2.5, 0, 5, 70},  {0, 0, 5, 120},   {5, 0, 5, 20},    {7, 0, 5, 20},     {-1, 0, 5, 120},
      {nan, 0, 5, 120}, {inf, 0, 5, 20},  {-inf, 0, 5, 120}, {3, 3, 3, 120},   {1, 5, 0, 40},
      {1, 0, inf, 120}, {0.5, 0, 1, 70},  {4.99, 0, 5, 20},
  };
  for (const Case& c : cases) {
    const RECT fill = bar_fill(well, c.value, c.min, c.max);
    EXPECT_EQ(fill.top, c.top) << c.value << " on " << c.min << ".." << c.max;
    // Only the top edge moves with the value. The other three stay on the well even for an empty
    // bar, which is a rectangle of no height at row 120.
    EXPECT_EQ(fill.bottom, 120);
    EXPECT_EQ(fill.left, 10);
    EXPECT_EQ(fill.right, 30);
  }
}

TEST(BarMeterPicture, DrawnBarReachesTheValuesHeight) {
  Picture pic(60, 130);
  BarMeterLook look;
  // The scale is left at the look's defaults, and the recorded labels 0 to 5 confirm which range
  // that is.
  look.value = 2.5f;
  look.back = RGB(192, 192, 192);
  fm::gdi::start_text_recording();
  const RECT bounds{0, 0, 60, 130};
  draw_bar_meter(pic.dc(), bounds, look);
  fm::gdi::stop_text_recording();
  EXPECT_EQ(texts(), "0|1|2|3|4|5");
  int label_width = 0;
  // The layout needs the widest label, so each recorded text is measured again in the same DC to
  // arrive at the well that was drawn.
  for (const auto& t : fm::gdi::recorded_text()) {
    SIZE size{};
    GetTextExtentPoint32A(pic.dc(), t.text.c_str(), static_cast<int>(t.text.size()), &size);
    label_width = std::max<int>(label_width, size.cx);
  }
  const BarMeterLayout l = bar_meter_layout(bounds, fm::gdi::recorded_text().at(0).height, label_width);
  const RECT fill = bar_fill(l.well, 2.5, 0, 5);
  const LONG x = (l.well.left + l.well.right) / 2;
  // Doubling the filled rows instead of halving the well avoids integer division, which would hide
  // a difference of one row.
  EXPECT_EQ((l.well.bottom - fill.top) * 2, l.well.bottom - l.well.top) << "half the well";
  EXPECT_EQ(pic.pixel(x, fill.top), RGB(0, 0, 255));
  EXPECT_EQ(pic.pixel(x, l.well.bottom - 1), RGB(0, 0, 255));
  // The row just above the fill must be white while the fill's own top row is blue; together they
  // fix the edge of the bar to a single row.
  EXPECT_EQ(pic.pixel(x, fill.top - 1), RGB(255, 255, 255));
  EXPECT_EQ(pic.pixel(x, l.well.top), RGB(255, 255, 255));
}

}  // namespace
}  // namespace fmvi
