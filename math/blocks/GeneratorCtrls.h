// The blocks that produce values: FMFuncGen (an array of one of seven waveforms, its time running on from run
// to run) and FMRandom (one rounded pseudo-random number per run).
#pragma once

#include "math/base/MathBaseCtrl.h"
#include "math/blocks/UserModeBlock.h"
#include "math/generators/Generators.h"
#include "platform/ole/PropertyFrame.h"

namespace fmmath {

// A thin control around m_gen: the parameter getters and setters go straight to it, so there is no
// second copy to keep in step, and the setters defined here all finish in input(). Value is
// separate: it is kept in m_value and handed out as a copy.
class CFMFuncGenCtrl final : public UserModeBlock<CFMFuncGenCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  // The numbers run on from 1, so Value is 10 and Operate 12. COM clients bound early call by
  // these numbers, so a name inserted in the middle would move all those after it.
  enum Dispid : DISPID {
    DISPID_Waveform = 1, DISPID_Frequency, DISPID_Amplitude, DISPID_Phase, DISPID_Time, DISPID_DampingFactor,
    DISPID_Period, DISPID_ArraySize, DISPID_SampleRate, DISPID_Value, DISPID_AmplitudeOffset, DISPID_Operate,
  };

  // The count is one more than the ten parameters whose setters report an input, the same pattern
  // as 9 for the eight inputs of the bit packing block.
  CFMFuncGenCtrl() : UserModeBlock(11) { m_help_context_id = 69; }

  HRESULT get_Waveform(LONG* out) { *out = m_gen.waveform(); return S_OK; }
  // The caller gets S_OK whether or not the generator took the value, so only reading the property
  // back shows what is in force.
  HRESULT put_Waveform(LONG v) { m_gen.putWaveform(v); return input(DISPID_Waveform); }
  HRESULT get_Frequency(double* out) { *out = m_gen.frequency(); return S_OK; }
  HRESULT put_Frequency(double v) { m_gen.putFrequency(v); return input(DISPID_Frequency); }
  HRESULT get_Amplitude(double* out) { *out = m_gen.amplitude(); return S_OK; }
  HRESULT put_Amplitude(double v) { m_gen.putAmplitude(v); return input(DISPID_Amplitude); }
  HRESULT get_Phase(double* out) { *out = m_gen.phaseDegrees(); return S_OK; }
  HRESULT put_Phase(double v) { m_gen.putPhaseDegrees(v); return input(DISPID_Phase); }
  HRESULT get_Time(double* out) { *out = m_gen.time(); return S_OK; }
  HRESULT put_Time(double v) { m_gen.putTime(v); return input(DISPID_Time); }
  HRESULT get_DampingFactor(double* out) { *out = m_gen.dampingFactor(); return S_OK; }
  HRESULT put_DampingFactor(double v) { m_gen.putDampingFactor(v); return input(DISPID_DampingFactor); }
  HRESULT get_Period(double* out) { *out = m_gen.period(); return S_OK; }
  HRESULT put_Period(double v) { m_gen.putPeriod(v); return input(DISPID_Period); }
  HRESULT get_ArraySize(LONG* out) { *out = m_gen.arraySize(); return S_OK; }
  HRESULT put_ArraySize(LONG v) { m_gen.putArraySize(v); return input(DISPID_ArraySize); }
  HRESULT get_SampleRate(double* out) { *out = m_gen.sampleRate(); return S_OK; }
  HRESULT put_SampleRate(double v) { m_gen.putSampleRate(v); return input(DISPID_SampleRate); }
  // VariantCopy clears the target before it writes, so out must point to an initialised VARIANT.
  HRESULT get_Value(VARIANT* out) { return VariantCopy(out, &m_value); }
  HRESULT put_Value(const VARIANT& v);
  HRESULT get_AmplitudeOffset(double* out) { *out = m_gen.amplitudeOffset(); return S_OK; }
  HRESULT put_AmplitudeOffset(double v) { m_gen.putAmplitudeOffset(v); return input(DISPID_AmplitudeOffset); }
  HRESULT Operate(VARIANT* out);

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  // Even an ignored value counts as an input that arrived.
  HRESULT input(DISPID dispid) {
    // The generator already has the value when this runs. InputPut() comes last, so whatever it
    // sets off finds the value stored and the change announced.
    SetModifiedFlag();
    ReportPropertyChange(dispid);
    InputPut(dispid);
    return S_OK;
  }
  fm::math::FunctionGenerator m_gen;
  fm::Variant m_value;
};

