// The Formula block.
#include "math/blocks/FormulaCtrl.h"

#include <utility>

#include "math/blocks/FmMathClasses.h"

namespace fmmath {

namespace {

template <std::size_t... I>
fm::MemberList formula_inputs(std::index_sequence<I...>) {
  using M = fm::Members<CFormulaCtrl>;
  using C = CFormulaCtrl;
  static const char* const names[] = {"Input1", "Input2", "Input3", "Input4",
                                      "Input5", "Input6", "Input7", "Input8"};
  // The pack expands to one property per index, with name and id moving together: I = 0 gives
  // Input1 with id 2, I = 7 gives Input8 with id 9. That fills the ids right up to Output1 at 10,
  // so a ninth input would collide with it.
  return {M::prop<&C::get_Input<I>, &C::put_Input<I>, VT_R8>(names[I], C::DISPID_Input1 + static_cast<DISPID>(I))...};
}

template <std::size_t... I>
fm::MemberList formula_names(std::index_sequence<I...>) {
  using M = fm::Members<CFormulaCtrl>;
  using C = CFormulaCtrl;
  static const char* const names[] = {"Input1Name", "Input2Name", "Input3Name", "Input4Name",
                                      "Input5Name", "Input6Name", "Input7Name", "Input8Name"};
  // These ids start after Output1: Input1Name is 11 and Input8Name is 18.
  return {M::prop<&C::get_InputName<I>, &C::put_InputName<I>, VT_BSTR>(
      names[I], C::DISPID_Input1Name + static_cast<DISPID>(I))...};
}

}  // namespace

const fm::DispatchTable& CFormulaCtrl::dispatch_table() {
  using M = fm::Members<CFormulaCtrl>;
  using C = CFormulaCtrl;
  // Built on the first call and kept for the life of the module. The last argument makes Formula
  // the default member.
  static const fm::DispatchTable table = fmmath_classes().dispatch_table(
      "Formula",
      fm::join({{M::prop<&C::get_Formula, &C::put_Formula, VT_BSTR>("Formula", DISPID_Formula)},
                formula_inputs(std::make_index_sequence<8>{}),
                {M::prop<&C::get_Output1, &C::put_Output1, VT_R8>("Output1", DISPID_Output1)},
                formula_names(std::make_index_sequence<8>{}),
                protocol_members<C>()}),
      DISPID_Formula);
  return table;
}

const fm::EventTable& CFormulaCtrl::event_table() {
  static const fm::EventTable table = fmmath_classes().event_table("Formula", protocol_events());
  return table;
}

const fm::ctl::ControlClass& CFormulaCtrl::control_class() {
  static const fm::ctl::ControlClass c = fmmath_classes().control_class("Formula");
  return c;
}

CFormulaCtrl::CFormulaCtrl() : MathBlock(10) {
  m_help_context_id = 74;
  for (std::size_t i = 0; i < m_names.size(); ++i) m_names[i] = "Input" + std::to_string(i + 1);
}

HRESULT CFormulaCtrl::put_Formula(BSTR value) {
  m_formula = fm::bstr_to_utf8(value);
  // The compile comes before InputPut, because that call may run the block and the run evaluates
  // the compiled form. The result of the compile is not looked at here: a faulty formula is still
  // stored and the put returns S_OK.
  compile();
  SetModifiedFlag();
  InputPut(DISPID_Formula);  // Wired or not; the base decides whether a run follows
  return S_OK;
}

LONG CFormulaCtrl::GroupOfDispid(DISPID dispid) {
  // Formula (1) gives group 2 and Input1 to Input8 (2 to 9) give groups 3 to 10. Output1 and the
  // input names go to the base.
  if (dispid >= DISPID_Formula && dispid < DISPID_Output1) return dispid + 1;
  return CFMBaseMathCtrl::GroupOfDispid(dispid);
}

// The named inputs first; then each default name that no input has taken, so two inputs of one name leave it
// to the higher-numbered.
void CFormulaCtrl::ExecuteBlock() {
  // Inputs can be renamed between runs without a compile, so the variables are built afresh;
  // otherwise an old name would stay known to the formula.
  m_parser.ClearVariables();
  for (std::size_t i = 0; i < 8; ++i)
    if (!m_names[i].empty()) m_parser.SetVariable(fm::utf8_to_utf16(m_names[i]), m_inputs[i]);
  for (std::size_t i = 0; i < 8; ++i) {
    const std::u16string name = u"Input" + fm::utf8_to_utf16(std::to_string(i + 1));
    // If Input1 is named "Input2" and Input2 is named "x", the variable Input2 holds the first
    // input's value and keeps it here, while "Input1" is added as a second name for the same
    // value.
    if (!m_parser.FindVariable(name)) m_parser.SetVariable(name, m_inputs[i]);
  }
  m_output = m_parser.Evaluate();
  m_status_code = m_parser.ErrorCode();
  m_status_text = m_status_code != 0 ? m_parser.Message() : kNoErrors;
  report();
}

void CFormulaCtrl::report() {
  if (m_status_code != 0) {
    // A negative code the system can describe takes the system's text; the others keep the parser's.
    const std::string own = m_status_text;
    // ResolveStatusText replaces the text, so the parser's message is saved first and put back
    // when the system has no description.
    if (m_status_code < 0) {
      ResolveStatusText();
      if (m_status_text == kUnknownError) m_status_text = own;
    }
    ReportToErrorService();
  }
  // Cleared just before the event, so a cancel from an earlier run cannot count. By now the output
  // is set and an error has gone to the error service; a cancel holds back only the events below.
  m_cancel_block = FALSE;
  FireBlockEvent(Event::RunBlock);
  if (m_cancel_block) {
    for (LONG group : profile().cancel_groups) FireBlockEvent(Event::ValidateGroup, group);
    return;
  }
  FireBlockEvent(Event::StatusReady);
  FireBlockEvent(Event::ErrorOut, self_dispatch(), m_status_code, m_status_text);
  if (m_status_code != 0) FireBlockEvent(Event::ErrorOccurred, m_status_code, m_status_text);
  FireBlockEvent(Event::ControlOut);
}

// A reset reloads the names and values; the formula text has no default and keeps its value.
void CFormulaCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseMathCtrl::DoPropExchange(px);
  if (!px.is_reset()) fm::ctl::PX_String(px, "Formula", m_formula, "");
  for (std::size_t i = 0; i < 8; ++i)
    fm::ctl::PX_String(px, "Input" + std::to_string(i + 1) + "Name", m_names[i], "Input" + std::to_string(i + 1));
  for (std::size_t i = 0; i < 8; ++i) fm::ctl::PX_Double(px, "Input" + std::to_string(i + 1), m_inputs[i], 0.0);
  fm::ctl::PX_Double(px, "Output1", m_output, 0.0);
  // The exchange writes the formula text straight into its field, past put_Formula, so the parser
  // would otherwise keep the previous formula.
  if (px.is_loading()) compile();
}

void CFormulaCtrl::OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) {
  // Draws at design time only; in user mode the block paints nothing.
  if (!AmbientUserMode()) DrawBitmap(dc, bounds, invalid, control_class_info().toolbox_bitmap);
}

}  // namespace fmmath
