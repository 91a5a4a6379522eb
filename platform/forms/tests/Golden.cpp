// Golden screenshots: composed as the presenter composes them, compared channel by channel.
#include "platform/forms/tests/Golden.h"

#include <cstdlib>
#include <filesystem>

#include "platform/display/Presenter.h"
#include "platform/gdi/Surface.h"

namespace formstest {

namespace {

// The limit itself still passes: a channel off by 24 is a match, by 25 a miss.
constexpr int kTolerance = 24;
constexpr double kMissShare = 0.003;

// Copies the shot row by row into a 32-bit surface, for writing as a PNG. The index is widened
// before it is multiplied, so a large picture cannot overflow an int.
std::unique_ptr<fm::gdi::Surface> surface_of(const Shot& s) {
  auto out = fm::gdi::Surface::create(s.width, s.height, 32, {});
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) out->put(x, y, s.pixels[std::size_t(y) * std::size_t(s.width) + std::size_t(x)]);
  return out;
}

int channel(std::uint32_t v, int shift) { return int((v >> shift) & 0xFF); }

}  // namespace

Shot shot_of(HWND top_level) {
  Shot s;
  s.pixels = fm::display::composed_pixels(top_level, &s.width, &s.height);
  return s;
}

::testing::AssertionResult matches_golden(const Shot& shot, const std::string& name) {
  const std::filesystem::path golden = std::filesystem::path(FM_GOLDEN_DIR) / (name + ".png");
  const char* update = std::getenv("FM_UPDATE_GOLDEN");
  // Returns before any comparison, so with this setting a test passes whatever the picture shows.
  // Values other than 1 compare as usual.
  if (update && std::string(update) == "1") {
    if (!surface_of(shot)->write_png(golden.string())) return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess();
  }
  const auto want = fm::gdi::read_png(golden.string());
  if (!want) return ::testing::AssertionFailure() << "no golden " << golden << " (FM_UPDATE_GOLDEN=1 writes it)";
  // Checked first, because the loop reads the golden picture at the shot's coordinates.
  if (want->width() != shot.width || want->height() != shot.height)
    return ::testing::AssertionFailure() << name << ": " << shot.width << " x " << shot.height << ", golden "
                                         << want->width() << " x " << want->height();
  auto diff = fm::gdi::Surface::create(shot.width, shot.height, 32, {});
  long misses = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      const std::uint32_t a = shot.pixels[std::size_t(y) * std::size_t(shot.width) + std::size_t(x)];
      const std::uint32_t b = want->get(x, y);
      int worst = 0;
      // The worst of blue, green and red decides, so an error in one channel is not averaged away.
      // The top byte is not compared.
      for (int sh : {0, 8, 16}) worst = std::max(worst, std::abs(channel(a, sh) - channel(b, sh)));
      const bool miss = worst > kTolerance;
      misses += miss;
      // Misses are red on the shot at half brightness. The mask clears each channel's lowest bit,
      // so the shift cannot push it into the channel below.
      diff->put(x, y, miss ? 0xFF0000u : (a & 0xFEFEFE) >> 1);
    }
  // The fraction is dropped: 280 x 180 pixels give 151.2, so 151 misses pass and 152 fail.
  const long allowed = long(double(shot.width) * shot.height * kMissShare);
  if (misses <= allowed) return ::testing::AssertionSuccess();
  const std::filesystem::path out = std::filesystem::path(FM_GOLDEN_OUT);
  std::filesystem::create_directories(out);
  surface_of(shot)->write_png((out / (name + ".actual.png")).string());
  diff->write_png((out / (name + ".diff.png")).string());
  return ::testing::AssertionFailure() << name << ": " << misses << " pixels missed (" << allowed << " allowed); see "
                                       << (out / (name + ".diff.png"));
}

}  // namespace formstest
