/*
 * Fills the output variants of two blocks, one with the local time in three formats and one with
 * the user's and the computer's name, and sets up the property pages and a plain drawn control. A
 * format put stores an index and, for 1 to 5, the matching format text. A later run formats with
 * the stored text, and the index itself matters there only when it is 0. Both runs write their
 * outputs first and call report() last. Constructors and resets share initial_values(), which a
 * reset calls after the inherited part.
 */
#include "system/time/TimeCtrls.h"

#include "platform/gdi/Gdi.h"
#include "platform/services/TimeText.h"
#include "platform/win/Clock.h"
#include "system/blocks/FmSystemClasses.h"

namespace fmsystem {

// The texts are strftime formats; the # flag asks the Microsoft runtime for the long form. The
// nullptr for 0, 6 and unknown numbers tells put_FormatIndex to leave the stored text alone, so
// going from 5 to 6 keeps "%X" as the start of a custom format.
const char* FormatOfIndex(LONG index) {
  switch (index) {
    case fmStdDateTime: return "%c";
    case fmLongDateTime: return "%#c";
    case fmStdDateOnly: return "%x";
    case fmLongDateOnly: return "%#x";
    case fmTimeOnly: return "%X";
    default: return nullptr;
  }
}

// ---- FMTime ----------------------------------------------------------------------------------------------------

FM_SYSTEM_TABLES(CFMTimeCtrl, "FMTime", DISPID_FormatIndex1,
                 {
                     M::prop<&C::get_FormatIndex<0>, &C::put_FormatIndex<0>, VT_I4>("FormatIndex1", DISPID_FormatIndex1),
                     M::prop<&C::get_CustomFormat<0>, &C::put_CustomFormat<0>, VT_BSTR>("CustomFormat1",
                                                                                      DISPID_CustomFormat1),
                     M::prop<&C::get_FormatIndex<1>, &C::put_FormatIndex<1>, VT_I4>("FormatIndex2", DISPID_FormatIndex2),
                     M::prop<&C::get_CustomFormat<1>, &C::put_CustomFormat<1>, VT_BSTR>("CustomFormat2",
                                                                                      DISPID_CustomFormat2),
                     M::prop<&C::get_FormatIndex<2>, &C::put_FormatIndex<2>, VT_I4>("FormatIndex3", DISPID_FormatIndex3),
                     M::prop<&C::get_CustomFormat<2>, &C::put_CustomFormat<2>, VT_BSTR>("CustomFormat3",
                                                                                      DISPID_CustomFormat3),
                     M::prop<&C::get_Value<0>, &C::put_Value<0>, VT_VARIANT>("Value1", DISPID_Value1),
                     M::prop<&C::get_Value<1>, &C::put_Value<1>, VT_VARIANT>("Value2", DISPID_Value2),
                     M::prop<&C::get_Value<2>, &C::put_Value<2>, VT_VARIANT>("Value3", DISPID_Value3),
                     M::method<&C::Operate, VT_VARIANT>("Operate", DISPID_Operate),
                 })

CFMTimeCtrl::CFMTimeCtrl() : SystemBlock(7) { initial_values(); }

// Runs from the constructor and after the base's reset. The format text starts empty although the
// index is fmStdDateTime; the first run fills in "%c".
void CFMTimeCtrl::initial_values() {
  for (int k = 0; k < 3; ++k) {
    m_format_index[k] = fmStdDateTime;
    m_custom_format[k].clear();
    m_value[k] = fm::Variant("");
  }
  m_help_context_id = 601;
}

void CFMTimeCtrl::OnResetState() {
  CFMBaseMathCtrl::OnResetState();
  initial_values();
}

// Gives each format property a group of its own by shifting its DISPID by one: FormatIndex1 (1) is
// group 2 and CustomFormat3 (6) is group 7. This relies on the six format DISPIDs staying
// consecutive in the enum; the other DISPIDs go to the base.
LONG CFMTimeCtrl::GroupOfDispid(DISPID dispid) {
  if (dispid >= DISPID_FormatIndex1 && dispid <= DISPID_CustomFormat3) return dispid + 1;
  return CFMBaseMathCtrl::GroupOfDispid(dispid);
}

// The status is neither cleared nor set: a code the host put is reported again.
void CFMTimeCtrl::ExecuteBlock() {
  const std::tm now = fm::clock_local_tm(fm::clock_unix_seconds());  // one moment for the three outputs
  for (int k = 0; k < 3; ++k) {
    // The old content must go before vt is set by hand below, or a string left from the previous
    // run would lose its owner.
    m_value[k].clear();
    if (m_format_index[k] == fmNumericDateTime) {
      m_value[k].vt = VT_DATE;
      m_value[k].date = fm::date_of(now);
      continue;
    }
    // The default is written back to the member, so after a run the host reads "%c" from
    // CustomFormat where it was empty before. An index such as 42 also ends up here and uses
    // whatever text is stored.
    if (m_custom_format[k].empty()) m_custom_format[k] = "%c";
    m_value[k] = fm::Variant(fm::crt_strftime(m_custom_format[k], now).c_str());
  }
  report();
}

// Indexes and texts go straight to the members, not through the puts, so loading an index does not
// derive its text; each text needs its own entry. The order of the calls is the order of the saved
// names. The three values are not stored and are empty after a load.
void CFMTimeCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  exchange_base(px);
  fm::ctl::PX_Long(px, "FormatIndex1", m_format_index[0], fmStdDateTime);
  fm::ctl::PX_Long(px, "FormatIndex2", m_format_index[1], fmStdDateTime);
  fm::ctl::PX_Long(px, "FormatIndex3", m_format_index[2], fmStdDateTime);
  fm::ctl::PX_String(px, "CustomFormat1", m_custom_format[0], "");
  fm::ctl::PX_String(px, "CustomFormat2", m_custom_format[1], "");
  fm::ctl::PX_String(px, "CustomFormat3", m_custom_format[2], "");
}

