// What the slider and the knob share: a value put into a scale (MinValue .. MaxValue), clamped, and an output
// rounded to OutputPrecision decimal digits; a caption; their stored items; DataReady carrying ValueOut.
//
// T gives DISPID_ValueIn and kDataReady; it draws and may handle the user's setting (SetFromUser).
#pragma once

#include <cmath>
#include <string>

#include "instruments/base/InstrumentCtrl.h"
#include "platform/com/Bstr.h"

namespace fmvi {

inline constexpr SHORT kMaxOutputPrecision = 7;
inline constexpr SHORT kDefaultOutputPrecision = 3;

// v within the scale; a scale put upside down clamps between its two ends all the same.
float clamp_to_scale(float v, float min_value, float max_value);
// Half away from zero of v x 10^digits, computed in double from the float's exact value, back to single.
float round_to_digits(float v, SHORT digits);

template <class T>
class ScaledInstrument : public Instrument<T> {
  using Base = Instrument<T>;

 public:
  HRESULT get_ValueIn(float* out) {
    *out = m_value_in;
    return S_OK;
  }
  // NaN and infinities are refused: a wire would carry them to an analog output.
  HRESULT put_ValueIn(float v) {
    if (!std::isfinite(v)) return this->RefuseValue();
    m_value_in = clamp_to_scale(v, m_min, m_max);
    set_output(round_to_digits(m_value_in, m_precision));
    this->SetModifiedFlag();
    this->ReportPropertyChange(T::DISPID_ValueIn);
    OnValueSet();
    this->InputPut(T::DISPID_ValueIn);
    return S_OK;
  }
  HRESULT get_ValueOut(float* out) {
    *out = m_value_out;
    return S_OK;
  }
  HRESULT get_MinValue(float* out) {
    *out = m_min;
    return S_OK;
  }
  HRESULT put_MinValue(float v) { return put_scale_end(m_min, v); }
  HRESULT get_MaxValue(float* out) {
    *out = m_max;
    return S_OK;
  }
  HRESULT put_MaxValue(float v) { return put_scale_end(m_max, v); }
  HRESULT get_OutputPrecision(SHORT* out) {
    *out = m_precision;
    return S_OK;
  }
  HRESULT put_OutputPrecision(SHORT v) {
    if (v < 0 || v > kMaxOutputPrecision) return this->RefuseValue();
    m_precision = v;
    this->SetModifiedFlag();
    return S_OK;
  }
  HRESULT get_Caption(BSTR* out) {
    *out = fm::Bstr(m_caption).detach();
    return S_OK;
  }
  HRESULT put_Caption(BSTR v) {
    std::string caption = fm::bstr_to_utf8(v);
    if (caption == m_caption) return S_OK;
    m_caption = std::move(caption);
    this->SetModifiedFlag();
    this->Redraw();
    return S_OK;
  }

  // The protocol's events, DataReady (ValueOut) and T's own.
  static std::vector<fm::EventDecl> scaled_events(std::vector<fm::EventDecl> own = {}) {
    std::vector<fm::EventDecl> events = instrument_events();
    events.push_back({"DataReady", T::kDataReady, {VT_R4}});
    for (fm::EventDecl& e : own) events.push_back(std::move(e));
    return events;
  }

  // The members above for T's table: ValueIn and ValueOut at T's DISPIDs, the stored ones at 1 to 4.
  static fm::MemberList scaled_members() {
    using M = fm::Members<T>;
    using S = ScaledInstrument<T>;
    return {
        M::template prop<&S::get_ValueIn, &S::put_ValueIn, VT_R4>("ValueIn", T::DISPID_ValueIn),
        M::template get<&S::get_ValueOut, VT_R4>("ValueOut", T::DISPID_ValueOut),
        M::template prop<&S::get_MinValue, &S::put_MinValue, VT_R4>("MinValue", T::DISPID_MinValue),
        M::template prop<&S::get_MaxValue, &S::put_MaxValue, VT_R4>("MaxValue", T::DISPID_MaxValue),
        M::template prop<&S::get_OutputPrecision, &S::put_OutputPrecision, VT_I2>("OutputPrecision",
                                                                                  T::DISPID_OutputPrecision),
        M::template prop<&S::get_Caption, &S::put_Caption, VT_BSTR>("Caption", T::DISPID_Caption),
    };
  }

 protected:
  ScaledInstrument(LONG width_px, LONG height_px) : Base({T::DISPID_ValueIn}, width_px, height_px) {}

  // After a put has set both values (the slider fires SliderMove).
  virtual void OnValueSet() {}

  // The user set the output (a drag): ValueOut rounded from the position, the picture, then a run as an input;
  // ValueIn keeps the last put.
  void SetFromUser(float v) {
    if (!std::isfinite(v)) return;
    set_output(round_to_digits(clamp_to_scale(v, m_min, m_max), m_precision));
    OnValueSet();
    this->InputPut(T::DISPID_ValueIn);
  }

  void FireDataReady() override { this->FireEvent(T::kDataReady, m_value_out); }

  // MinValue, MaxValue, ValueIn, OutputPrecision, Caption. A loaded ValueIn is not clamped; ValueOut starts as
  // it rounded; a precision outside 0 .. 7 is clamped into it.
  void ExchangeSettings(fm::ctl::PropExchange& px) override {
    fm::ctl::PX_Float(px, "MinValue", m_min, 0.0f);
    fm::ctl::PX_Float(px, "MaxValue", m_max, 10.0f);
    fm::ctl::PX_Float(px, "ValueIn", m_value_in, 0.0f);
    fm::ctl::PX_Short(px, "OutputPrecision", m_precision, kDefaultOutputPrecision);
    fm::ctl::PX_String(px, "Caption", m_caption, "");
    if (px.is_loading()) {
      if (m_precision < 0) m_precision = 0;
      if (m_precision > kMaxOutputPrecision) m_precision = kMaxOutputPrecision;
      m_value_out = std::isfinite(m_value_in) ? round_to_digits(m_value_in, m_precision) : 0.0f;
    }
  }

  // Where the pointer stands, 0 at MinValue and 1 at MaxValue (clipped), for drawing.
  double pointer_fraction() const {
    const double span = static_cast<double>(m_max) - m_min;
    if (span == 0 || !std::isfinite(span)) return 0;
    const double f = (static_cast<double>(m_value_out) - m_min) / span;
    return f < 0 ? 0 : f > 1 ? 1 : f;
  }

  float m_min = 0.0f;
  float m_max = 10.0f;
  float m_value_in = 0.0f;
  float m_value_out = 0.0f;
  SHORT m_precision = kDefaultOutputPrecision;
  std::string m_caption;

 private:
  void set_output(float v) {
    const bool moved = v != m_value_out;
    m_value_out = v;
    if (moved) this->Redraw();
  }
  HRESULT put_scale_end(float& end, float v) {
    if (!std::isfinite(v)) return this->RefuseValue();
    if (v == end) return S_OK;
    end = v;
    this->SetModifiedFlag();
    this->Redraw();
    return S_OK;
  }
};

}  // namespace fmvi
