// The transforms come in two builds: eight lanes for processors with AVX2 and four lanes for any processor.
// The wider one runs where the processor has it; tests switch to the other to hold both to the same bits.
#pragma once

namespace fm::math {

void useFourLaneFft(bool on);

}  // namespace fm::math
