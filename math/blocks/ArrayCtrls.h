// The array blocks: FMGetElement, FMSetElement, FMSubArray, FMUnpack and FMConcatArray slice, index and join the
// arrays that travel along wires; FMCollector and FMPack gather values over time into an array (their work is
// done in the input put, their run only hands the array on).
//
// Two-dimensional arrays are indexed (array number, index): the first index picks the row.
#pragma once

#include "math/blocks/UserModeBlock.h"

namespace fmmath {

// Array, ArrayIndex and ArrayNumber are put in; Element is what Operate hands back. The LONG puts
// store the value first and call input() with their dispid afterwards, so whatever input() sets
// off already finds the new value in the member.
class CFMGetElementCtrl final : public UserModeBlock<CFMGetElementCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  // The enumerators count up from 1, so their order fixes the numbers: Element is 3 and Operate is
  // 5. COM clients may hold on to a dispid, and a name inserted before Element would shift it to
  // 4, so new members belong at the end.
  enum Dispid : DISPID { DISPID_Array = 1, DISPID_ArrayIndex, DISPID_Element, DISPID_ArrayNumber, DISPID_Operate };

  CFMGetElementCtrl() : UserModeBlock(4) { m_help_context_id = 57; }

  // VariantCopy clears the target before it copies, so out must be an initialised VARIANT. The
  // caller gets an array of its own, and changing that leaves m_array as it was.
  HRESULT get_Array(VARIANT* out) { return VariantCopy(out, &m_array); }
  HRESULT put_Array(const VARIANT& v);
  HRESULT get_ArrayIndex(LONG* out) { *out = m_array_index; return S_OK; }
  // The index is kept as given, with no range check: Array may be put later, and the lower bound
  // of a SAFEARRAY need not be 0.
  HRESULT put_ArrayIndex(LONG v) { m_array_index = v; return input(DISPID_ArrayIndex); }
  HRESULT get_Element(VARIANT* out) { return VariantCopy(out, &m_element); }
  HRESULT put_Element(const VARIANT& v);
  HRESULT get_ArrayNumber(LONG* out) { *out = m_array_number; return S_OK; }
  HRESULT put_ArrayNumber(LONG v) { m_array_number = v; return input(DISPID_ArrayNumber); }
  HRESULT Operate(VARIANT* out) { return operate(m_element, out); }

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  // The result of the work comes back as an HRESULT, while ExecuteBlock() returns nothing, so a
  // failure can't reach the caller through ExecuteBlock's own return.
  HRESULT run();
  fm::Variant m_array;
  LONG m_array_index = 0;
  fm::Variant m_element;
  LONG m_array_number = 0;
};

// Here Element is an input and Array is both input and result: it can be put, and it is also the
// member Operate hands out. The same m_array therefore serves as the starting point and the
// outcome.
class CFMSetElementCtrl final : public UserModeBlock<CFMSetElementCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  // The numbering is this class's own: Array is 3 here but 1 in CFMGetElementCtrl, so a dispid
  // means nothing without its class.
  enum Dispid : DISPID {
    DISPID_ArrayIndex = 1, DISPID_Element, DISPID_Array, DISPID_GrowArray, DISPID_ClearArray, DISPID_Operate
  };

  CFMSetElementCtrl() : UserModeBlock(5) { m_help_context_id = 64; }

  HRESULT get_ArrayIndex(LONG* out) { *out = m_array_index; return S_OK; }
  HRESULT put_ArrayIndex(LONG v) { m_array_index = v; return input(DISPID_ArrayIndex); }
  HRESULT get_Element(VARIANT* out) { return VariantCopy(out, &m_element); }
  HRESULT put_Element(const VARIANT& v);
  HRESULT get_Array(VARIANT* out) { return VariantCopy(out, &m_array); }
  HRESULT put_Array(const VARIANT& v);
  HRESULT get_GrowArray(VARIANT_BOOL* out) { *out = m_grow ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
  // Any nonzero value counts as true. m_grow is a Win32 BOOL, where TRUE is 1, but VARIANT_TRUE is
  // -1, which is why the getter translates instead of returning the member.
  HRESULT put_GrowArray(VARIANT_BOOL v) { m_grow = v != 0; return input(DISPID_GrowArray); }
  // A command more than a setting: it has no getter, and no member of the class keeps the value
  // put.
  HRESULT put_ClearArray(const VARIANT& v);
  HRESULT Operate(VARIANT* out) { return operate(m_array, out); }

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  HRESULT run();
  LONG m_array_index = 0;
  fm::Variant m_element;
  fm::Variant m_array;
  BOOL m_grow = TRUE;
};

