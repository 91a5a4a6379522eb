// The FIR filter block: a windowed-sinc filter that keeps its history from one input array to the next. The
// engine's pulse stage puts each chunk into ValueIn and reads ValueOut back at once.
#pragma once

#include <vector>

#include "math/base/MathBaseCtrl.h"
#include "math/blocks/UserModeBlock.h"
#include "math/fir/FirFilter.h"

namespace fmmath {

class CFIRFilterCtrl final : public UserModeBlock<CFIRFilterCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  enum Dispid : DISPID {
    DISPID_FilterType = 1,
    DISPID_NumOfCoeff = 2,
    DISPID_LowFrequencyCutoff = 3,
    DISPID_HighFrequencyCutoff = 4,
    DISPID_WindowType = 5,
    DISPID_ValueIn = 6,
    DISPID_ValueOut = 7,
    DISPID_Operate = 8,
    DISPID_FilterData = 9,
  };

  CFIRFilterCtrl();

  HRESULT get_FilterType(SHORT* out);
  HRESULT put_FilterType(SHORT value);
  HRESULT get_NumOfCoeff(SHORT* out);
  HRESULT put_NumOfCoeff(SHORT value);
  HRESULT get_LowFrequencyCutoff(float* out);
  HRESULT put_LowFrequencyCutoff(float value);
  HRESULT get_HighFrequencyCutoff(float* out);
  HRESULT put_HighFrequencyCutoff(float value);
  HRESULT get_WindowType(SHORT* out);
  HRESULT put_WindowType(SHORT value);
  HRESULT get_ValueIn(VARIANT* out);
  HRESULT put_ValueIn(const VARIANT& value);
  HRESULT get_ValueOut(VARIANT* out);
  HRESULT put_ValueOut(const VARIANT& value);
  HRESULT Operate(VARIANT* out);
  // Late-bound: the count, then the input and output as float arrays by reference, or as references to their
  // first floats (the engine's way; those the caller must size).
  HRESULT FilterDataDispatch(LONG lNumOfPoint, const VARIANT& pfData, const VARIANT& pfFilteredData, VARIANT_BOOL* out);

  // In-process callers.
  BOOL FilterData(LONG lNumOfPoint, const float* pfData, float* pfFilteredData) {
    return m_filter.FilterData(lNumOfPoint, pfData, pfFilteredData);
  }
  const fm::math::FirFilter& filter() const { return m_filter; }
  LONG sample_count() const { return static_cast<LONG>(m_input.size()); }

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;
  bool OnCreate() override;

 private:
  // Steps 2 to 4 of a setting's put, after the filter took or ignored it.
  HRESULT finish_setting(DISPID dispid, const fm::math::FirFilter::PutResult& r);
  fm::math::FirFilter::PutContext put_context() const { return {m_wired != FALSE, AmbientUserMode()}; }

  fm::math::FirFilter m_filter;
  fm::Variant m_value_in;
  fm::Variant m_value_out;
  std::vector<float> m_input;   // ValueIn in single precision; empty when it gave no samples
  std::vector<float> m_output;
};

}  // namespace fmmath
