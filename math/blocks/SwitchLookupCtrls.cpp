// The Switch and Lookup blocks.
#include "math/blocks/SwitchLookupCtrls.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "math/blocks/ArrayValues.h"
#include "math/blocks/BlockValues.h"
#include "math/blocks/FmMathClasses.h"

namespace fmmath {

namespace {

// The HRESULT form of the Windows "file not found" error, returned when the table is an empty text
// and so names no file.
constexpr HRESULT kNoFileName = hr_of(0x80070002);

// Works byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values, which bytes above 127 would give where char is signed.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Compares in the key's own integer type. An input of 3.9 matches key 3, and -0.5 matches 0.
// Against a one-byte unsigned key, 258 keeps only its low byte and matches 2.
template <class I>
bool integer_matches(const void* p, const Probe& probe) {
  const double t = std::trunc(probe.number);
  // NaN, infinities and magnitudes beyond the 64-bit range are turned away first, because
  // converting them to int64_t would be undefined.
  if (!std::isfinite(t) || std::fabs(t) > 9.2e18) return false;
  // The input truncated toward zero to the key's width (its low bits).
  const I narrowed = static_cast<I>(static_cast<std::uint64_t>(static_cast<std::int64_t>(t)));
  I key;
  std::memcpy(&key, p, sizeof key);
  return key == narrowed;
}

std::vector<fm::EventDecl> with_protocol(std::vector<fm::EventDecl> own) {
  std::vector<fm::EventDecl> all = protocol_events();
  all.insert(all.end(), own.begin(), own.end());
  return all;
}

// The stored input: a double (0.0 when it doesn't convert), loaded back as a double.
void exchange_as_double(fm::ctl::PropExchange& px, const char* name, fm::Variant& value) {
  // An input that is a text such as "abc" is saved as 0, and a numeric text comes back as a
  // double, so the input's original type doesn't survive saving.
  double x = 0.0;
  if (!px.is_loading()) x = value.to_r8().value_or(0.0);
  fm::ctl::PX_Double(px, name, x, 0.0);
  if (px.is_loading()) value = fm::Variant(x);
}

// One element of a stored list: a text in a text table, else a double.
void exchange_element(fm::ctl::PropExchange& px, const std::string& name, SAFEARRAY* psa, VARTYPE vt,
                      const LONG* indexes) {
  fm::Variant e;
  if (vt == VT_BSTR) {
    std::string text;
    if (!px.is_loading() && SUCCEEDED(read_element(psa, vt, indexes, e))) text = e.to_text().value_or("");
    fm::ctl::PX_String(px, name, text, "");
    if (px.is_loading()) write_element(psa, vt, indexes, fm::Variant(text));
  } else {
    double x = 0.0;
    if (!px.is_loading() && SUCCEEDED(read_element(psa, vt, indexes, e))) x = e.to_r8().value_or(0.0);
    fm::ctl::PX_Double(px, name, x, 0.0);
    fm::Variant v(x);
    // On loading, the double is converted back to the list's element type before it is stored.
    // 32-bit integers pass through a double without loss. If the conversion fails, nothing is
    // written and the element keeps the value it had when the array was created.
    if (px.is_loading() && SUCCEEDED(v.change_type(vt))) write_element(psa, vt, indexes, v);
  }
}

// The table after the settings: its type, then a text, or the list's length and elements and an empty text.
// columns 1: a case list (one index); 2: key-value rows (first index 0 key, 1 value).
void exchange_table(fm::ctl::PropExchange& px, fm::Variant& table, int columns) {
  // The type is exchanged first because it decides what follows. An array of doubles, for
  // instance, carries VT_ARRAY plus VT_R8, 0x2005. When a load finds no stored type, the default
  // is a text table.
  LONG type = table.vt;
  fm::ctl::PX_Long(px, "LookupType", type, VT_BSTR);
  if (type == VT_BSTR) {
    std::string text;
    if (!px.is_loading()) text = table.to_text().value_or("");
    fm::ctl::PX_String(px, "LookupTable", text, "");
    if (px.is_loading()) table = fm::Variant(text);
    return;
  }
  const VARTYPE vt = static_cast<VARTYPE>(type & ~VT_ARRAY);
  SAFEARRAY* psa = px.is_loading() ? nullptr : array_of(table);
  const UINT dims = psa ? SafeArrayGetDim(psa) : 0;
  LONG length = 0;
  DimBounds rows;
  // An array with the wrong number of dimensions is saved with length 0, and loading that gives an
  // empty text table.
  if (psa && dims == static_cast<UINT>(columns)) {
    rows = bounds_of(psa, static_cast<UINT>(columns));
    length = rows.count;
  }
  fm::ctl::PX_Long(px, "ListLength", length, 0);
  fm::SafeArray built;
  if (px.is_loading()) {
    CompareMode mode;
    // Stored data is checked before anything is allocated: the type must be an array of a
    // comparable element type and the length positive. Otherwise the table falls back to an empty
    // text.
    if (!(type & VT_ARRAY) || length <= 0 || !mode_of(vt, mode)) {
      table = fm::Variant("");
      return;
    }
    // The new array starts at index 0 in each dimension. Lower bounds are not stored, so a list
    // indexed 1 to 5 comes back as 0 to 4.
    built = columns == 1 ? fm::SafeArray::create_vector(vt, static_cast<ULONG>(length), 0)
                         : fm::SafeArray::create(vt, {{2, 0}, {static_cast<ULONG>(length), 0}});
    if (!built) {
      table = fm::Variant("");
      return;
    }
    psa = built.get();
  }
  for (LONG i = 0; i < length; ++i) {
    const LONG j = rows.lower + i;
    if (columns == 1) {
      exchange_element(px, "LookupList_" + std::to_string(i), psa, vt, &j);
    } else {
      // Row 3 is stored as LookupList_0_3 for its key and LookupList_1_3 for its value. These
      // names are the saved format, so changing them would make existing data unreadable.
      const LONG key[2] = {0, j}, value[2] = {1, j};
      exchange_element(px, "LookupList_0_" + std::to_string(i), psa, vt, key);
      exchange_element(px, "LookupList_1_" + std::to_string(i), psa, vt, value);
    }
  }
  if (px.is_loading()) {
    // The table takes over the array only after its elements are filled in; until then built owns
    // it and psa merely points to it.
    table = fm::Variant(std::move(built));
  } else {
    std::string empty;
    fm::ctl::PX_String(px, "LookupTable", empty, "");
  }
}

}  // namespace

// On false, mode is left as it was, so callers must test the result before using it.
bool mode_of(VARTYPE vt, CompareMode& mode) {
  if (vt == VT_BSTR) {
    mode = CompareMode::Text;
    return true;
  }
  if (numeric_type(vt)) {
    mode = CompareMode::Numeric;
    return true;
  }
  return false;
}

// Numeric mode leaves input alone, but text mode converts it in place. A Switch whose Value is a
// number therefore holds a text after running against a text table, and its output event passes
// that text. Folding case here once means text_matches has to fold only the key.
bool make_probe(fm::Variant& input, CompareMode mode, bool case_sensitive, Probe& probe) {
  probe.mode = mode;
  probe.case_sensitive = case_sensitive;
  if (mode == CompareMode::Numeric) {
    const std::optional<double> x = input.to_r8();
    if (!x) return false;
    probe.number = *x;
    return true;
  }
  if (input.vt != VT_BSTR && FAILED(input.change_type(VT_BSTR))) return false;
  probe.text = input.to_text().value_or("");
  if (!case_sensitive) probe.text = lower(probe.text);
  return true;
}

// Exact comparison without truncation: 3.9 does not match a key of 3 from a file, though it
// matches an integer 3 in an array. NaN matches nothing.
bool number_matches(double key, const Probe& probe) { return key == probe.number; }

// Relies on make_probe having lowered probe.text already when case is ignored; a probe filled in
// by hand with capitals would not match.
bool text_matches(std::string_view key, const Probe& probe) {
  return probe.case_sensitive ? key == probe.text : lower(key) == probe.text;
}

// An index outside the array makes SafeArrayPtrOfIndex fail and counts as no match rather than an
// error. Numeric keys are read through the pointer in their own type, while texts go through
// read_element. Element types not listed in the switch match nothing.
bool element_matches(SAFEARRAY* psa, VARTYPE vt, const LONG* indexes, const Probe& probe) {
  void* p = nullptr;
  if (FAILED(SafeArrayPtrOfIndex(psa, indexes, &p))) return false;
  if (probe.mode == CompareMode::Text) {
    if (vt != VT_BSTR) return false;
    fm::Variant key;
    return SUCCEEDED(read_element(psa, vt, indexes, key)) && text_matches(key.to_text().value_or(""), probe);
  }
  switch (vt) {
    case VT_I2: return integer_matches<std::int16_t>(p, probe);
    case VT_UI2: return integer_matches<std::uint16_t>(p, probe);
    case VT_I4: case VT_INT: return integer_matches<std::int32_t>(p, probe);
    case VT_UI4: case VT_UINT: return integer_matches<std::uint32_t>(p, probe);
    case VT_I1: return integer_matches<std::int8_t>(p, probe);
    case VT_UI1: return integer_matches<std::uint8_t>(p, probe);
    // The float is widened, not the input narrowed. A float key of 0.5 matches an input of 0.5,
    // but a float 0.1 widens to a slightly different double and does not match 0.1.
    case VT_R4: { float f; std::memcpy(&f, p, sizeof f); return static_cast<double>(f) == probe.number; }
    case VT_R8: { double d; std::memcpy(&d, p, sizeof d); return d == probe.number; }
    default: return false;
  }
}

// ---- The shared settings -----------------------------------------------------------------------------------------

// At design time only a text table (a file name) notifies the container.
template <class T>
HRESULT TableBlock<T>::put_LookupTable(const VARIANT& v) {
  // If the copy fails, the call returns before the block is marked modified or InputPut is called.
  if (HRESULT hr = copy_value(m_table, v); FAILED(hr)) return hr;
  this->SetModifiedFlag();
  if (m_table.vt == VT_BSTR) this->ReportPropertyChange(table_dispid());
  this->InputPut(table_dispid());
  return S_OK;
}

template <class T>
HRESULT TableBlock<T>::put_CaseSensitive(VARIANT_BOOL v) {
  m_case_sensitive = v != 0;
  this->SetModifiedFlag();
  this->ReportPropertyChange(case_dispid());
  return S_OK;
}

template <class T>
HRESULT TableBlock<T>::put_Delimiter(LONG v) {
  // Only the low byte is kept, so 300 is stored as 44, a comma. get_Delimiter reads the byte as
  // signed, so 200 comes back as -56.
  m_delimiter = static_cast<char>(v);  // one byte
  this->SetModifiedFlag();
  this->ReportPropertyChange(delimiter_dispid());
  return S_OK;
}

// The member templates are defined in this source file, so both instantiations are made here for
// other sources to link against. A further block built on TableBlock needs its own line.
template class TableBlock<CFMSwitchCtrl>;
template class TableBlock<CFMLookupCtrl>;

// =================================================================================================================
// FMSwitch
// =================================================================================================================

const fm::DispatchTable& CFMSwitchCtrl::dispatch_table() {
  using M = fm::Members<CFMSwitchCtrl>;
  using C = CFMSwitchCtrl;
  static const fm::DispatchTable table = fmmath_classes().dispatch_table(
      "FMSwitch",
      fm::join({{
                    M::prop<&C::get_Value, &C::put_Value, VT_VARIANT>("Value", DISPID_Value),
                    M::prop<&C::get_LookupTable, &C::put_LookupTable, VT_VARIANT>("LookupTable", DISPID_LookupTable),
                    M::method<&C::Operate, VT_EMPTY>("Operate", DISPID_Operate),
                    M::prop<&C::get_CaseSensitive, &C::put_CaseSensitive, VT_BOOL>("CaseSensitive",
                                                                                  DISPID_CaseSensitive),
                    M::prop<&C::get_Delimiter, &C::put_Delimiter, VT_I4>("Delimiter", DISPID_Delimiter),
                },
                protocol_members<C>()}));
  return table;
}

const fm::EventTable& CFMSwitchCtrl::event_table() {
  // The eight outputs must keep consecutive ids from 6 to 0xD, because run() computes the id as
  // DISPID_Output1 + k.
  static const fm::EventTable table = fmmath_classes().event_table(
      "FMSwitch", with_protocol({
                      {"Output1", 6, {VT_VARIANT}}, {"Output2", 7, {VT_VARIANT}}, {"Output3", 8, {VT_VARIANT}},
                      {"Output4", 9, {VT_VARIANT}}, {"Output5", 0xA, {VT_VARIANT}}, {"Output6", 0xB, {VT_VARIANT}},
                      {"Output7", 0xC, {VT_VARIANT}}, {"Output8", 0xD, {VT_VARIANT}},
                      {"DefaultOut", 0xE, {VT_VARIANT}},
                  }));
  return table;
}

const fm::ctl::ControlClass& CFMSwitchCtrl::control_class() {
  static const fm::ctl::ControlClass c = fmmath_classes().control_class("FMSwitch");
  return c;
}

HRESULT CFMSwitchCtrl::put_Value(const VARIANT& v) { return PutInput(m_value, v, DISPID_Value); }

HRESULT CFMSwitchCtrl::Operate() {
  // Keeps a reference to the block during the run, since an event handler may make the container
  // release it while ExecuteBlock still uses its members.
  fm::ComPtr<IDispatch> hold(self_dispatch());
  ExecuteBlock();
  return S_OK;
}

// Groups 2 and 3 are the inputs. The output paths follow: 4 to 11 for Output1 to Output8, and 12
// for DefaultOut.
LONG CFMSwitchCtrl::GroupOfDispid(DISPID dispid) {
  if (dispid == DISPID_Value) return 2;
  if (dispid == DISPID_LookupTable) return 3;
  return CFMBaseMathCtrl::GroupOfDispid(dispid);
}

// Group 12 is left out of the range because its own event has just been fired; the eight numbered
// outputs are declared valid without one.
void CFMSwitchCtrl::default_out() {
  fire_value_event(DISPID_DefaultOut, m_value);
  validate_groups(4, 11);
}

// A failure or no match fires DefaultOut; a match at position k fires Output k+1 and declares every other path
// (DefaultOut's group 12 included) valid.
HRESULT CFMSwitchCtrl::run() {
  // psa tells the two sources apart from here on: it stays null for a file and points into copy
  // for an array held in the block.
  CaseList file;
  fm::Variant copy;
  SAFEARRAY* psa = nullptr;
  VARTYPE vt = VT_EMPTY;
  if (m_table.vt == VT_BSTR) {
    const std::string name = m_table.to_text().value_or("");
    if (name.empty()) return kNoFileName;
    if (HRESULT hr = read_case_file(name, m_delimiter, file); FAILED(hr)) return hr;
    // An empty file is no error: S_FALSE leads to DefaultOut with no failure code, just like a
    // search without a match.
    if (file.size() == 0) return S_FALSE;
    m_mode = file.mode;
  } else {
    SAFEARRAY* in = array_of(m_table);
    const UINT dims = in ? SafeArrayGetDim(in) : 0;
    // A case list has one index; more would be read with the wrong indexes.
    if (dims != 1) return E_INVALIDARG;
    // The search runs on a private copy, so psa stays valid until the return even if m_table is
    // replaced meanwhile.
    if (HRESULT hr = copy.copy_from(m_table); FAILED(hr)) return hr;
    psa = array_of(copy);
    vt = element_type_of(copy);
    if (!mode_of(vt, m_mode)) return TYPE_E_TYPEMISMATCH;
  }
  Probe probe;
  if (!make_probe(m_value, m_mode, m_case_sensitive != FALSE, probe)) return TYPE_E_TYPEMISMATCH;
  // k counts positions, not array indexes. In an array indexed from 1, element 1 is position 0 and
  // belongs to Output1.
  const DimBounds b = psa ? bounds_of(psa, 1) : DimBounds{0, static_cast<LONG>(file.size())};
  // Cases past the limit are ignored. This keeps the event id in range: position 8 would give 6 +
  // 8 = 0xE, which is DefaultOut.
  const LONG count = std::min<LONG>(b.count, static_cast<LONG>(kMaxCases));
  for (LONG k = 0; k < count; ++k) {
    const LONG at = b.lower + k;
    const bool match = psa ? element_matches(psa, vt, &at, probe)
                           : (m_mode == CompareMode::Numeric ? number_matches(file.numbers[k], probe)
                                                             : text_matches(file.items[k], probe));
    if (match) {
      // A match at k = 2 fires id 8, Output3, and then passes group 6 as the one to leave out of 4
      // to 12. The first match ends the search, so later duplicates have no effect.
      fire_value_event(DISPID_Output1 + k, m_value);
      validate_groups(4, 12, 4 + k);
      return S_OK;
    }
  }
  return S_FALSE;
}

// There are three outcomes. A table that is neither text nor array sets a type mismatch and fires
// no output, declaring all nine output groups valid instead. A match is finished inside run(). Any
// other result fires DefaultOut, and only a real failure, not S_FALSE, sets the status code.
// ReportStatus follows in each case.
void CFMSwitchCtrl::ExecuteBlock() {
  ClearStatus();
  if (m_table.vt != VT_BSTR && !array_of(m_table)) {
    m_status_code = TYPE_E_TYPEMISMATCH;
    validate_groups(4, 12);
  } else {
    const HRESULT hr = run();
    if (hr != S_OK) {
      default_out();
      // The code is set after DefaultOut has fired, so a handler that reads the status during that
      // event does not yet see this failure.
      if (FAILED(hr)) m_status_code = hr;
    }
  }
  ReportStatus(self_dispatch());
}

// The table goes last, after the settings. Loading and saving share this one path, so each
// property is named once.
void CFMSwitchCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseMathCtrl::DoPropExchange(px);
  exchange_as_double(px, "Value", m_value);
  fm::ctl::PX_Bool(px, "CaseSensitive", m_case_sensitive, FALSE);
  // Sign-extended as in get_Delimiter, so the stored number equals the one the property reports;
  // the cast back restores the same byte.
  SHORT delimiter = static_cast<signed char>(m_delimiter);
  fm::ctl::PX_Short(px, "Delimiter", delimiter, fmComma);
  m_delimiter = static_cast<char>(delimiter);
  exchange_table(px, m_table, 1);
}