// Input and output are separate members, so InputArray can still be read back unchanged by the
// slice in OutputArray.
class CFMSubArrayCtrl final : public UserModeBlock<CFMSubArrayCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  enum Dispid : DISPID {
    DISPID_InputArray = 1, DISPID_StartIndex, DISPID_EndIndex, DISPID_ArrayNumber, DISPID_OutputArray, DISPID_Operate
  };

  CFMSubArrayCtrl() : UserModeBlock(5) { m_help_context_id = 65; }

  HRESULT get_InputArray(VARIANT* out) { return VariantCopy(out, &m_input); }
  HRESULT put_InputArray(const VARIANT& v);
  HRESULT get_StartIndex(LONG* out) { *out = m_start; return S_OK; }
  // Start and end are stored one at a time and not compared here. Moving the range from 0 and 1 to
  // 5 and 9 passes through start 5 with end 1, so code that uses the pair can't take start <= end
  // for granted.
  HRESULT put_StartIndex(LONG v) { m_start = v; return input(DISPID_StartIndex); }
  HRESULT get_EndIndex(LONG* out) { *out = m_end; return S_OK; }
  HRESULT put_EndIndex(LONG v) { m_end = v; return input(DISPID_EndIndex); }
  HRESULT get_ArrayNumber(LONG* out) { *out = m_array_number; return S_OK; }
  HRESULT put_ArrayNumber(LONG v) { m_array_number = v; return input(DISPID_ArrayNumber); }
  HRESULT get_OutputArray(VARIANT* out) { return VariantCopy(out, &m_output); }
  HRESULT put_OutputArray(const VARIANT& v);
  HRESULT Operate(VARIANT* out) { return operate(m_output, out); }

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  HRESULT run();
  fm::Variant m_input;
  LONG m_start = 0;
  LONG m_end = 1;
  LONG m_array_number = 0;
  fm::Variant m_output;
};

// The only selector is ArrayNumber; unlike CFMSubArrayCtrl there is no start or end to narrow the
// result.
class CFMUnpackCtrl final : public UserModeBlock<CFMUnpackCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  enum Dispid : DISPID { DISPID_InputArray = 1, DISPID_ArrayNumber, DISPID_OutputArray, DISPID_Operate };

  CFMUnpackCtrl() : UserModeBlock(3) { m_help_context_id = 68; }

  HRESULT get_InputArray(VARIANT* out) { return VariantCopy(out, &m_input); }
  HRESULT put_InputArray(const VARIANT& v);
  HRESULT get_ArrayNumber(LONG* out) { *out = m_array_number; return S_OK; }
  HRESULT put_ArrayNumber(LONG v) { m_array_number = v; return input(DISPID_ArrayNumber); }
  HRESULT get_OutputArray(VARIANT* out) { return VariantCopy(out, &m_output); }
  HRESULT put_OutputArray(const VARIANT& v);
  HRESULT Operate(VARIANT* out) { return operate(m_output, out); }

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  HRESULT run();
  fm::Variant m_input;
  LONG m_array_number = 0;
  fm::Variant m_output;
};

// Has no settings beside its two inputs. The inputs arrive by separate puts, so one may still be
// empty or of another element type while the other is set; result_type() judges the pair from the
// two types alone and needs no instance.
class CFMConcatArrayCtrl final : public UserModeBlock<CFMConcatArrayCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  enum Dispid : DISPID { DISPID_InputArray1 = 1, DISPID_InputArray2, DISPID_OutputArray, DISPID_Operate };

  CFMConcatArrayCtrl() : UserModeBlock(3) { m_help_context_id = 54; }

  HRESULT get_InputArray1(VARIANT* out) { return VariantCopy(out, &m_input1); }
  HRESULT put_InputArray1(const VARIANT& v);
  HRESULT get_InputArray2(VARIANT* out) { return VariantCopy(out, &m_input2); }
  HRESULT put_InputArray2(const VARIANT& v);
  HRESULT get_OutputArray(VARIANT* out) { return VariantCopy(out, &m_output); }
  HRESULT put_OutputArray(const VARIANT& v);
  HRESULT Operate(VARIANT* out) { return operate(m_output, out); }

  // The element type of the joined array, or VT_EMPTY when the pair doesn't join.
  static VARTYPE result_type(VARTYPE t1, VARTYPE t2);

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  HRESULT run();
  fm::Variant m_input1;
  fm::Variant m_input2;
  fm::Variant m_output;
};

