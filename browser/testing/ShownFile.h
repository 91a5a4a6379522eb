// A browser showing a file of the test's making in a client area of a chosen size, with the view built.
#pragma once

#include "browser/testing/RunningBrowser.h"
#include "platform/com/WinTypes.h"
#include "recorder/kestra/testing/KestraFixture.h"

#include <cstdint>
#include <string>

namespace kestraex::testing {

// A sample word of a value with the channel's unmarked pattern (01 on channel 0, 00 elsewhere).
std::uint16_t Unmarked(int value, int channel);

// A DC's picture against the reviewed PNG `name` in `folder`: the number of differing pixels, -1 when a picture is
// missing or of another size. With KESTRAEX_WRITE_PICTURES set, the picture is written into that folder instead
// (for review) and 0 returned.
int PixelsDifferingFromReviewed(HDC dc, const std::string& folder, const std::string& name);

class ShownFile {
 public:
  // Writes the file as kDataFile and starts the browser with a client of width x height.
  ShownFile(const kestra::testing::KestraFixture& file, int width, int height);
  // A sparse file: the header claims `dataBytes` of zeroed samples that are never written.
  ShownFile(kestra::TavisHeader header, std::uint64_t dataBytes, int width, int height);

  void SetClient(int width, int height);
  // Pixels of the window's client as text rows ('.' background index B, else the hex index), for x0..x1, y0..y1.
  std::string Picture(int x0, int x1, int y0, int y1) const;
  std::uint32_t Pixel(int x, int y) const;

  RunningBrowser run;
  Browser& b = run.b;
  bool started = false;
};

}  // namespace kestraex::testing