// Unlike the function generator, this block has settings rather than inputs: its setters never
// call InputPut(), so changing the range does not count as an input that arrived.
class CFMRandomCtrl final : public UserModeBlock<CFMRandomCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  // Value and Operate come first here, at 1 and 2, and the settings follow as 3 to 6.
  enum Dispid : DISPID {
    DISPID_Value = 1, DISPID_Operate, DISPID_MinValue, DISPID_MaxValue, DISPID_OutputPrecision, DISPID_NumberSequence,
  };

  CFMRandomCtrl();

  HRESULT get_Value(double* out) { *out = m_random.value(); return S_OK; }
  // A written Value does not go through setting(), so it neither marks the control modified nor
  // announces a change.
  HRESULT put_Value(double v) { m_random.putValue(v); return S_OK; }
  HRESULT Operate(double* out);
  HRESULT get_MinValue(double* out) { *out = m_random.minValue; return S_OK; }
  // The two limits are stored independently, so they can be put in either order. The comparison
  // between them belongs to the property page.
  HRESULT put_MinValue(double v) { m_random.minValue = v; return setting(DISPID_MinValue); }
  HRESULT get_MaxValue(double* out) { *out = m_random.maxValue; return S_OK; }
  HRESULT put_MaxValue(double v) { m_random.maxValue = v; return setting(DISPID_MaxValue); }
  HRESULT get_OutputPrecision(LONG* out) { *out = m_random.outputPrecision; return S_OK; }
  HRESULT put_OutputPrecision(LONG v) { m_random.outputPrecision = v; return setting(DISPID_OutputPrecision); }
  HRESULT get_NumberSequence(LONG* out) { *out = m_random.numberSequence; return S_OK; }
  HRESULT put_NumberSequence(LONG v) { m_random.numberSequence = v; return setting(DISPID_NumberSequence); }

 protected:
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnLoaded() override;

 private:
  HRESULT setting(DISPID dispid) {
    SetModifiedFlag();
    ReportPropertyChange(dispid);
    return S_OK;
  }
  fm::math::RandomNumber m_random;
};

class CFMFuncGenPropPage final : public fm::ole::PropertyPage {
 public:
  // Numbered from 1 in the order listed, so IDC_WAVEFORM is 9.
  enum Control : int {
    IDC_FREQUENCY = 1, IDC_AMPLITUDE, IDC_PHASE, IDC_TIME, IDC_SAMPLERATE, IDC_ARRAYSIZE, IDC_OFFSET, IDC_DAMPING,
    IDC_WAVEFORM,
  };
  CFMFuncGenPropPage();

 protected:
  // Sets the starting state, since otherwise the damping field would follow the waveform only
  // after the user first changed it.
  void OnInitPage() override { enable_damping(); }
  void OnControlChanged(int id) override {
    if (id == IDC_WAVEFORM) enable_damping();
  }

 private:
  // Damping can be edited only while the selection is 5; moving to 4 or 6 disables the field
  // again.
  void enable_damping() { enable(IDC_DAMPING, selection(IDC_WAVEFORM) == 5); }
};

class CFMRandomPropPage final : public fm::ole::PropertyPage {
 public:
  enum Control : int { IDC_MIN = 1, IDC_MAX, IDC_PRECISION, IDC_SEQUENCE, IDC_EXAMPLE };
  CFMRandomPropPage();

 protected:
  void OnInitPage() override { show_example(); }
  void OnControlChanged(int id) override {
    // The number sequence does not refresh the example. Neither does the example control itself,
    // so writing its text cannot come back through here and loop.
    if (id == IDC_MIN || id == IDC_MAX || id == IDC_PRECISION) show_example();
  }
  // A minimum not below the maximum keeps the page open, unapplied.
  bool OnValidate() override;

 private:
  void show_example();
};

}  // namespace fmmath
