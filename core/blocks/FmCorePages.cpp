// The FmCore blocks' property pages.
#include "core/blocks/FmCorePages.h"

#include <cstdlib>

#include "core/blocks/DecimalText.h"
#include "core/blocks/TimerPageText.h"
#include "platform/com/Dispatch.h"

namespace fmcore {

using namespace fm::ole;

namespace {

// Builds the property pages on which a user edits the blocks' settings. Each constructor gives
// PropertyPage a list of controls, most edit fields being tied to a property by its name, and the
// pages that need no more than that leave loading, checking and writing to the base class. The
// loop pages add a check before applying, the Timer page recalculates related fields as the user
// types, and the Constant page follows its text with a second property.
constexpr const char* kYieldNote =
    "Note: Yield Interval is the number of loop iterations before determining whether to yield to other controls, "
    "messages or inputs.";
// Shown by both loop pages; zero itself is accepted.
constexpr const char* kYieldRefusal = "The Yield Interval must be >= zero";

// A typed yield interval that reads as a negative number.
bool negative(const std::string& text) {
  const DecimalRead r = read_decimal(text);
  // Text in which no number could be read has nothing consumed and doesn't count as negative, so
  // this check lets it through. "-3" reads as -3 and gives true; "0" gives false.
  return r.consumed > 0 && r.value < 0;
}

}  // namespace

// ---- ForLoop and DoLoop ----------------------------------------------------------------------------------------

CForLoopPropPage::CForLoopPropPage()
    : PropertyPage("General", {
                                  integer_edit(IDC_START_INDEX, "Start index", "StartIndex"),
                                  integer_edit(IDC_END_INDEX, "End index", "EndIndex"),
                                  integer_edit(IDC_STEP, "Step size", "Step"),
                                  integer_edit(IDC_YIELD_INTERVAL, "Yield Interval", "YieldInterval"),
                                  static_text(IDC_NOTE, kYieldNote),
                              }) {}

bool CForLoopPropPage::OnValidate() {
  // Tests the text as it stands in the field, before anything has been written to the block.
  // Returning true accepts the page.
  if (!negative(text(IDC_YIELD_INTERVAL))) return true;
  message_box(kYieldRefusal);
  return false;
}

HRESULT CForLoopPropPage::OnApply() {
  // Writes the changed fields in this order, which is not the order on the page. The first write
  // that fails ends the loop: if Step fails, a changed EndIndex has already reached the block and
  // YieldInterval is not tried. find() is dereferenced unchecked, so each id listed must be among
  // the controls the constructor made.
  for (int id : {IDC_END_INDEX, IDC_START_INDEX, IDC_STEP, IDC_YIELD_INTERVAL})
    if (changed(id) && !write_control(*find(id))) return E_FAIL;
  return S_OK;
}

// There is no OnApply of its own, unlike the ForLoop page; writing the single field is left to
// PropertyPage.
CDoLoopPropPage::CDoLoopPropPage()
    : PropertyPage("General", {
                                  integer_edit(IDC_YIELD_INTERVAL, "Yield Interval", "YieldInterval"),
                                  static_text(IDC_NOTE, kYieldNote),
                              }) {}

bool CDoLoopPropPage::OnValidate() {
  if (!negative(text(IDC_YIELD_INTERVAL))) return true;
  message_box(kYieldRefusal);
  return false;
}

// ---- Timer -----------------------------------------------------------------------------------------------------

CTimerPropPage::CTimerPropPage()
    : PropertyPage("General", {
                                  static_text(IDC_GROUP, "Define the clock rate in one of the following formats:"),
                                  static_text(IDC_NOTE, "Interval (hh:mm:ss.mmmm):"),
                                  integer_edit(IDC_HOURS, "hours", ""),
                                  integer_edit(IDC_MINUTES, "minutes", ""),
                                  integer_edit(IDC_SECONDS, "seconds", ""),
                                  integer_edit(IDC_MILLISECONDS, "milliseconds", ""),
                                  number_edit(IDC_INTERVAL_MS, "Interval (milliseconds):", "Interval", std::nullopt,
                                              VT_R4),
                                  number_edit(IDC_FREQUENCY, "Frequency (Hz):", "Frequency", std::nullopt, VT_R4),
                                  static_text(IDC_NOTE + 100, "Maximum reliable frequency is about 50 Hz."),
                                  check_box(IDC_BEEP, "Beep every tick", "Beep"),
                                  check_box(IDC_ENABLE, "Enable Timer", "TimerEnabled"),
                                  edit(IDC_HIDDEN_TIME, "", ""),
                              }) {}

void CTimerPropPage::OnInitPage() {
  // Starts from the text of the interval field, so that field must be filled before this runs.
  // strtod gives 0 when the text holds no number.
  const TimerPageFields f = timer_fields_from_interval(std::strtod(text(IDC_INTERVAL_MS).c_str(), nullptr));
  // Keeps OnControlChanged from answering the changes made below as if the user had typed them.
  m_following = true;
  auto set = [this](int id, const std::optional<std::string>& v) {
    // An empty optional means the conversion has nothing to say about that field, and its text
    // stays as it is.
    if (v) type(id, *v);
  };
  set(IDC_HOURS, f.hours);
  set(IDC_MINUTES, f.minutes);
  set(IDC_SECONDS, f.seconds);
  set(IDC_MILLISECONDS, f.milliseconds);
  set(IDC_HIDDEN_TIME, f.hidden);
  m_following = false;
}

void CTimerPropPage::OnControlChanged(int id) {
  // Without this test, filling in the frequency after an interval was typed would calculate the
  // interval again from the frequency, and so on in a circle.
  if (m_following) return;
  auto number = [this](int i) { return std::strtod(text(i).c_str(), nullptr); };
  // Reads leading decimal digits and stops at the first other character: "12.5" gives 12, and an
  // empty field gives 0.
  auto whole = [this](int i) { return static_cast<std::int64_t>(std::strtoll(text(i).c_str(), nullptr, 10)); };
  TimerPageFields f;
  // The field that changed decides which conversion runs, and its result then drives the other
  // fields.
  switch (id) {
    case IDC_INTERVAL_MS: f = timer_fields_from_interval(number(IDC_INTERVAL_MS)); break;
    case IDC_FREQUENCY: f = timer_fields_from_frequency(number(IDC_FREQUENCY)); break;
    // The four parts form one time, so a change in one of them reads all four again.
    case IDC_HOURS: case IDC_MINUTES: case IDC_SECONDS: case IDC_MILLISECONDS:
      f = timer_fields_from_time(whole(IDC_HOURS), whole(IDC_MINUTES), whole(IDC_SECONDS), whole(IDC_MILLISECONDS));
      break;
    // The check boxes and the hidden field have no dependents, so the function leaves before
    // m_following is set.
    default: return;
  }
  m_following = true;
  auto set = [this](int i, const std::optional<std::string>& v) {
    if (v) type(i, *v);
  };
  set(IDC_INTERVAL_MS, f.interval_ms);
  set(IDC_FREQUENCY, f.frequency);
  set(IDC_HOURS, f.hours);
  set(IDC_MINUTES, f.minutes);
  set(IDC_SECONDS, f.seconds);
  set(IDC_MILLISECONDS, f.milliseconds);
  set(IDC_HIDDEN_TIME, f.hidden);
  // Cleared after the last field is filled; left set, it would make the page ignore further
  // typing.
  m_following = false;
}

HRESULT CTimerPropPage::OnApply() {
  // Hours, minutes, seconds and milliseconds are not written themselves; they reach the block
  // through the interval and frequency fields that follow them. When both of those have changed,
  // Interval is the later write. A failure leaves the earlier writes in place.
  for (int id : {IDC_BEEP, IDC_FREQUENCY, IDC_INTERVAL_MS, IDC_ENABLE})
    if (changed(id) && !write_control(*find(id))) return E_FAIL;
  return S_OK;
}

// ---- The others ------------------------------------------------------------------------------------------------

CWaitPropPage::CWaitPropPage()
    : PropertyPage("General", {
                                  integer_edit(IDC_WAIT_INTERVAL, "Interval in mS", "Interval"),
                                  check_box(IDC_SHOULD_YIELD, "Check to yield to other inputs while waiting",
                                            "ShouldYield"),
                              }) {}

CConstantPropPage::CConstantPropPage()
    : PropertyPage("General",
                   {edit(IDC_DATA_VALUE, "Data &Value:", "DataValue", 1023),
                    static_text(IDC_DATA_TYPE_LABEL, "Data &Type:"),
                    // Unbound: the type is left to the text, whatever the list would say.
                    drop_down(IDC_DATA_TYPE, "Data &Type:", "", {"Boolean", "Integer", "Float", "String", "Predefined"})}) {}

// Hidden controls take no input.
void CConstantPropPage::OnInitPage() {
  // Done when the page opens, because the constructor lists the label and the type list like
  // ordinary controls.
  for (int id : {IDC_DATA_TYPE_LABEL, IDC_DATA_TYPE}) {
    show(id, false);
    enable(id, false);
  }
}

HRESULT CConstantPropPage::OnApply() {
  // Unchanged text leaves DataType untouched as well.
  if (!changed(IDC_DATA_VALUE)) return S_OK;
  // The text goes first, and a failed write returns before any object's DataType is changed.
  if (!write_control(*find(IDC_DATA_VALUE))) return E_FAIL;
  // The page may be open for several objects at once, so DataType is set on each of them through a
  // driver of its own.
  for (const auto& object : objects()) {
    fm::DispatchDriver driver(object);
    driver.put("DataType", fm::Variant(0));
  }
  return S_OK;
}

// A plain edit and not a number field, because the value may be any text.
CVariablePropPage::CVariablePropPage()
    : PropertyPage("General", {
                                  edit(IDC_INITIAL_TEXT, "Initial value to be output", "InitialValue"),
                                  static_text(IDC_NOTE, "The initial value can be a string or a number"),
                              }) {}

// No variant type is given, so number_edit's default applies, whereas the Timer page asks for
// VT_R4.
CUserPropPage::CUserPropPage()
    : PropertyPage("General", {
                                  number_edit(IDC_INPUT_X, "InputX", "InputX"),
                                  number_edit(IDC_INPUT_Y, "InputY", "InputY"),
                              }) {}

CCountPropPage::CCountPropPage()
    : PropertyPage("General", {
                                  integer_edit(IDC_COUNT_INITIAL, "Initial Value:", "InitialValue"),
                                  integer_edit(IDC_COUNT_INCREMENT, "Increment Value:", "IncrementValue"),
                                  drop_down(IDC_DISPLAY_FORMAT, "Display Format:", "DisplayFormat",
                                            {"No UI", "Label"}),
                              }) {}

// One fixed line of text and no editable field, so there is nothing here to validate or apply.
CNoPropertiesPage::CNoPropertiesPage()
    : PropertyPage("General", {static_text(IDC_NOTE, "This control has no custom properties")}) {}

}  // namespace fmcore
