/*
 * Supplies the member tables, start values, input groups, persistence and property page of two
 * blocks that hold values without working on them. A put stores text as UTF-8, or a copied value
 * in a Variant, and marks that input's group valid; a get converts the stored member back. Operate
 * goes straight to ExecuteBlock, which clears the status, so the outputs hold only what was put
 * into them or what defaults() left. The constructors and OnResetState share defaults(), while
 * DoPropExchange covers just the text settings.
 */
#include "system/strings/PlaceholderCtrls.h"

#include "system/strings/FlStringClasses.h"

namespace flstring {

using B = fmmath::CFMBaseMathCtrl;

// ---- FlFormat --------------------------------------------------------------------------------------------------

FL_STRING_TABLES(CFlFormatCtrl, "FlFormat",
                 {
                     M::prop<&C::get_Format, &C::put_Format, VT_BSTR>("Format", DISPID_Format),
                     M::prop<&C::get_Input<0>, &C::put_Input<0>, VT_VARIANT>("Input1", DISPID_Input1),
                     M::prop<&C::get_Input<1>, &C::put_Input<1>, VT_VARIANT>("Input2", DISPID_Input1 + 1),
                     M::prop<&C::get_Input<2>, &C::put_Input<2>, VT_VARIANT>("Input3", DISPID_Input1 + 2),
                     M::prop<&C::get_Input<3>, &C::put_Input<3>, VT_VARIANT>("Input4", DISPID_Input1 + 3),
                     M::prop<&C::get_Input<4>, &C::put_Input<4>, VT_VARIANT>("Input5", DISPID_Input1 + 4),
                     M::prop<&C::get_Input<5>, &C::put_Input<5>, VT_VARIANT>("Input6", DISPID_Input1 + 5),
                     M::prop<&C::get_Input<6>, &C::put_Input<6>, VT_VARIANT>("Input7", DISPID_Input1 + 6),
                     M::prop<&C::get_Input<7>, &C::put_Input<7>, VT_VARIANT>("Input8", DISPID_Input1 + 7),
                     M::prop<&C::get_Input<8>, &C::put_Input<8>, VT_VARIANT>("Input9", DISPID_Input1 + 8),
                     M::prop<&C::get_Output, &C::put_Output, VT_BSTR>("Output", DISPID_Output),
                     M::prop<&B::get_StatusCode, &B::put_StatusCode, VT_I4>("ErrorCode", DISPID_ErrorCode),
                     M::method<&C::Operate, VT_I4>("Operate", DISPID_Operate),
                 })

CFlFormatCtrl::CFlFormatCtrl() : PlaceholderBlock(11) { defaults(); }

// Shared by the constructor and OnResetState, so a reset control matches a new one. The status
// code is cleared here as well, because a reset does not go through ExecuteBlock.
void CFlFormatCtrl::defaults() {
  m_format.clear();
  m_output.clear();
  for (fm::Variant& v : m_inputs) v.clear();
  m_status_code = 0;
}

// The base resets first and defaults() runs last, so the values set there win over whatever the
// base step leaves in these members.
void CFlFormatCtrl::OnResetState() {
  fm::ctl::ControlBase::OnResetState();
  defaults();
}

LONG CFlFormatCtrl::GroupOfDispid(DISPID dispid) {
  // Relies on Format and the nine inputs having the consecutive ids 1 to 10. They map to groups 2
  // to 11, which is why the constructor asks for 11 groups: Input9 has id 10 and lands in group
  // 11. A further input would need a larger count there and a higher limit here.
  if (dispid >= DISPID_Format && dispid <= DISPID_Input1 + 8) return dispid + 1;
  return CFMBaseMathCtrl::GroupOfDispid(dispid);
}

// Format is the one member stored besides the base's items. The nine inputs and Output are
// run-time values and are not exchanged, so loading leaves them as they were.
void CFlFormatCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  exchange_placeholder_base(px);
  fm::ctl::PX_String(px, "Format", m_format, "");
}

// ---- FlMatch ---------------------------------------------------------------------------------------------------

FL_STRING_TABLES(CFlMatchCtrl, "FlMatch",
                 {
                     M::prop<&C::get_Input, &C::put_Input, VT_BSTR>("Input", DISPID_Input),
                     M::prop<&C::get_Pattern, &C::put_Pattern, VT_BSTR>("Pattern", DISPID_Pattern),
                     M::prop<&C::get_DoesMatch, &C::put_DoesMatch, VT_BOOL>("DoesMatch", DISPID_DoesMatch),
                     M::prop<&C::get_Output<0>, &C::put_Output<0>, VT_VARIANT>("Output1", DISPID_Output1),
                     M::prop<&C::get_Output<1>, &C::put_Output<1>, VT_VARIANT>("Output2", DISPID_Output1 + 1),
                     M::prop<&C::get_Output<2>, &C::put_Output<2>, VT_VARIANT>("Output3", DISPID_Output1 + 2),
                     M::prop<&C::get_Output<3>, &C::put_Output<3>, VT_VARIANT>("Output4", DISPID_Output1 + 3),
                     M::prop<&C::get_Output<4>, &C::put_Output<4>, VT_VARIANT>("Output5", DISPID_Output1 + 4),
                     M::prop<&C::get_Output<5>, &C::put_Output<5>, VT_VARIANT>("Output6", DISPID_Output1 + 5),
                     M::prop<&C::get_Output<6>, &C::put_Output<6>, VT_VARIANT>("Output7", DISPID_Output1 + 6),
                     M::prop<&C::get_Output<7>, &C::put_Output<7>, VT_VARIANT>("Output8", DISPID_Output1 + 7),
                     M::prop<&C::get_Output<8>, &C::put_Output<8>, VT_VARIANT>("Output9", DISPID_Output1 + 8),
                     M::prop<&B::get_StatusCode, &B::put_StatusCode, VT_I4>("ErrorCode", DISPID_ErrorCode),
                     M::method<&C::Operate, VT_I4>("Operate", DISPID_Operate),
                 })

CFlMatchCtrl::CFlMatchCtrl() : PlaceholderBlock(3) { defaults(); }

// Results are cleared together with the inputs, so neither DoesMatch nor an output survives a
// reset.
void CFlMatchCtrl::defaults() {
  m_input.clear();
  m_pattern.clear();
  m_does_match = false;
  for (fm::Variant& v : m_outputs) v.clear();
  m_status_code = 0;
}

void CFlMatchCtrl::OnResetState() {
  fm::ctl::ControlBase::OnResetState();
  defaults();
}

// Input (id 1) maps to group 2 and Pattern (id 2) to group 3, the last of the three groups.
// DoesMatch has the next id, 3, but is a result, so it goes to the base with the rest.
LONG CFlMatchCtrl::GroupOfDispid(DISPID dispid) {
  if (dispid == DISPID_Input || dispid == DISPID_Pattern) return dispid + 1;
  return CFMBaseMathCtrl::GroupOfDispid(dispid);
}

// Stores the two texts under their property names; DoesMatch and the nine outputs are left out.
void CFlMatchCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  exchange_placeholder_base(px);
  fm::ctl::PX_String(px, "Input", m_input, "");
  fm::ctl::PX_String(px, "Pattern", m_pattern, "");
}

// ---- Page ------------------------------------------------------------------------------------------------------

CFlPlaceholderPropPage::CFlPlaceholderPropPage()
    : PropertyPage("General", {fm::ole::static_text(IDC_LABEL, "String"), fm::ole::edit(IDC_STRING, "String", "")}) {}

}  // namespace flstring
