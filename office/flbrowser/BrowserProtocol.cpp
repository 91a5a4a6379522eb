/*
 * Decides when the block runs and when it tells its container that its inputs became valid or
 * invalid. An arriving input is noted and then passes through SetGroupValid, where run,
 * ValidateGroup or InvalidateGroup is chosen. Nothing is noted or fired while the block is
 * inactive.
 */
#include "office/flbrowser/BrowserProtocol.h"

#include <algorithm>

namespace fmbrowser {

namespace {
constexpr LONG kDefaultWidthTwips = 4515, kDefaultHeightTwips = 2295;
}

LONG BrowserProtocol::GroupOfDispid(DISPID dispid) {
  switch (dispid) {
    case kControlIn: return 1;
    case kAddress: return 2;
    case kSourceHTML: return 3;
    default: return 0;
  }
}

bool BrowserProtocol::all_valid() const {
  return std::all_of(m_groups.begin(), m_groups.end(), [](bool v) { return v; });
}

void BrowserProtocol::MarkInputArrived(DISPID dispid) {
  if (!m_active || GroupOfDispid(dispid) == 0) return;
  m_input_arrived = true;
  if (dispid == kControlIn) m_control_in_arrived = true;
  SetGroupValid(dispid, true);
}

void BrowserProtocol::SetGroupValid(DISPID dispid, bool valid) {
  const LONG group = GroupOfDispid(dispid);
  if (!m_active || group == 0) return;
  m_wired = true;
  if (dispid == kControlIn) m_control_in_wired = true;
  m_groups[static_cast<std::size_t>(group - 1)] = valid;
  if (!valid) {
    // Once ControlIn is wired, losing Address or SourceHTML stays silent and just ControlIn's own
    // loss is announced.
    if (m_busy == 0 && (!m_control_in_wired || dispid == kControlIn) && m_actions.invalidate_group)
      m_actions.invalidate_group(0);
    return;
  }
  if (!all_valid()) return;
  // With ControlIn wired, a new Address after a finished run does not run again: it fires
  // ValidateGroup and stays noted until ControlIn is put.
  if (m_input_arrived && (!m_control_in_wired || m_control_in_arrived)) {
    // A run the run itself sets off is dropped.
    if (m_busy > 0) return;
    ++m_busy;
    if (m_actions.run) m_actions.run();
    --m_busy;
    // Cleared after the run, so inputs that the run itself put are forgotten too.
    m_input_arrived = false;
    m_control_in_arrived = false;
    return;
  }
  if (m_busy == 0 && m_wired && m_actions.validate_group) m_actions.validate_group(0);
}

bool BrowserProtocol::PropertyValid(DISPID dispid) const {
  const LONG group = GroupOfDispid(dispid);
  return group != 0 && m_groups[static_cast<std::size_t>(group - 1)];
}

fm::Variant BrowserProtocol::FlowmeshInfo(const VARIANT& index) const {
  const auto n = fm::Variant::copy_of(index).to_i4();
  if (!n || *n < 1 || *n > 8) return fm::Variant();
  switch (*n) {
    case 1: return fm::Variant(kDefaultWidthTwips);
    case 2: return fm::Variant(kDefaultHeightTwips);
    case 5: return fm::Variant(m_control_in_wired);
    case 6: return fm::Variant(m_wired);
    case 7: return fm::Variant(true);
    case 8: return fm::Variant::copy_of(m_tag);
    default: return fm::Variant(false);
  }
}

void BrowserProtocol::PutFlowmeshInfo(const VARIANT& index, const VARIANT& value) {
  const auto n = fm::Variant::copy_of(index).to_i4();
  if (!n) return;
  switch (*n) {
    case 5: {
      const bool on = fm::Variant::copy_of(value).to_bool().value_or(false);
      m_control_in_wired = on;
      // The group then stays invalid and holds back runs until ControlIn arrives. While inactive
      // the call does nothing, and just the wired flag is kept.
      if (on) SetGroupValid(kControlIn, false);
      break;
    }
    case 6:
      m_wired = fm::Variant::copy_of(value).to_bool().value_or(false);
      break;
    case 8:
      m_tag = fm::Variant::copy_of(value);
      break;
    default:
      break;
  }
}

}  // namespace fmbrowser