// ---- WhoAmI ----------------------------------------------------------------------------------------------------

FM_SYSTEM_TABLES(CReadRegistryCtrl, "WhoAmI", DISPID_UNKNOWN,
                 {
                     M::prop<&C::get_UserName, &C::put_UserName, VT_VARIANT>("UserName", DISPID_UserName),
                     M::prop<&C::get_ComputerName, &C::put_ComputerName, VT_VARIANT>("ComputerName",
                                                                                     DISPID_ComputerName),
                     M::method<&C::Operate, VT_VARIANT>("Operate", DISPID_Operate),
                 })

CReadRegistryCtrl::CReadRegistryCtrl() : SystemBlock(2) { initial_values(); }

void CReadRegistryCtrl::initial_values() {
  m_user_name = fm::Variant("");
  m_computer_name = fm::Variant("");
  m_help_context_id = 609;
}

void CReadRegistryCtrl::OnResetState() {
  fm::ctl::ControlBase::OnResetState();
  initial_values();
}

// Starts from a cleared status, unlike FMTime, so a code from an earlier run is not reported
// again. A failed user query empties the name and leaves the status alone.
void CReadRegistryCtrl::ExecuteBlock() {
  ClearStatus();
  char name[256] = {};
  DWORD size = sizeof name;
  m_user_name = fm::Variant(GetUserNameA(name, &size) ? name : "");
  // The first call has overwritten size with a length, so it is set back to the full buffer before
  // the second call.
  size = sizeof name;
  // On failure the computer name of the previous run stays, and the status gets one fixed code
  // whatever the cause was.
  if (GetComputerNameA(name, &size)) m_computer_name = fm::Variant(name);
  else m_status_code = static_cast<LONG>(0x800704DB);
  report();
}

// ---- FMStringFormat -------------------------------------------------------------------------------------------

const fm::DispatchTable& CFMStringFormatCtrl::dispatch_table() {
  // Built on the first call and kept for the life of the process, so callers may hold the
  // reference.
  static const fm::DispatchTable table =
      fmsystem_classes().dispatch_table("FMStringFormat", {fm::ctl::Stock<CFMStringFormatCtrl>::AboutBox()});
  return table;
}

const fm::EventTable& CFMStringFormatCtrl::event_table() {
  static const fm::EventTable table = fmsystem_classes().event_table("FMStringFormat", {});
  return table;
}

const fm::ctl::ControlClass& CFMStringFormatCtrl::control_class() {
  static const fm::ctl::ControlClass c = fmsystem_classes().control_class("FMStringFormat");
  return c;
}

void CFMStringFormatCtrl::OnDraw(HDC dc, const RECT& bounds, const RECT&) {
  // The fill comes first because it would cover the ellipse. The brush is a stock object and need
  // not be deleted.
  FillRect(dc, &bounds, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  Ellipse(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
}

// ---- Pages -----------------------------------------------------------------------------------------------------

using namespace fm::ole;

namespace {
// The position in the list is the value of the index property, so the order must follow
// DateTimeFormat: entry 6 is fmCustomFormatDateTime, which enable_custom() compares with.
std::vector<std::string> format_entries() {
  return {"0 - Numeric date/time output", "1 - Standard date/time text output", "2 - Long date/time text output",
          "3 - Standard date only text output", "4 - Long date only text output", "5 - Time only text output",
          "6 - Custom format text output"};
}
}  // namespace

CFMTimePropPage::CFMTimePropPage()
    : PropertyPage("General", {
                                  drop_down(IDC_FORMAT1, "Output Format 1", "FormatIndex1", format_entries()),
                                  edit(IDC_CUSTOM1, "Custom string", "CustomFormat1"),
                                  drop_down(IDC_FORMAT2, "Output Format 2", "FormatIndex2", format_entries()),
                                  edit(IDC_CUSTOM2, "Custom string", "CustomFormat2"),
                              }) {}

void CFMTimePropPage::enable_custom() {
  enable(IDC_CUSTOM1, selection(IDC_FORMAT1) == fmCustomFormatDateTime);
  enable(IDC_CUSTOM2, selection(IDC_FORMAT2) == fmCustomFormatDateTime);
}

CFMStringFormatPropPage::CFMStringFormatPropPage()
    : PropertyPage("General", {static_text(1, "TODO: Place controls to manipulate properties of FMStringFormat "
                                              "Control on this dialog.")}) {}

CReadRegistryPropPage::CReadRegistryPropPage()
    : PropertyPage("General", {static_text(1, "This control has no custom property page")}) {}

}  // namespace fmsystem
