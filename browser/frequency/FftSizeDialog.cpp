/*
 * Splits a screen compression into an FFT point count and an averaging factor, and joins them
 * again when the dialog is confirmed. Entry i of the list is the smallest count times 2^i, so
 * CheckFftSize can use the index as a shift; it needs the same list and maximum compression that
 * FftSizeDialogChoices was given.
 */
#include "browser/frequency/FftSizeDialog.h"

#include "browser/frequency/TransformDriver.h"

namespace kestraex {

FftSizeChoices FftSizeDialogChoices(int plotColumns, int compression, int maxCompression) {
  FftSizeChoices c;
  const int n2 = TransformDriver::LargestPowerOfTwo(plotColumns);
  int count = n2, rest = compression;
  // Moves factors of two from the averaging into the count. With n2 = 512, compression 12 gives
  // 2048 points and averaging 3.
  while (count < TransformDriver::kMaxPoints && rest % 2 == 0 && rest > 0) {
    count *= 2;
    rest /= 2;
  }
  c.DefaultAveraging = rest;
  for (long value = n2, factor = 1; value <= TransformDriver::kMaxPoints && factor <= maxCompression;
       value *= 2, factor *= 2) {
    if (value == count) c.DefaultIndex = static_cast<int>(c.Counts.size());
    c.Counts.push_back(static_cast<int>(value));
  }
  return c;
}

FftSizeVerdict CheckFftSize(const FftSizeChoices& choices, int countIndex, long averaging, int compression,
                            int maxCompression) {
  FftSizeVerdict v;
  if (countIndex < 0 || countIndex >= static_cast<int>(choices.Counts.size())) {
    v.Compression = compression;
    return v;
  }
  const int count = choices.Counts[static_cast<std::size_t>(countIndex)];
  const bool full = count == TransformDriver::kMaxPoints;
  if (averaging < 1) {
    v.Message = 83;
    return v;
  }
  // An even averaging could be halved by taking the next larger count, so it is accepted only at
  // the largest.
  if (averaging % 2 == 0 && !full) {
    v.Message = 84;
    v.Arguments = {std::to_string(TransformDriver::kMaxPoints)};
    return v;
  }
  // Widened before the shift so that a large entry cannot overflow ahead of the comparison.
  const long long newCompression = static_cast<long long>(averaging) << countIndex;
  if (newCompression > maxCompression) {
    // The largest value that would be accepted: a maximum of 50 at index 2 gives 12, lowered to
    // the odd 11.
    long largest = maxCompression >> countIndex;
    if (largest % 2 == 0 && !full) --largest;
    v.Message = 85;
    v.Arguments = {std::to_string(largest), std::to_string(count)};
    return v;
  }
  v.Compression = static_cast<int>(newCompression);
  return v;
}

}  // namespace kestraex
