// One control of FmUICtls hosted in a test container, called through its extender as a Wire or the program would.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/Dispatch.h"
#include "platform/forms/UserControl.h"
#include "platform/ole/PropertyBag.h"
#include "testing/TestContainer.h"

namespace fmui::testing {

template <class T>
struct Hosted {
  fm::testing::TestContainer box;
  fm::ComPtr<T> control = fm::make_object<T>();
  fm::DispatchDriver driver;

  explicit Hosted(const char* name, bool user_mode = true) : box(user_mode) {
    box.add(control.get(), name);
    driver = fm::DispatchDriver(box.extender(name));
    box.clear_trace();
  }
  // Loaded from settings instead.
  Hosted(const char* name, fm::ole::PropertyBag* bag, bool user_mode = true) : box(user_mode) {
    box.add_from_bag(control.get(), name, bag);
    driver = fm::DispatchDriver(box.extender(name));
  }
  // The events since the last look, the changed notices left out (changed_properties() tells those).
  std::string events() {
    std::string out;
    for (const std::string& e : box.entries())
      if (e.rfind("OnChanged", 0) != 0) out += (out.empty() ? "" : ", ") + e;
    box.clear_trace();
    return out;
  }
  fm::Variant get(const char* member, fm::Variant index = {}) {
    fm::Variant out;
    if (index.is_empty()) EXPECT_EQ(driver.get(std::string_view(member), &out), S_OK) << member;
    else EXPECT_EQ(driver.get(std::string_view(member), &out, std::span<const VARIANT>(static_cast<const VARIANT*>(&index), 1)), S_OK) << member;
    return out;
  }
  HRESULT put(const char* member, const fm::Variant& value) { return driver.put(std::string_view(member), value); }
  HRESULT put_indexed(const char* member, const fm::Variant& index, const fm::Variant& value) {
    return driver.put(std::string_view(member), value, std::span<const VARIANT>(static_cast<const VARIANT*>(&index), 1));
  }
  // The settings as the host saves them.
  fm::ComPtr<fm::ole::PropertyBag> save() {
    auto bag = fm::ole::PropertyBag::create();
    EXPECT_EQ(box.site(name())->save(bag.get()), S_OK);
    return bag;
  }
  std::string name() { return box.container().sites().front()->name(); }
};

inline fm::Variant vbool(bool b) { return fm::Variant(b); }

}  // namespace fmui::testing

namespace fm::testing {
inline std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
  return out;
}

}  // namespace fmui::testing
