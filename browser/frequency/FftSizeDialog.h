// The choices of the "FFT Window Type, Size, and Averaging" dialog: the point counts it offers, the default
// count and averaging, and the checks of OK that give the new screen compression.
#pragma once

#include <string>
#include <vector>

namespace kestraex {

struct FftSizeChoices {
  std::vector<int> Counts;  // N2, 2 N2, 4 N2 ... while at most 16384 and the factor within the maximum compression
  int DefaultIndex = 0;
  int DefaultAveraging = 1;
};

FftSizeChoices FftSizeDialogChoices(int plotColumns, int compression, int maxCompression);

struct FftSizeVerdict {
  int Message = 0;  // 0 accepted; 83, 84 or 85 keep the dialog open
  std::vector<std::string> Arguments;
  int Compression = 0;  // the new screen compression when accepted
};

// countIndex -1: no count selected (the current compression stays).
FftSizeVerdict CheckFftSize(const FftSizeChoices& choices, int countIndex, long averaging, int compression,
                            int maxCompression);

}  // namespace kestraex