// FMCollector and FMPack: each input put gathers the value into Array at the next position, which starts where
// the position was put; ClearArray empties Array, ClearOnOutput empties it before the first gathering after a run.
template <class T>
class GatheringBlock : public UserModeBlock<T> {
 public:
  // Returns a copy of what has been gathered so far, without waiting for a run.
  HRESULT get_Array(VARIANT* out) { return VariantCopy(out, &m_array); }
  HRESULT put_Array(const VARIANT& v);
  HRESULT put_ClearArray(const VARIANT& v);
  HRESULT get_ClearOnOutput(VARIANT_BOOL* out) { *out = m_clear_on_output ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
  HRESULT put_ClearOnOutput(VARIANT_BOOL v);
  // this-> is required: the base class depends on T, and without it the compiler would not look
  // for operate() there.
  HRESULT Operate(VARIANT* out) { return this->operate(m_array, out); }

 protected:
  using UserModeBlock<T>::UserModeBlock;
  // Adds the stored input to Array.
  virtual void gather() = 0;
  // The input put: the value stored, gathered, then its group validated.
  HRESULT put_gathered(fm::Variant& into, const VARIANT& v, DISPID dispid);
  // The position put: gathering starts (and restarts) there.
  HRESULT put_position(LONG v, DISPID dispid) {
    // Both members take the value because only m_position moves on with gathering. After a put of
    // 5 both are 5; m_start stays 5, so a restart can bring the position back. Array itself is not
    // emptied here.
    m_position = v;
    m_start = v;
    return this->input(dispid);
  }
  // Input group 2 for the input, 3 for the position.
  LONG GroupOfDispid(DISPID dispid) override;

  fm::Variant m_array;
  LONG m_position = 0;  // ArrayIndex, ArrayNumber: where the next value goes
  LONG m_start = 0;
  // On by default, so a new block begins a fresh array after each output unless told otherwise.
  BOOL m_clear_on_output = TRUE;
  // Remembers that a clear is due. Emptying is put off until the next value is gathered, so Array
  // can still be read after a run has handed it on.
  bool m_clear_pending = false;
};

// Gathers single values. As it is the put that gathers, putting the same New twice adds it twice.
class CFMCollectorCtrl final : public GatheringBlock<CFMCollectorCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  enum Dispid : DISPID {
    DISPID_New = 1, DISPID_ArrayIndex, DISPID_Array, DISPID_ClearArray, DISPID_ClearOnOutput, DISPID_Operate
  };
  // These two give the input and position dispids the same names as in CFMPackCtrl, so code in
  // GatheringBlock can refer to T::kInput and T::kPosition for either class.
  static constexpr DISPID kInput = DISPID_New;
  static constexpr DISPID kPosition = DISPID_ArrayIndex;

  // New starts as the double 0, not as an empty variant. It is assigned directly, because put_New
  // would gather that 0 into Array as a first value.
  CFMCollectorCtrl() : GatheringBlock(3) { m_help_context_id = 53; m_new = fm::Variant(0.0); }

  HRESULT get_New(VARIANT* out) { return VariantCopy(out, &m_new); }
  HRESULT put_New(const VARIANT& v) { return put_gathered(m_new, v, DISPID_New); }
  // Reads the current position, which is no longer the number that was put once values have been
  // gathered.
  HRESULT get_ArrayIndex(LONG* out) { *out = m_position; return S_OK; }
  HRESULT put_ArrayIndex(LONG v) { return put_position(v, DISPID_ArrayIndex); }

 protected:
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  // Private here, yet GatheringBlock can call it, since access is checked against its own
  // protected declaration.
  void gather() override;
  fm::Variant m_new;
};

// Gathers whole arrays where CFMCollectorCtrl gathers single values; the position counts arrays
// and is published as ArrayNumber.
class CFMPackCtrl final : public GatheringBlock<CFMPackCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  // Array, ClearArray, ClearOnOutput and Operate are 3 to 6, the same as in CFMCollectorCtrl. Keep
  // the two lists in step.
  enum Dispid : DISPID {
    DISPID_InputArray = 1, DISPID_ArrayNumber, DISPID_Array, DISPID_ClearArray, DISPID_ClearOnOutput, DISPID_Operate
  };
  static constexpr DISPID kInput = DISPID_InputArray;
  static constexpr DISPID kPosition = DISPID_ArrayNumber;

  // No starting value is given to m_input, unlike New in CFMCollectorCtrl.
  CFMPackCtrl() : GatheringBlock(3) { m_help_context_id = 62; }

  HRESULT get_InputArray(VARIANT* out) { return VariantCopy(out, &m_input); }
  HRESULT put_InputArray(const VARIANT& v) { return put_gathered(m_input, v, DISPID_InputArray); }
  HRESULT get_ArrayNumber(LONG* out) { *out = m_position; return S_OK; }
  HRESULT put_ArrayNumber(LONG v) { return put_position(v, DISPID_ArrayNumber); }

 protected:
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  void gather() override;
  fm::Variant m_input;
};

}  // namespace fmmath
