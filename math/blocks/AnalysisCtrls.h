// The analysis blocks over arrays of numbers: FFT (packed real spectrum), Statistics and the Histogram.
#pragma once

#include <vector>

#include "math/base/MathBaseCtrl.h"
#include "math/blocks/UserModeBlock.h"
#include "math/stats/BlockStatistics.h"
#include "math/stats/Histogram.h"

namespace fmmath {

// The class is passed to its own base template, so UserModeBlock is compiled separately for this
// block. The block supplies its tables through the static functions and its calculation through
// the overridden ExecuteBlock. It is final, so those overrides are the last word on how it runs.
class CFFTCtrl final : public UserModeBlock<CFFTCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  // Dispatch clients call members by these numbers, so an existing value must keep its meaning and
  // a new member needs a fresh number.
  enum Dispid : DISPID { DISPID_Value = 1, DISPID_Output = 2, DISPID_Operate = 3 };

  CFFTCtrl() : UserModeBlock(2) { m_help_context_id = 513; }

  HRESULT get_Value(VARIANT* out);
  HRESULT put_Value(const VARIANT& value);
  HRESULT get_Output(VARIANT* out);
  HRESULT put_Output(const VARIANT& value);
  // The result comes back through out as well as through the Output property; Statistics, by
  // contrast, has an Operate without a result.
  HRESULT Operate(VARIANT* out);

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;
  bool OnCreate() override;

 private:
  // Input and output are kept as variants because the property calls accept and return a VARIANT
  // of whatever type. The signature therefore rules out no type, and a number array has to be
  // recognised at run time.
  fm::Variant m_value;
  fm::Variant m_output;
};

class CStatisticsCtrl final : public UserModeBlock<CStatisticsCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  // The six results have DISPIDs of their own, 2 to 7, because one run yields all of them and
  // Operate hands back none.
  enum Dispid : DISPID {
    DISPID_Value = 1,
    DISPID_Mean = 2,
    DISPID_Variance = 3,
    DISPID_StdDeviation = 4,
    DISPID_AvgDeviation = 5,
    DISPID_MinValue = 6,
    DISPID_MaxValue = 7,
    DISPID_Operate = 8,
  };

  CStatisticsCtrl() : UserModeBlock(2) { m_help_context_id = 512; }

  HRESULT get_Value(VARIANT* out);
  HRESULT put_Value(const VARIANT& value);
  HRESULT get_Mean(float* out) { *out = m_results.mean; return S_OK; }
  // Setters of the six results only overwrite the field in m_results and return S_OK. They neither
  // mark the control modified nor announce a change, unlike the Histogram's setters, which go
  // through setting().
  HRESULT put_Mean(float v) { m_results.mean = v; return S_OK; }
  HRESULT get_Variance(float* out) { *out = m_results.variance; return S_OK; }
  HRESULT put_Variance(float v) { m_results.variance = v; return S_OK; }
  HRESULT get_StdDeviation(float* out) { *out = m_results.stdDeviation; return S_OK; }
  HRESULT put_StdDeviation(float v) { m_results.stdDeviation = v; return S_OK; }
  HRESULT get_AvgDeviation(float* out) { *out = m_results.avgDeviation; return S_OK; }
  HRESULT put_AvgDeviation(float v) { m_results.avgDeviation = v; return S_OK; }
  HRESULT get_MinValue(float* out) { *out = m_results.minValue; return S_OK; }
  HRESULT put_MinValue(float v) { m_results.minValue = v; return S_OK; }
  HRESULT get_MaxValue(float* out) { *out = m_results.maxValue; return S_OK; }
  HRESULT put_MaxValue(float v) { m_results.maxValue = v; return S_OK; }
  // There is no out parameter: after the call a client reads Mean, Variance and the others one by
  // one from m_results.
  HRESULT Operate();

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;
  bool OnCreate() override;

 private:
  fm::Variant m_value;
  // One structure holds the six figures, and the property getters read it directly, with no
  // calculation on access. A getter called before a run returns whatever the structure holds then.
  fm::math::StatisticsResults m_results;
};

