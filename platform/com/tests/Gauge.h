// Gauge: a small control of the test library, with the kinds of members the blocks have (an indexed property, a
// default member, a put-only and a read-only member, methods with results and optional arguments) and two events.
#pragma once

#include <string>

#include "platform/com/Events.h"

namespace comtest {

inline constexpr CLSID CLSID_Gauge = fm::guid("{6A1F3C01-2B7E-4C11-9D55-0F3A7C2E9B01}");
inline constexpr IID DIID_DGauge = fm::guid("{6A1F3C02-2B7E-4C11-9D55-0F3A7C2E9B01}");
inline constexpr IID DIID_DGaugeEvents = fm::guid("{6A1F3C03-2B7E-4C11-9D55-0F3A7C2E9B01}");
inline constexpr GUID LIBID_ComTest = fm::guid("{6A1F3C00-2B7E-4C11-9D55-0F3A7C2E9B01}");
// A class with a class object that registration does not write: created by CLSID only.
inline constexpr CLSID CLSID_Hidden = fm::guid("{6A1F3C11-2B7E-4C11-9D55-0F3A7C2E9B01}");
// A class whose objects the platform's code builds (an error object): they still count in the test library.
inline constexpr CLSID CLSID_PlatformMade = fm::guid("{6A1F3C12-2B7E-4C11-9D55-0F3A7C2E9B01}");

enum GaugeDispid : DISPID {
  kInterval = 1, kCount = 2, kArmed = 3, kValue = 4, kReset = 5, kItem = 6, kName = 7, kTick = 8, kSubtract = 9,
  kDescribe = 10, kPress = 11, kFail = 12, kCaption = 13,
};
enum GaugeEventDispid : DISPID { kChanged = 1, kKeyPress = 2 };

class Gauge final : public fm::AutomationObject<Gauge> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::CoclassDesc& coclass();

  // Handlers, in the table's order.
  HRESULT get_Interval(float* out);
  HRESULT put_Interval(float value);
  HRESULT get_Count(LONG* out);
  HRESULT put_Count(LONG value);
  HRESULT get_Armed(VARIANT_BOOL* out);
  HRESULT put_Armed(VARIANT_BOOL value);
  HRESULT get_Value(VARIANT* out);
  HRESULT put_Value(const VARIANT& value);
  HRESULT put_Reset(const VARIANT& value);
  HRESULT get_Item(LONG index, double* out);
  HRESULT put_Item(LONG index, double value);
  HRESULT get_Name(BSTR* out);
  HRESULT Tick();
  HRESULT Subtract(LONG a, LONG b, LONG* out);
  HRESULT Describe(const VARIANT& what, const VARIANT& extra, BSTR* out);
  HRESULT Press(SHORT key, SHORT* out);
  HRESULT Fail(LONG code);
  HRESULT get_Caption(const VARIANT& index, BSTR* out);
  HRESULT put_Caption(const VARIANT& index, BSTR value);

  ~Gauge() override;

 private:
  float m_interval = 1.0f;
  LONG m_count = 0;
  VARIANT_BOOL m_armed = VARIANT_FALSE;
  VARIANT m_value{};
  double m_items[4] = {};
  int m_resets = 0;
  std::string m_captions[2];
};

const fm::TypeLibDesc& comtest_library();

}  // namespace comtest
