// FlBrowserPpg, the browser block's page "General": the address and five switches, read from the first block and
// put to every block in the order the block takes them.
#pragma once

#include "platform/ole/PropertyFrame.h"

namespace fmbrowser {

namespace page_id {
inline constexpr int Address = 202, RegisterAsDropTarget = 217, ShowToolbar = 218, ShowStatusbar = 219,
                     Offline = 205, Silent = 206;
}

class FlBrowserPpg final : public fm::ole::PropertyPage {
 public:
  FlBrowserPpg();

 protected:
  // Every block in turn gets Address, RegisterAsDropTarget, ShowStatusbar, ShowToolbar, Offline and Silent; the
  // first refused put ends the Apply with E_FAIL.
  HRESULT OnApply() override;
};

}  // namespace fmbrowser