// Sets the same starting values as the constructor and the member initialisers; a new setting
// needs its default in both places.
void CFMSwitchCtrl::OnResetState() {
  CFMBaseMathCtrl::OnResetState();
  reset_table();
  m_value = fm::Variant(0.0);
}

// =================================================================================================================
// FMLookup
// =================================================================================================================

const fm::DispatchTable& CFMLookupCtrl::dispatch_table() {
  using M = fm::Members<CFMLookupCtrl>;
  using C = CFMLookupCtrl;
  static const fm::DispatchTable table = fmmath_classes().dispatch_table(
      "FMLookup",
      fm::join({{
                    M::prop<&C::get_Input, &C::put_Input, VT_VARIANT>("Input", DISPID_Input),
                    M::prop<&C::get_LookupTable, &C::put_LookupTable, VT_VARIANT>("LookupTable", DISPID_LookupTable),
                    M::prop<&C::get_Value, &C::put_Value, VT_VARIANT>("Value", DISPID_Value),
                    M::prop<&C::get_MapIndex, &C::put_MapIndex, VT_I4>("MapIndex", DISPID_MapIndex),
                    M::method<&C::Operate, VT_VARIANT>("Operate", DISPID_Operate),
                    M::prop<&C::get_CaseSensitive, &C::put_CaseSensitive, VT_BOOL>("CaseSensitive",
                                                                                  DISPID_CaseSensitive),
                    M::prop<&C::get_Delimiter, &C::put_Delimiter, VT_I4>("Delimiter", DISPID_Delimiter),
                },
                protocol_members<C>()}));
  return table;
}

