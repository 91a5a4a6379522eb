// FMSwitch fires the output event of the first of up to eight cases that matches its Value (or DefaultOut);
// FMLookup puts out the value of the first row whose key matches its Input. Both take their table from
// LookupTable: the name of a lookup table file, read at every run, or a table held in the block.
#pragma once

#include "math/blocks/LookupFile.h"
#include "math/blocks/UserModeBlock.h"

namespace fmmath {

// The DELIMITER_TYPE values.
enum DelimiterType : LONG {
  fmTab = 9, fmSpace = 32, fmComma = 44, fmSemicolon = 59, fmColon = 58, fmForeslash = 47, fmBackslash = 92,
};

// What the two blocks share: the table, the comparison settings and the comparison itself.
template <class T>
class TableBlock : public UserModeBlock<T> {
 public:
  HRESULT get_LookupTable(VARIANT* out) { return VariantCopy(out, &m_table); }
  HRESULT put_LookupTable(const VARIANT& v);
  HRESULT get_CaseSensitive(VARIANT_BOOL* out) { *out = m_case_sensitive ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
  HRESULT put_CaseSensitive(VARIANT_BOOL v);
  HRESULT get_Delimiter(LONG* out) { *out = static_cast<signed char>(m_delimiter); return S_OK; }
  HRESULT put_Delimiter(LONG v);
  char delimiter() const { return m_delimiter; }

 protected:
  using UserModeBlock<T>::UserModeBlock;
  // The table's DISPIDs differ per block.
  virtual DISPID table_dispid() const = 0;
  virtual DISPID case_dispid() const = 0;
  virtual DISPID delimiter_dispid() const = 0;
  void reset_table() {
    m_table = fm::Variant("");
    m_case_sensitive = FALSE;
    m_delimiter = static_cast<char>(fmComma);
  }

  fm::Variant m_table{""};
  BOOL m_case_sensitive = FALSE;
  char m_delimiter = static_cast<char>(fmComma);
  CompareMode m_mode = CompareMode::Numeric;
};

// The input as the mode compares it: a double, or a text (the input itself turned into text, in place).
struct Probe {
  CompareMode mode = CompareMode::Numeric;
  bool case_sensitive = false;
  double number = 0;
  std::string text;
};
// Prepares the input for the mode; false when it doesn't convert.
bool make_probe(fm::Variant& input, CompareMode mode, bool case_sensitive, Probe& probe);
// Whether the element at indexes (numeric keys by their own type, texts by case rule) matches.
bool element_matches(SAFEARRAY* psa, VARTYPE vt, const LONG* indexes, const Probe& probe);
bool number_matches(double key, const Probe& probe);
bool text_matches(std::string_view key, const Probe& probe);
// The comparison mode of a table's element type; false for a type that is neither numeric nor text.
bool mode_of(VARTYPE vt, CompareMode& mode);

class CFMSwitchCtrl final : public TableBlock<CFMSwitchCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  enum Dispid : DISPID { DISPID_Value = 1, DISPID_LookupTable, DISPID_Operate, DISPID_CaseSensitive, DISPID_Delimiter };
  static constexpr DISPID DISPID_Output1 = 6;
  static constexpr DISPID DISPID_DefaultOut = 0xE;

  CFMSwitchCtrl() : TableBlock(3) { m_help_context_id = 67; m_value = fm::Variant(0.0); }

  HRESULT get_Value(VARIANT* out) { return VariantCopy(out, &m_value); }
  HRESULT put_Value(const VARIANT& v);
  HRESULT Operate();

 protected:
  DISPID table_dispid() const override { return DISPID_LookupTable; }
  DISPID case_dispid() const override { return DISPID_CaseSensitive; }
  DISPID delimiter_dispid() const override { return DISPID_Delimiter; }
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  HRESULT run();  // S_OK with the output fired, or the status after DefaultOut
  void default_out();
  fm::Variant m_value;
};

class CFMLookupCtrl final : public TableBlock<CFMLookupCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  enum Dispid : DISPID {
    DISPID_Input = 1, DISPID_LookupTable, DISPID_Value, DISPID_MapIndex, DISPID_Operate, DISPID_CaseSensitive,
    DISPID_Delimiter,
  };

  CFMLookupCtrl() : TableBlock(3) { m_help_context_id = 58; m_input = fm::Variant(0.0); m_value = fm::Variant(0.0); }

  HRESULT get_Input(VARIANT* out) { return VariantCopy(out, &m_input); }
  HRESULT put_Input(const VARIANT& v);
  HRESULT get_Value(VARIANT* out) { return VariantCopy(out, &m_value); }
  HRESULT put_Value(const VARIANT& v);
  HRESULT get_MapIndex(LONG* out) { *out = m_map_index; return S_OK; }
  HRESULT put_MapIndex(LONG v) { m_map_index = v; SetModifiedFlag(); return S_OK; }
  HRESULT Operate(VARIANT* out) { return operate(m_value, out); }

 protected:
  DISPID table_dispid() const override { return DISPID_LookupTable; }
  DISPID case_dispid() const override { return DISPID_CaseSensitive; }
  DISPID delimiter_dispid() const override { return DISPID_Delimiter; }
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  HRESULT run();
  fm::Variant m_input;
  fm::Variant m_value;
  LONG m_map_index = 0;
};

}  // namespace fmmath
