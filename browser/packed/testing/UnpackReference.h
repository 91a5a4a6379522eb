// The unpacked words of a packed file worked out from the layout rules alone, as the oracle of the reader: each
// stored sample is drawn at its block's middle ((d - 1) div 2 scans before its scan; the final scan's words at
// the final scan), positions between two drawn samples get the linear ramp rounded half away from zero,
// positions before a channel's first sample repeat it, and a channel with d = 1 keeps its words as stored.
#pragma once

#include <cstdint>
#include <vector>

namespace kestraex::testing {

// scans x divisors.size() words; positions after a growing file's last drawn sample are 0.
std::vector<std::uint16_t> UnpackReference(const std::vector<int>& divisors, std::uint64_t scans, bool finished,
                                           const std::vector<std::uint16_t>& stored);

}  // namespace kestraex::testing
