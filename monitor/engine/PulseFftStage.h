// The pulse spectrum stage, User2's handler, on every infrared pulse history the pulse stage hands on (1025
// samples, the newest 1024 in elements 0 to 1023, oldest first): the rail options of the main menu, the
// compensated signal on the IFFT window, the amplitude spectra of the whole history (1024 points), its newest
// half (512) and its newest quarter (256) on the rail-evaluation window, and the spectral heart-rate estimate.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "monitor/engine/EngineControls.h"
#include "monitor/engine/EngineState.h"
#include "monitor/engine/Transforms.h"
#include "monitor/globals/Globals.h"
#include "platform/com/Variant.h"

namespace pulsara {

inline constexpr double kSpectrumRail = 4.8;

// "Do zeroing rails": every sample at or above the upper rail, then every one below the lower rail, set to 0.
void zero_rails(std::span<double> d);

// "Do Sin Compensation" on the samples: R's row 0 the signed position of a sample in its rail run (1, 2 ... L
// above the rail, -1 ... -L below it), row 1 the run's signed length, row 2 the half-sine arch of height L/divisor
// added to each run, outward from its rail. Returns R, 3 rows by a column per sample. The last sample's length
// stays as counted.
ColumnTable compensate_sine(std::span<double> d, float divisor, double pi);

// |X(k)| / (n/2) for k = 0 to n/2, as Singles: an amplitude a at a bin shows as a.
std::vector<float> amplitude_spectrum(std::span<const double> re, std::span<const double> im, std::size_t n);

// One history: User2.InputX in, a one-dimensional array of Singles, bounds 0 to 1024; anything else throws a
// DispatchException (type mismatch) before anything changes. Gives nothing to put out.
std::optional<fm::Variant> run_pulse_spectrum(EngineState& state, Globals& g, EngineControls& controls,
                                              const fm::Variant& history);

}  // namespace pulsara
