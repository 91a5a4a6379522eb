/*
 * Both constructors replace the data file before they start the browser, because Start names that
 * file on its default command line, and then size the window so that its client area has the asked
 * dimensions. Pixel reads the window's surface and Picture turns those reads into text rows that a
 * test can compare. PixelsDifferingFromReviewed works on a device context alone and needs no
 * ShownFile.
 */
#include "browser/testing/ShownFile.h"

#include "browser/testing/MachineFiles.h"
#include "platform/gdi/Surface.h"
#include "platform/gdi/Surfaces.h"
#include "platform/gdi/WindowSurfaces.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Window.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kestraex::testing {

// The value sits in the upper 14 bits and the mark pattern in the lower two: 5 becomes 21 on
// channel 0 and 20 on the others.
std::uint16_t Unmarked(int value, int channel) {
  return static_cast<std::uint16_t>((value << 2) | (channel == 0 ? 1 : 0));
}

ShownFile::ShownFile(const kestra::testing::KestraFixture& file, int width, int height) {
  WriteWindowsFile(kDataFile, file.build());
  started = run.Start();
  SetClient(width, height);
}

ShownFile::ShownFile(kestra::TavisHeader header, std::uint64_t dataBytes, int width, int height) {
  // The count goes in before EncodeHeader, which writes the header that claims the samples.
  header.DataByteCount = static_cast<std::uint32_t>(dataBytes);
  WriteWindowsFile(kDataFile, kestra::EncodeHeader(header));
  // Growing the file makes the added bytes read as zero without the test building them in memory.
  std::filesystem::resize_file(fm::map_path(kDataFile), header.HeaderSize + dataBytes);
  started = run.Start();
  SetClient(width, height);
}

void ShownFile::SetClient(int width, int height) {
  if (!run.Main()) return;
  RECT r{0, 0, width, height};
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, TRUE);
  SetWindowPos(run.Main(), nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
  RECT client;
  GetClientRect(run.Main(), &client);
  // A menu bar that wraps changes the client height; the size asked for is what the tests describe.
  if (client.bottom != height || client.right != width) {
    r = {0, 0, width, height};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, TRUE);
    // The second call adds what the first one missed: if a wrapped menu left 460 of 480 rows, the
    // window grows by another 20.
    SetWindowPos(run.Main(), nullptr, 0, 0, r.right - r.left + (width - client.right),
                 r.bottom - r.top + (height - client.bottom), SWP_NOMOVE | SWP_NOZORDER);
  }
}

int PixelsDifferingFromReviewed(HDC dc, const std::string& folder, const std::string& name) {
  if (const char* review = std::getenv("KESTRAEX_WRITE_PICTURES"))
    return fm::gdi::write_dc_png(dc, std::string(review) + "/" + name) ? 0 : -1;
  const std::string written = (std::filesystem::temp_directory_path() / name).string();
  if (!fm::gdi::write_dc_png(dc, written)) return -1;
  auto reviewed = fm::gdi::read_png(folder + "/" + name);
  auto drawn = fm::gdi::read_png(written);
  // A missing or differently sized picture must end here, since the loop reads both pictures at
  // the same coordinates.
  if (!reviewed || !drawn || drawn->width() != reviewed->width() || drawn->height() != reviewed->height()) return -1;
  int differing = 0;
  for (int y = 0; y < drawn->height(); ++y)
    for (int x = 0; x < drawn->width(); ++x) differing += drawn->get(x, y) != reviewed->get(x, y);
  return differing;
}

std::uint32_t ShownFile::Pixel(int x, int y) const {
  const fm::gdi::Surface* s = fm::gdi::window_surface(run.Main());
  // A missing surface or a point outside it gives 0xFFFFFFFF, which Picture prints as 'F' unless
  // the background has that value.
  return s && s->contains(x, y) ? s->get(x, y) : 0xFFFFFFFF;
}

std::string ShownFile::Picture(int x0, int x1, int y0, int y1) const {
  std::string out;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const std::uint32_t v = Pixel(x, y);
      // Only the low four bits are shown, so colours that differ above them look alike, except
      // that the background is compared whole.
      out += v == static_cast<std::uint32_t>(b.Colours.Background) ? '.' : "0123456789ABCDEF"[v & 15];
    }
    out += '\n';
  }
  return out;
}

}  // namespace kestraex::testing
