// The frequency data file: ten header lines describing the transform, a column header and one line per bin
// 0 .. M/2 in one of four layouts, every line ending CR LF. The file appears only when it is whole.
#pragma once

#include "browser/text/NumberText.h"
#include "browser/transform/FixedPoint.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace kestraex {

enum class FrequencyFileType { DbAndMag = 0, CosineAndSine = 1, MagAndRadians = 2, MagAndDegrees = 3 };

struct FrequencyFileInputs {
  std::string FileName;  // the data file's name without its folder
  int Channel = 0;       // counted from 0
  // Times of the first scan of the first, the middle (M div 2) and the last point, in seconds.
  double LeftSeconds = 0, CenterSeconds = 0, RightSeconds = 0;
  bool Milliseconds = false;  // the time readouts show milliseconds
  TimeTextOptions TimeOptions;
  int ScreenCompression = 1;
  int InputAveraging = 1;
  int TransformMode = 0;  // 0 DFT (rectangular), 1 windowed
  int WindowType = 2;
  int SmoothingWidth = 1;
  int PointCount = 0;  // M
  int Exponent = 0;
  int Mean = 0;
  double SampleInterval = 1.0;  // seconds per scan
  double Slope = 1.0, Intercept = 0.0;
  int LabelDecimals = 0;
  bool BlankSeparator = false;
  std::span<const kx::ComplexPair> Spectrum;  // bins 0 .. M/2 at least
  std::span<const std::uint32_t> Power;       // the smoothed power, bins 0 .. M/2 (type 0)
};

std::string FrequencyFileText(const FrequencyFileInputs& in, FrequencyFileType type);

// Writes the text to target through a temporary name; 0 on success, else 1 after message 3 (and 4 when
// the close fails too) went to the sink with the target's name.
using FrequencyFileMessageSink = std::function<void(int id, const std::string& name)>;
struct FrequencyFileSeams {
  bool FailWrite = false;
  bool FailClose = false;
};
int WriteFrequencyFile(const std::string& target, const std::string& text, const FrequencyFileMessageSink& message,
                       const FrequencyFileSeams& seams = {});

}  // namespace kestraex
