// Scope scales and widths as the windows' buttons change them.
#include "monitor/windows/ScopeScale.h"

#include <algorithm>
#include <cmath>

#include "platform/forms/Forms.h"
#include "platform/forms/LateBound.h"
#include "platform/ole/Container.h"

namespace pulsara {

namespace {

// Both limits are in twips, the unit the width is put in: 1 pixel is 15 and 32767 pixels are
// 491505, which a single still holds exactly.
constexpr double kTwipsPerPixel = 15;
constexpr double kNarrowest = 1 * kTwipsPerPixel;
constexpr double kWidest = 32767 * kTwipsPerPixel;  // the drawing layer's limit for one window

fm::ComPtr<IDispatch> object_of(const fm::Variant& v) {
  return v.vt == VT_DISPATCH && v.pdispVal ? fm::ComPtr<IDispatch>(v.pdispVal) : nullptr;
}

fm::ComPtr<IDispatch> target_control(const ScopeTarget& t) {
  const fm::ComPtr<fm::forms::Form> w = fm::forms::form(t.form);
  return w ? w->control(t.scope) : nullptr;
}

}  // namespace

// Either read may give something other than an object; object_of turns that into null, so callers
// test one pointer only.
fm::ComPtr<IDispatch> first_linear_scale(IDispatch* scope) {
  if (!scope) return nullptr;
  const fm::ComPtr<IDispatch> axis = object_of(fm::forms::get(scope, "YAxis", std::int16_t{0}));
  return axis ? object_of(fm::forms::get(axis, "LinearScale")) : nullptr;
}

void zoom_y_max(std::span<const ScopeTarget> targets, double factor) {
  for (const ScopeTarget& t : targets) {
    const fm::ComPtr<IDispatch> scale = first_linear_scale(target_control(t).get());
    if (!scale) continue;
    // A maximum that does not read as a number counts as 0.
    const float max = static_cast<float>(fm::forms::get(scale, "MaxValue").to_r8().value_or(0));
    if (factor == 2)
      fm::forms::put(scale, "MaxValue", max * 2.0f);
    else
      fm::forms::put(scale, "MaxValue", static_cast<double>(max) * factor);
  }
}

void zoom_width(std::span<const ScopeTarget> targets, double factor) {
  for (const ScopeTarget& t : targets) {
    const fm::ComPtr<IDispatch> extender = target_control(t);
    if (!extender) continue;
    fm::DispatchDriver host(extender);
    fm::Variant width;
    if (FAILED(host.get(fm::ole::kExtWidth, &width))) continue;
    const double product = width.to_r8().value_or(0) * factor;
    // NaN has to go before the clamp: it compares false with both limits, so std::clamp would pass
    // it on as the width.
    if (std::isnan(product)) continue;
    // A width of 20 twips halved gives 10 and is raised to 15, so repeated shrinking never reaches
    // 0, from which no factor could widen it again.
    const double wanted = std::clamp(product, kNarrowest, kWidest);
    host.put(fm::ole::kExtWidth, fm::Variant(static_cast<float>(wanted)));
  }
}

}  // namespace pulsara