const fm::EventTable& CFMLookupCtrl::event_table() {
  static const fm::EventTable table = fmmath_classes().event_table("FMLookup", protocol_events());
  return table;
}

const fm::ctl::ControlClass& CFMLookupCtrl::control_class() {
  static const fm::ctl::ControlClass c = fmmath_classes().control_class("FMLookup");
  return c;
}

HRESULT CFMLookupCtrl::put_Input(const VARIANT& v) { return PutInput(m_input, v, DISPID_Input); }

HRESULT CFMLookupCtrl::put_Value(const VARIANT& v) { return PutValue(m_value, v); }

// Value and MapIndex are results and have no input group here, so they go to the base class.
LONG CFMLookupCtrl::GroupOfDispid(DISPID dispid) {
  if (dispid == DISPID_Input) return 2;
  if (dispid == DISPID_LookupTable) return 3;
  return CFMBaseMathCtrl::GroupOfDispid(dispid);
}

// The result members are written only when a row matches. After a failure, Value and MapIndex
// still hold what the last successful run or a put left there.
HRESULT CFMLookupCtrl::run() {
  if (m_table.vt == VT_BSTR) {
    const std::string name = m_table.to_text().value_or("");
    if (name.empty()) return kNoFileName;
    LookupRows rows;
    if (HRESULT hr = read_lookup_file(name, m_delimiter, rows); FAILED(hr)) return hr;
    // An empty file counts as success and leaves Value and MapIndex unchanged, whereas a filled
    // table without a matching key returns an error.
    if (rows.size() == 0) return S_OK;
    m_mode = rows.mode;
    Probe probe;
    if (!make_probe(m_input, m_mode, m_case_sensitive != FALSE, probe)) return TYPE_E_TYPEMISMATCH;
    for (std::size_t j = 0; j < rows.size(); ++j) {
      // The mode selects the pair of columns: keys and values hold doubles, key_texts and
      // value_texts hold texts. Key and value must come from the same pair.
      const bool match = m_mode == CompareMode::Numeric ? number_matches(rows.keys[j], probe)
                                                        : text_matches(rows.key_texts[j], probe);
      if (!match) continue;
      m_value = m_mode == CompareMode::Numeric ? fm::Variant(rows.values[j]) : fm::Variant(rows.value_texts[j]);
      // File rows count from 0, so a match in the third row gives MapIndex 2.
      m_map_index = static_cast<LONG>(j);
      return S_OK;
    }
    return TYPE_E_TYPEMISMATCH;
  }
  if (!array_of(m_table)) return TYPE_E_TYPEMISMATCH;
  // Two indexes: (0, row) the key, (1, row) the value.
  const UINT dims = SafeArrayGetDim(array_of(m_table));
  if (dims != 2) return E_INVALIDARG;
  fm::Variant copy;
  if (HRESULT hr = copy.copy_from(m_table); FAILED(hr)) return hr;
  SAFEARRAY* psa = array_of(copy);
  const VARTYPE vt = element_type_of(copy);
  if (!mode_of(vt, m_mode)) return TYPE_E_TYPEMISMATCH;
  // The first dimension must include 0 and 1, the key and value columns. A wider one is accepted
  // and its other columns are ignored.
  if (!bounds_of(psa, 1).contains(0) || !bounds_of(psa, 1).contains(1)) return E_INVALIDARG;
  Probe probe;
  if (!make_probe(m_input, m_mode, m_case_sensitive != FALSE, probe)) return TYPE_E_TYPEMISMATCH;
  const DimBounds rows = bounds_of(psa, 2);
  // Runs over the array's own row indexes, and MapIndex reports them as they are: with rows
  // numbered from 1, a match in the first row gives 1, not 0.
  for (LONG j = rows.lower; j <= rows.upper(); ++j) {
    const LONG key[2] = {0, j}, value[2] = {1, j};
    if (!element_matches(psa, vt, key, probe)) continue;
    fm::Variant found;
    if (HRESULT hr = read_element(psa, vt, value, found); FAILED(hr)) return hr;
    // Unsigned and machine-word integers come out as their signed counterparts, bits unchanged.
    switch (vt) {
      // Only the type tag changes, since the signed and unsigned members share storage. An
      // unsigned 16-bit 65535 comes out as -1, and a byte of 200 as -56.
      case VT_UI2: found.vt = VT_I2; break;
      case VT_UI4: case VT_INT: case VT_UINT: found.vt = VT_I4; break;
      case VT_UI1: found.vt = VT_I1; break;
      default: break;
    }
    // Reached only once the value has been read, so a read error cannot leave Value and MapIndex
    // describing different rows.
    m_value = std::move(found);
    m_map_index = j;
    return S_OK;
  }
  return TYPE_E_TYPEMISMATCH;
}

void CFMLookupCtrl::ExecuteBlock() {
  run_reporting([this] { return run(); });
}

// Value and MapIndex are not exchanged here. They are results, which a new run derives from the
// stored input and table.
void CFMLookupCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseMathCtrl::DoPropExchange(px);
  exchange_as_double(px, "Input", m_input);
  fm::ctl::PX_Bool(px, "CaseSensitive", m_case_sensitive, FALSE);
  SHORT delimiter = static_cast<signed char>(m_delimiter);
  fm::ctl::PX_Short(px, "Delimiter", delimiter, fmComma);
  m_delimiter = static_cast<char>(delimiter);
  exchange_table(px, m_table, 2);
}

// Clears the results along with the input, so no Value or MapIndex from the earlier table remains.
void CFMLookupCtrl::OnResetState() {
  CFMBaseMathCtrl::OnResetState();
  reset_table();
  m_input = fm::Variant(0.0);
  m_value = fm::Variant(0.0);
  m_map_index = 0;
}

}  // namespace fmmath
