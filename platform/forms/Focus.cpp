// Input acceptance through the chain of holders.
#include "platform/forms/Focus.h"

#include "platform/ctl/Control.h"
#include "platform/forms/UserControl.h"
#include "platform/ole/Container.h"

namespace fm::forms {

namespace {
// Walks from the control to its client site and on to the extender; a missing step gives null, and
// accepts_input then has no container state to check.
ole::Extender* extender_of(IUnknown* control) {
  auto object = ComPtr<IUnknown>(control).query<IOleObject>();
  ComPtr<IOleClientSite> site;
  if (!object || FAILED(object->GetClientSite(site.put())) || !site) return nullptr;
  auto control_site = site.query<IOleControlSite>();
  ComPtr<IDispatch> ext;
  if (!control_site || FAILED(control_site->GetExtendedControl(ext.put())) || !ext) return nullptr;
  return dynamic_cast<ole::Extender*>(ext.get());  // the container holds it as long as the site
}
}  // namespace

bool accepts_input(IUnknown* control) {
  if (!control) return false;
  ComPtr<IUnknown> id = identity(control);
  if (auto* c = dynamic_cast<ctl::ControlBase*>(id.get()); c && !c->GetEnabled()) return false;
  // A constituent answers through the user control around it, so its own extender is not asked.
  if (IUnknown* owner = constituent_owner(id.get())) return accepts_input(owner);
  ole::Extender* ext = extender_of(id.get());
  if (!ext) return true;
  if (!ext->input_enabled()) return false;
  // The recursion climbs holder by holder, so one disabled holder stops everything inside it.
  if (auto* holder = dynamic_cast<ole::Extender*>(ext->holder())) return accepts_input(holder->control());
  return true;
}

}  // namespace fm::forms
