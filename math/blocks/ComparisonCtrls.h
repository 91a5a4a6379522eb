// FMEquality, FMNotEqual, FMGreaterThan, FMGreaterThanEqual, FMLessThan and FMLessThanEqual: one comparator
// (booleans, numbers, prepared texts in byte order) and six thin blocks over it.
#pragma once

#include <optional>
#include <string>

#include "math/base/MathBaseCtrl.h"

namespace fmmath {

// The outcome of comparing X with Y. NaN compares as both equal and less, as the blocks always did.
struct Comparison {
  bool equal = false;
  bool less = false;
  bool greater = false;
};

inline VARIANT_BOOL vbool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

struct TextOptions {
  bool case_sensitive = false;
  bool ignore_white_space = true;
};

// Numbers as numbers, anything else as prepared text; nullopt when an input is neither (0x80028CA0). Booleans
// are not handled here: the boolean path changes its inputs in place.
std::optional<Comparison> compare_values(const VARIANT& x, const VARIANT& y, const TextOptions& options);
// The text path alone: lower-cased unless case sensitive, trimmed when white space is ignored, unsigned bytes.
Comparison compare_texts(std::string x, std::string y, const TextOptions& options);
// Whether the text of X contains the text of Y (an empty Y is in every X): "0" and "-1" read as "FALSE" and
// "TRUE" first, then both are prepared as for comparing. nullopt when an input has no text.
std::optional<bool> contains_text(const VARIANT& x, const VARIANT& y, const TextOptions& options);

class CComparisonCtrl : public CFMBaseMathCtrl {
 public:
  enum class Relation { Equal, NotEqual, GreaterThan, GreaterThanEqual, LessThan, LessThanEqual };
  enum Dispid : DISPID {
    DISPID_InputX = 1,
    DISPID_InputY = 2,
    DISPID_First = 3,   // Equal, GreaterThan or LessThan
    DISPID_Second = 4,  // NotEqual, NotGreaterThan or NotLessThan
    DISPID_Operate = 5,
    DISPID_CaseSensitive = 6,
    DISPID_IgnoreWhiteSpace = 7,
  };
  enum EventDispid : DISPID { DISPID_DataEvent = 6, DISPID_ValueEvent = 7 };

  HRESULT get_InputX(VARIANT* out) { return VariantCopy(out, &m_input_x); }
  HRESULT put_InputX(const VARIANT& value) { return PutInput(m_input_x, value, DISPID_InputX); }
  HRESULT get_InputY(VARIANT* out) { return VariantCopy(out, &m_input_y); }
  HRESULT put_InputY(const VARIANT& value) { return PutInput(m_input_y, value, DISPID_InputY); }
  HRESULT get_First(VARIANT_BOOL* out) { *out = vbool(m_first); return S_OK; }
  HRESULT put_First(VARIANT_BOOL v) { m_first = v != 0; SetModifiedFlag(); return S_OK; }
  HRESULT get_Second(VARIANT_BOOL* out) { *out = vbool(m_second); return S_OK; }
  HRESULT put_Second(VARIANT_BOOL v) { m_second = v != 0; SetModifiedFlag(); return S_OK; }
  HRESULT Operate();
  HRESULT get_CaseSensitive(VARIANT_BOOL* out) { *out = vbool(m_options.case_sensitive); return S_OK; }
  HRESULT put_CaseSensitive(VARIANT_BOOL v) { return PutOption(m_options.case_sensitive, v, DISPID_CaseSensitive); }
  HRESULT get_IgnoreWhiteSpace(VARIANT_BOOL* out) { *out = vbool(m_options.ignore_white_space); return S_OK; }
  HRESULT put_IgnoreWhiteSpace(VARIANT_BOOL v) {
    return PutOption(m_options.ignore_white_space, v, DISPID_IgnoreWhiteSpace);
  }

  Relation relation() const { return m_relation; }

 protected:
  CComparisonCtrl(Relation relation, LONG helpContext);

  LONG GroupOfDispid(DISPID dispid) override;
  BOOL CanRun() override { return AmbientUserMode(); }
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;
  bool OnCreate() override;
  void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) override;

 private:
  void set_defaults();
  std::optional<Comparison> compare();
  bool holds(const Comparison& c) const;

  Relation m_relation;
  fm::Variant m_input_x;
  fm::Variant m_input_y;
  bool m_first = false;
  bool m_second = false;
  TextOptions m_options;
};

template <class T, CComparisonCtrl::Relation R, LONG Help>
class ComparisonBlock : public fm::BoundBlock<T, CComparisonCtrl> {
 protected:
  ComparisonBlock() : fm::BoundBlock<T, CComparisonCtrl>(R, Help) {}
};

#define FM_COMPARISON_BLOCK(Class, Kind, Help) \
  FM_MATH_CLASS(Class, ComparisonBlock<Class, CComparisonCtrl::Relation::Kind, Help>)

FM_COMPARISON_BLOCK(CFMEqualityCtrl, Equal, 2)
FM_COMPARISON_BLOCK(CFMNotEqualCtrl, NotEqual, 10)
FM_COMPARISON_BLOCK(CFMGreaterThanCtrl, GreaterThan, 3)
FM_COMPARISON_BLOCK(CFMGreaterThanEqualCtrl, GreaterThanEqual, 11)
FM_COMPARISON_BLOCK(CFMLessThanCtrl, LessThan, 4)
FM_COMPARISON_BLOCK(CFMLessThanEqualCtrl, LessThanEqual, 12)

#undef FM_COMPARISON_BLOCK

}  // namespace fmmath
