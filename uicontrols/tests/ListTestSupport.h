// What the list controls' tests share: list files in the machine root, AddItem through the extender, and a
// plain list shown as "[text] number, ... @selection".
#pragma once

#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "platform/forms/ItemList.h"
#include "platform/services/MachineRoot.h"
#include "uicontrols/tests/UITestSupport.h"

namespace fmui::testing {

inline const char* const kRun = "RunBlock, ErrorOut(&self,0,\"No Errors\"), DataReady, ControlOut";

inline fm::Variant i2(int v) { return fm::Variant(static_cast<std::int16_t>(v)); }

inline void write_file(const std::string& name, const std::string& bytes) {
  const auto path = fm::map_path(name);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string items_text(const fm::forms::ItemList& items) {
  std::string s;
  for (SHORT i = 0; i < items.count(); ++i)
    s += (s.empty() ? "" : ", ") + ("[" + items.text(i) + "] " + std::to_string(items.data(i)));
  return s + " @" + std::to_string(items.index());
}

template <class T>
HRESULT add_item(Hosted<T>& b, std::vector<fm::Variant> args) {
  return b.driver.call("AddItem", std::span<const VARIANT>(static_cast<const VARIANT*>(args.data()), args.size()));
}
// n items "item0", "item1" ...; the trace cleared.
template <class T>
void fill(Hosted<T>& b, int n) {
  for (int i = 0; i < n; ++i) EXPECT_EQ(add_item(b, {fm::Variant("item" + std::to_string(i))}), S_OK);
  b.events();
}

}  // namespace fmui::testing
