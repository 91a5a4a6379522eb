// What the list controls' tests share: list files in the machine root, AddItem through the extender, a plain
// list shown as "[text] number, ... @selection", and a common dialog that records its calls.
#pragma once

#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "platform/com/Dispatch.h"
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

// A common dialog that writes down what it is asked, by DISPID.
class RecordingDialog final : public fm::ComObject<IDispatch> {
 public:
  std::vector<std::string>* calls = nullptr;
  bool cancel = false;
  HRESULT GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, OLECHAR**, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, const IID&, LCID, WORD flags, DISPPARAMS* p, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    std::string line = std::to_string(id);
    if (flags & DISPATCH_PROPERTYPUT) {
      const Variant v = Variant::copy_of(p->rgvarg[0]);
      line += "=" + (v.vt == VT_BOOL ? std::string(v.boolVal ? "True" : "False") : v.to_text().value_or("?"));
    }
    calls->push_back(line);
    if (id == 30 && cancel) return static_cast<HRESULT>(0x800A7FF3);
    if (id == 1 && result) *result = Variant("C:\\Lists\\chosen.txt").detach();
    return S_OK;
  }
};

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
