// The FIR filter block's computation: settings with their rules, the windowed-sinc design and a filter that
// keeps its history from one chunk of samples to the next. The block class wraps it; the engine's pulse stage
// runs it through FilterData on every chunk.
#pragma once

#include "math/analysis/Analysis.h"
#include "platform/com/HResult.h"
#include "platform/com/WinTypes.h"

#include <span>
#include <vector>

namespace fm::math {

enum FIR_FILTER_TYPE : SHORT {
  FIR_FILTER_LOW_PASS = 0,
  FIR_FILTER_HIGH_PASS = 1,
  FIR_FILTER_BAND_PASS = 2,
  FIR_FILTER_BAND_STOP = 3,
};

// The persisted settings, in stream order: "LowCut", "HighCut", "Coeff", "FilterType", "DWin".
struct FirSettings {
  float lowFrequencyCutoff = 0.2f;   // cycles per sample
  float highFrequencyCutoff = 0.3f;  // cycles per sample
  SHORT numOfCoeff = 5;
  SHORT filterType = FIR_FILTER_LOW_PASS;
  SHORT windowType = DIGITAL_WINDOW_RECTANGLE;
};

constexpr SHORT kMinCoefficients = 2;
constexpr SHORT kMaxCoefficients = 64;

// The coefficients h[0..N-1] for the settings, not normalised; N must be in 2..64.
std::vector<float> designFirCoefficients(const FirSettings& settings);

// Which cutoff a page writes first when both changed: each put is checked against what the filter holds at
// that moment, so HighFrequencyCutoff goes first exactly when it is above the stored LowFrequencyCutoff; then
// Low stays below High at every step and a valid band is never refused half-way.
inline bool writeHighCutoffFirst(float storedLow, float newHigh) { return newHigh > storedLow; }

class FirFilter {
 public:
  // How a put of a setting was taken: ignored (a not-wired put of the stored value, or of the cutoff the
  // filter type doesn't use), refused (the filter is released) or stored (and designed in user mode).
  enum class Put { Ignored, Refused, Stored };
  struct PutResult {
    Put outcome = Put::Ignored;
    bool lowCutoffReset = false;  // a band filter type reset LowFrequencyCutoff to 0.0: report it changed too
    HRESULT designStatus = S_OK;  // E_OUTOFMEMORY when the new design could not be made
  };
  struct PutContext {
    bool wired = false;
    bool userMode = true;  // at design time a valid value is only stored
  };

  FirFilter() = default;

  const FirSettings& settings() const { return m_settings; }

  PutResult putFilterType(SHORT value, PutContext context);
  PutResult putNumOfCoeff(SHORT value, PutContext context);
  PutResult putLowFrequencyCutoff(float value, PutContext context);
  PutResult putHighFrequencyCutoff(float value, PutContext context);
  PutResult putWindowType(SHORT value, PutContext context);

  // Takes settings as loaded, without checks, but with NumOfCoeff clamped into 2..64 so it can't size the
  // arrays wrongly; designs in user mode. Returns the design's status.
  HRESULT load(const FirSettings& settings, bool userMode);

  // DesignFirFilter: new coefficients from the settings and an empty history. S_OK or E_OUTOFMEMORY (then
  // the filter is released).
  HRESULT design();
  // Drops the coefficients and the history: nothing can be filtered until the next design.
  void release();

  bool canFilter() const { return !m_coefficients.empty(); }
  std::span<const float> coefficients() const { return m_coefficients; }

  // Filters lNumOfPoint samples as the continuation of the stream: out = h[0] x(now) + ... + h[N-1] x(now-N+1),
  // summed in single precision in that order. FALSE, with nothing touched, for a count that is not positive,
  // missing pointers or no filter. pfData and pfFilteredData may be the same array.
  BOOL FilterData(LONG lNumOfPoint, const float* pfData, float* pfFilteredData);

  // The run's filtering: S_OK with out holding in.size() samples, or TYPE_E_TYPEMISMATCH (out untouched)
  // when there is nothing to filter or no filter.
  HRESULT filterSamples(std::span<const float> in, std::vector<float>& out);

 private:
  PutResult store(PutContext context);
  PutResult refuse();

  FirSettings m_settings;
  std::vector<float> m_coefficients;  // h[0..N-1]; empty when released
  // The last N-1 input samples of the stream, oldest first, followed by room for one slice of new samples, so
  // each output reads one contiguous run of its N inputs.
  std::vector<float> m_window;
};

}  // namespace fm::math
