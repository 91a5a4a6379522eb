// BrowserProtocol: the browser block's own form of the component protocol. Three input groups (ControlIn 15,
// Address 1, SourceHTML 23); arrivals and validity count only once the block is Active (loaded from a stream);
// any validity change marks the block Wired and a ControlIn put marks ControlIn wired; a run happens when every
// group is valid and an input arrived (after ControlIn when that is wired), never nested.
#pragma once

#include <array>
#include <functional>

#include "platform/com/Variant.h"

namespace fmbrowser {

class BrowserProtocol {
 public:
  static constexpr DISPID kControlIn = 15, kAddress = 1, kSourceHTML = 23;

  // What the block does for the protocol: fire ValidateGroup or InvalidateGroup, and run.
  struct Actions {
    std::function<void(LONG)> validate_group;
    std::function<void(LONG)> invalidate_group;
    std::function<void()> run;
  };
  explicit BrowserProtocol(Actions actions) : m_actions(std::move(actions)) {}

  // ControlIn 1, Address 2, SourceHTML 3; any other DISPID 0 (no group).
  static LONG GroupOfDispid(DISPID dispid);

  void MarkInputArrived(DISPID dispid);
  void SetGroupValid(DISPID dispid, bool valid);
  // The group's flag; false for a DISPID without a group.
  bool PropertyValid(DISPID dispid) const;

  // FlowmeshInfo(index): 1 and 2 the default size in twips (4515, 2295), 7 TRUE, 5 ControlInWired, 6 Wired,
  // 8 the designer tag, any other index 1..8 FALSE, anything else empty. A put of 5 sets ControlInWired (TRUE also
  // makes the ControlIn group invalid), 6 Wired, 8 the tag; others are ignored.
  fm::Variant FlowmeshInfo(const VARIANT& index) const;
  void PutFlowmeshInfo(const VARIANT& index, const VARIANT& value);

  bool active() const { return m_active; }
  void set_active(bool active) { m_active = active; }
  bool wired() const { return m_wired; }
  bool control_in_wired() const { return m_control_in_wired; }
  bool busy() const { return m_busy > 0; }
  const fm::Variant& designer_tag() const { return m_tag; }
  void set_designer_tag(fm::Variant tag) { m_tag = std::move(tag); }

 private:
  bool all_valid() const;

  Actions m_actions;
  std::array<bool, 3> m_groups{true, true, true};
  bool m_control_in_wired = false;
  bool m_wired = false;
  bool m_input_arrived = false;
  bool m_control_in_arrived = false;
  int m_busy = 0;
  bool m_active = false;
  fm::Variant m_tag = fm::Variant("");
};

}  // namespace fmbrowser
