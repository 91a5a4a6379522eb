// What the windows change on a scope: its first Y axis's linear scale and its width on the window.
#pragma once

#include <span>
#include <string_view>

#include "platform/com/Dispatch.h"

namespace pulsara {

// YAxis(0).LinearScale of a scope; null when the scope or either object is missing.
fm::ComPtr<IDispatch> first_linear_scale(IDispatch* scope);

// A zoom button's targets: controls by name on one window.
struct ScopeTarget {
  std::string_view form;
  std::string_view scope;
};

// Y max of each target times the factor, in the order given. A factor of 2 multiplies the single as a whole
// number does; any other in double.
void zoom_y_max(std::span<const ScopeTarget> targets, double factor);
// The width of each target on its window times the factor, computed in double and put as a single, kept to
// what can be drawn (1 to 32767 pixels).
void zoom_width(std::span<const ScopeTarget> targets, double factor);

}  // namespace pulsara
