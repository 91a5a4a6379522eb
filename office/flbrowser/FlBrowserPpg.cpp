/*
 * Binds each control of the page to the property it edits, and on Apply puts the controls' values
 * to the blocks through late-bound calls. The constructor's table is the one place where ids and
 * property names meet: OnApply looks an id up there and takes the property name from the entry
 * found.
 */
#include "office/flbrowser/FlBrowserPpg.h"

namespace fmbrowser {

FlBrowserPpg::FlBrowserPpg()
    : PropertyPage("General",
                   {
                       fm::ole::edit(page_id::Address, "Address", "Address"),
                       fm::ole::check_box(page_id::RegisterAsDropTarget,
                                          "Register as Drop Target (allows files to be dragged and dropped into browser)",
                                          "RegisterAsDropTarget"),
                       fm::ole::check_box(page_id::ShowToolbar, "Show Toolbar", "ShowToolbar"),
                       fm::ole::check_box(page_id::ShowStatusbar, "Show Statusbar", "ShowStatusbar"),
                       fm::ole::check_box(page_id::Offline, "Work Offline", "Offline"),
                       fm::ole::check_box(page_id::Silent, "Don't allow dialogs", "Silent"),
                   }) {}

// The put order is kept apart from the constructor's table because the two differ: here
// ShowStatusbar goes before ShowToolbar.
HRESULT FlBrowserPpg::OnApply() {
  static constexpr int kOrder[] = {page_id::Address,       page_id::RegisterAsDropTarget, page_id::ShowStatusbar,
                                   page_id::ShowToolbar,   page_id::Offline,              page_id::Silent};
  for (const auto& object : objects()) {
    fm::DispatchDriver block(object);
    for (int id : kOrder) {
      const fm::ole::PageControl* control = find(id);
      const std::optional<fm::Variant> value = control ? value_of(*control) : std::nullopt;
      // A control that is missing or yields no value ends the Apply just as a refused put does,
      // and the put's own code is replaced by E_FAIL. Puts already made stay: if the second block
      // refuses, the first keeps all six new values.
      if (!value || FAILED(block.put(control->property, *value))) return E_FAIL;
    }
  }
  return S_OK;
}

}  // namespace fmbrowser