// FLHistogram: a class object only (not in the type library, not registered).
class CFMHistogramCtrl final : public UserModeBlock<CFMHistogramCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  enum Dispid : DISPID {
    DISPID_InputValues = 1,
    DISPID_BinIncrement = 2,
    DISPID_NumberOfBins = 3,
    DISPID_BinMinValue = 4,
    DISPID_BinMaxValue = 5,
    DISPID_Range = 6,
    DISPID_HistogamArray = 7,
    DISPID_DataArray = 8,
    DISPID_Normalize = 9,
    DISPID_Scale = 10,
    DISPID_Outlying = 11,
    DISPID_TriggerError = 12,
    DISPID_Accumulate = 13,
    DISPID_Clear = 14,
    DISPID_Operate = 15,
  };

  CFMHistogramCtrl() : UserModeBlock(6) { m_help_context_id = 574; }

  HRESULT get_InputValues(VARIANT* out);
  HRESULT put_InputValues(const VARIANT& value);
  HRESULT get_BinIncrement(VARIANT* out);
  HRESULT put_BinIncrement(const VARIANT& value);
  HRESULT get_NumberOfBins(VARIANT* out);
  HRESULT put_NumberOfBins(const VARIANT& value);
  HRESULT get_BinMinValue(VARIANT* out);
  HRESULT put_BinMinValue(const VARIANT& value);
  HRESULT get_BinMaxValue(VARIANT* out);
  HRESULT put_BinMaxValue(const VARIANT& value);
  HRESULT get_Range(SHORT* out) { *out = m_settings.range; return S_OK; }
  // The number is stored unchecked and the change is reported even when it equals the old one.
  // Normalize, Scale and Outlying behave the same way, so code that uses m_settings cannot assume
  // a valid choice.
  HRESULT put_Range(SHORT v) { m_settings.range = v; return setting(DISPID_Range); }
  HRESULT get_HistogamArray(VARIANT* out);
  HRESULT put_HistogamArray(const VARIANT& value);
  HRESULT get_DataArray(VARIANT* out);
  HRESULT put_DataArray(const VARIANT& value);
  HRESULT get_Normalize(SHORT* out) { *out = m_settings.normalize; return S_OK; }
  HRESULT put_Normalize(SHORT v) { m_settings.normalize = v; return setting(DISPID_Normalize); }
  HRESULT get_Scale(double* out) { *out = m_settings.scale; return S_OK; }
  HRESULT put_Scale(double v) { m_settings.scale = v; return setting(DISPID_Scale); }
  HRESULT get_Outlying(SHORT* out) { *out = m_settings.outlying; return S_OK; }
  HRESULT put_Outlying(SHORT v) { m_settings.outlying = v; return setting(DISPID_Outlying); }
  // VARIANT_TRUE is -1, not 1, so the C++ bool is translated explicitly instead of being assigned.
  HRESULT get_TriggerError(VARIANT_BOOL* out) { *out = m_trigger_error ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
  // Any nonzero value counts as true: a client that writes 1 reads back VARIANT_TRUE, which is -1.
  HRESULT put_TriggerError(VARIANT_BOOL v) { m_trigger_error = v != 0; return setting(DISPID_TriggerError); }
  HRESULT get_Accumulate(VARIANT_BOOL* out) { *out = m_accumulate ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
  HRESULT put_Accumulate(VARIANT_BOOL v) { m_accumulate = v != 0; return setting(DISPID_Accumulate); }
  // Clear has a setter but no getter, so assigning to it acts as a command, not as stored state.
  HRESULT put_Clear(const VARIANT& value);
  HRESULT Operate(VARIANT* out);

  // This is a reference to the live vector, not a copy. It lasts no longer than the control, and
  // growth of m_data can invalidate iterators and element pointers taken from it.
  const std::vector<double>& data() const { return m_data; }

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;
  std::string AboutText() const override { return "FLHistogram Control, Version 3.0"; }

 private:
  // Shared tail of the simple setters. The caller stores the new value first, so a listener that
  // reads the property during ReportPropertyChange sees the new value and not the old one.
  HRESULT setting(DISPID dispid) {
    SetModifiedFlag();
    ReportPropertyChange(dispid);
    return S_OK;
  }
  void append(const VARIANT& value);
  // The pointer carries no type, so vt must describe exactly what p points to; a mismatch would
  // read the wrong number of bytes.
  void append_element(VARTYPE vt, const void* p);
  void report_histogram();

  fm::Variant m_input_values;
  fm::math::HistogramSettings m_settings;
  bool m_trigger_error = false;  // kept and stored; FALSE until loaded, though its stored default is TRUE
  bool m_accumulate = false;
  fm::Variant m_histogram_array;
  fm::Variant m_data_array;
  std::vector<double> m_data;
};

}  // namespace fmmath
