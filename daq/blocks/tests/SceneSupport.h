// The FmDaq blocks' test fixture: one block in the headless container, late-bound calls, scripted sinks.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/com/Dispatch.h"
#include "platform/com/Unknown.h"
#include "testing/TestContainer.h"

namespace fmdaq::testing {

class ScriptedSink final : public fm::ComObject<IDispatch> {
 public:
  ScriptedSink(const IID& events, std::function<void(DISPID)> script) : m_iid(events), m_script(std::move(script)) {}
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID dispid, const IID&, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    m_script(dispid);
    return S_OK;
  }

 protected:
  void* query_extra(const IID& riid) override { return riid == m_iid ? static_cast<IDispatch*>(this) : nullptr; }

 private:
  IID m_iid;
  std::function<void(DISPID)> m_script;
};

// Block T placed as "Block1" in a fresh container.
template <class T>
class Scene {
 public:
  explicit Scene(bool user_mode = true) : box(user_mode) {
    block = fm::make_object<T>();
    EXPECT_NE(box.add(block.get(), "Block1"), nullptr);
    box.clear_trace();
    driver = fm::DispatchDriver(fm::ComPtr<IDispatch>(block->self_dispatch()));
  }
  ~Scene() {
    sinks_off();
    box.remove("Block1");
  }

  HRESULT put(const char* name, const fm::Variant& value) { return driver.put(name, value); }
  HRESULT put_indexed(const char* name, const fm::Variant& index, const fm::Variant& value) {
    return driver.put(name, value, std::span<const VARIANT>(static_cast<const VARIANT*>(&index), 1));
  }
  fm::Variant get(const char* name) {
    fm::Variant v;
    EXPECT_EQ(driver.get(name, &v), S_OK) << name;
    return v;
  }
  fm::Variant get_indexed(const char* name, const fm::Variant& index) {
    fm::Variant v;
    EXPECT_EQ(driver.get(name, &v, std::span<const VARIANT>(static_cast<const VARIANT*>(&index), 1)), S_OK) << name;
    return v;
  }
  HRESULT call(const char* name, fm::Variant* result = nullptr) { return driver.call(name, {}, result); }
  void on(DISPID event, std::function<void()> script) {
    auto sink = fm::make_object<ScriptedSink>(T::event_table().iid(), [event, script](DISPID d) {
      if (d == event) script();
    });
    DWORD cookie = 0;
    EXPECT_EQ(block->event_point().Advise(sink->unknown(), &cookie), S_OK);
    m_cookies.push_back(cookie);
  }
  void sinks_off() {
    for (DWORD c : m_cookies) block->event_point().Unadvise(c);
    m_cookies.clear();
  }
  std::string trace() const { return box.trace(); }
  void mark(const std::string& text) { box.record("Block1", text); }

  fm::testing::TestContainer box;
  fm::ComPtr<T> block;
  fm::DispatchDriver driver;

 private:
  std::vector<DWORD> m_cookies;
};

}  // namespace fmdaq::testing
