/*
 * Checks the text of the exported spectrum table and how it reaches the disk. The format checks
 * use a small hand-made spectrum whose printed values can be worked out on paper, while another
 * takes a tone through TransformDriver and hands its results to FrequencyFileText. Lines splits
 * the text for indexing: eleven heading lines come first, so bin k stands at index 11 + k. The
 * last test writes real files and looks at the folder afterwards.
 */
#include "browser/frequency/FrequencyFile.h"

#include "browser/frequency/tests/Signals.h"
#include "platform/services/MachineRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace kestraex {
namespace {

// M 8, Exponent 0, Slope 1, 0.125 s scans; bin 2 = (1000, -500), the other bins 0.
struct EightPoints {
  std::vector<kx::ComplexPair> spectrum = std::vector<kx::ComplexPair>(8);
  std::vector<std::uint32_t> power = std::vector<std::uint32_t>(5);
  FrequencyFileInputs in;
  EightPoints() {
    spectrum[2] = {1000, -500};
    // This is 1000 squared plus 500 squared, so power and spectrum agree; the magnitude is
    // 1118.03.
    power[2] = 1250000;
    in.FileName = "RUN7.KTQ";
    in.Channel = 1;
    in.LeftSeconds = 1.5;
    in.CenterSeconds = 2.0;
    in.RightSeconds = 2.375;
    in.ScreenCompression = 4;
    in.InputAveraging = 1;
    in.TransformMode = 1;
    in.WindowType = 3;
    in.SmoothingWidth = 2;
    in.PointCount = 8;
    in.Mean = 400;
    in.SampleInterval = 0.125;
    in.LabelDecimals = 1;
    in.Spectrum = spectrum;
    in.Power = power;
  }
};

// Splits at CR LF, so a bare LF stays inside its line. Text after the last CR LF is reported and
// dropped. A function that returns a value cannot use ASSERT macros, so it leaves the loop itself.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto end = text.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "a line without CR LF";
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// One bin is 1 / (8 * 0.125 s) = 1 Hz. The cosine and sine are the spectrum's parts divided by 16
// at this length, the sine with its sign turned: 1000 / 16 = 62.5 and 500 / 16 = 31.25. Bin 0
// carries the mean instead, a word value of 400 being 100 raw counts.
TEST(FrequencyFile, WholeFileOfEightPointsCosineAndSine) {
  EightPoints f;
  EXPECT_EQ(FrequencyFileText(f.in, FrequencyFileType::CosineAndSine),
            "FILE = RUN7.KTQ\r\n"
            "CHANNEL = 2\r\n"
            "TBF OF LEFT POINT = 1.500 \r\n"
            "TBF OF CENTER POINT = 2.000 \r\n"
            "TBF OF RIGHT POINT = 2.375 \r\n"
            "SCREEN COMPRESSION = 4\r\n"
            "INPUT AVERAGING = 1\r\n"
            "WINDOW TYPE = Hamming\r\n"
            "FRQ SMOOTHING FACTOR = 1\r\n"
            "POINTS = 8\r\n"
            "FRQ     COSINE       SINE\r\n"
            " .0, 1.0000E+02, 0.0000E+00\r\n"
            "1.0, 0.0000E+00, 0.0000E+00\r\n"
            "2.0, 6.2500E+01, 3.1250E+01\r\n"
            "3.0, 0.0000E+00, 0.0000E+00\r\n"
            "4.0, 0.0000E+00, 0.0000E+00\r\n");
}

// The mode 0 case prints a rectangular window although WindowType is 3. In the dB case bin 0 has
// no power but still prints a finite level, 20 log10(1/8) = -18.06; bin 2 gives 10 log10(1250000)
// + 20 log10(2/8) = 60.97 - 12.04 = 48.93.
TEST(FrequencyFile, BinLinesOfEachTypeAndSeparator) {
  struct Case {
    FrequencyFileType type;
    bool blank;
    int transformMode;
    const char *window, *header, *bin0, *bin2, *smoothing;
  };
  const Case cases[] = {
      {FrequencyFileType::DbAndMag, false, 0, "rectangular", "FRQ     DB       MAG", " .0,-18.06, 0.0000E+00",
       "2.0, 48.93, 6.9877E+01", "2"},
      {FrequencyFileType::CosineAndSine, true, 1, "Hamming", "FRQ     COSINE       SINE", " .0  1.0000E+02  0.0000E+00",
       "2.0  6.2500E+01  3.1250E+01", "1"},
      {FrequencyFileType::MagAndRadians, false, 1, "Hamming", "FRQ       MAG     RADIANS", " .0, 1.0000E+02, 0.0000",
       "2.0, 6.9877E+01,-0.4636", "1"},
      {FrequencyFileType::MagAndDegrees, false, 1, "Hamming", "FRQ       MAG     DEGREES", " .0, 1.0000E+02,   0.00",
       "2.0, 6.9877E+01, -26.57", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    EightPoints f;
    f.in.BlankSeparator = c.blank;
    f.in.TransformMode = c.transformMode;
    const auto lines = Lines(FrequencyFileText(f.in, c.type));
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[7], std::string("WINDOW TYPE = ") + c.window);
    EXPECT_EQ(lines[8], std::string("FRQ SMOOTHING FACTOR = ") + c.smoothing);
    EXPECT_EQ(lines[10], c.header);
    EXPECT_EQ(lines[11], c.bin0);
    EXPECT_EQ(lines[13], c.bin2);
  }
}

TEST(FrequencyFile, FrequencyColumnIsAsWideAsTheHighestFrequency) {
  // 1024 points of 0.1 ms scans: 5000 Hz at the top, bin width 9.765625 Hz (32 x = 312.5: no decimals);
  // the highest frequency's text has 5 blanks, which every frequency loses.
  std::vector<kx::ComplexPair> spectrum(1024);
  std::vector<std::uint32_t> power(513);
  FrequencyFileInputs in;
  in.PointCount = 1024;
  in.SampleInterval = 0.0001;
  in.LabelDecimals = 0;
  in.Spectrum = spectrum;
  in.Power = power;
  auto lines = Lines(FrequencyFileText(in, FrequencyFileType::CosineAndSine));
  ASSERT_EQ(lines.size(), 11u + 513u);
  EXPECT_EQ(lines[10], "FRQ     COSINE       SINE");
  EXPECT_EQ(lines[11].substr(0, 6), "   0.,");
  EXPECT_EQ(lines[12].substr(0, 6), "  10.,");
  EXPECT_EQ(lines.back().substr(0, 6), "5000.,");
  // The buffers keep their 1024-point sizes here, so this shows that PointCount sets the number of
  // bin lines, M/2 + 1 = 501.
  in.PointCount = 1000;
  lines = Lines(FrequencyFileText(in, FrequencyFileType::DbAndMag));
  EXPECT_EQ(lines.size(), 11u + 501u);
}

// Twenty whole cycles in 1000 points put the tone on bin 20 without leakage. A phase of -pi/2
// turns the cosine into a sine: it lands in the sine column as +2.5, while the phase column reads
// -pi/2.
TEST(FrequencyFile, PureCosineAndSineAfterADft) {
  struct Case {
    double phase;  // radians of the signal at point 0
    double cosine, sine, radians;
  };
  const Case cases[] = {{0.0, 2.5, 0.0, 0.0}, {-M_PI / 2, 0.0, 2.5, -1.5708}};
  for (const auto& c : cases) {
    // 1000 points, a tone of 2.5 engineering units (1000 raw counts of 0.0025) on bin 20.
    testsignals::Signal tone(
        [&](std::int64_t s) { return static_cast<int>(std::lround(1000 * std::cos(2 * M_PI * 20 * double(s) / 1000.0 + c.phase))); }, 500);
    TransformRequest r;
    r.PlotWidth = 1000;
    r.PaneWidth = 500;
    r.LeftLimit = -500;
    r.RightLimit = 499;
    TransformDriver d;
    ASSERT_EQ(d.Run(r, tone), 0);
    FrequencyFileInputs in;
    in.PointCount = 1000;
    // The spectrum is scaled by a power of two that depends on the run, so the amplitudes come out
    // right only with this run's Exponent.
    in.Exponent = d.State.Exponent;
    in.Mean = d.State.Mean;
    in.Slope = 0.0025;
    in.SampleInterval = 0.001;
    in.LabelDecimals = 1;
    in.Spectrum = d.Spectrum;
    in.Power = d.View.S.Power;
    // Field 0 is the frequency. The split relies on the comma separator; std::stod skips the
    // blanks in front of a number.
    auto value = [](const std::string& line, int field) {
      std::stringstream s(line);
      std::string cell;
      for (int i = 0; i <= field; ++i) std::getline(s, cell, ',');
      return std::stod(cell);
    };
    const auto cs = Lines(FrequencyFileText(in, FrequencyFileType::CosineAndSine));
    EXPECT_NEAR(value(cs[11 + 20], 1), c.cosine, 0.01);
    EXPECT_NEAR(value(cs[11 + 20], 2), c.sine, 0.01);
    const auto mp = Lines(FrequencyFileText(in, FrequencyFileType::MagAndRadians));
    EXPECT_NEAR(value(mp[11 + 20], 1), 2.5, 0.01);
    EXPECT_NEAR(value(mp[11 + 20], 2), c.radians, 0.001);
  }
}

// Binary mode keeps CR LF as two bytes, so the contents compare exactly.
std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The first seam gives message 3 and the second message 4; with both set they come in that order.
// Each failing case must return 1, keep the earlier contents and leave no .tmp file behind, and
// the successful write at the end must leave none either.
TEST(FrequencyFile, AFailedWriteReportsAndLeavesTheOldFile) {
  const std::string target = "C:\\SPECTRUM.FRQ";
  const auto host = fm::map_path(target);
  struct Case {
    FrequencyFileSeams seams;
    std::vector<int> messages;
  };
  const Case cases[] = {{{true, false}, {3}}, {{true, true}, {3, 4}}, {{false, true}, {4}}};
  for (const auto& c : cases) {
    { std::ofstream(host, std::ios::binary) << "older"; }
    std::vector<int> messages;
    EXPECT_EQ(WriteFrequencyFile(target, "new\r\n", [&](int id, const std::string& name) {
                messages.push_back(id);
                EXPECT_EQ(name, target);
              }, c.seams), 1);
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(Slurp(host), "older");
    for (const auto& e : std::filesystem::directory_iterator(host.parent_path()))
      EXPECT_NE(e.path().extension(), ".tmp") << e.path();
  }
  std::vector<int> messages;
  EXPECT_EQ(WriteFrequencyFile(target, "new\r\n", [&](int id, const std::string&) { messages.push_back(id); }), 0);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(Slurp(host), "new\r\n");
  for (const auto& e : std::filesystem::directory_iterator(host.parent_path()))
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

}  // namespace
}  // namespace kestraex
