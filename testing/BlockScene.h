// The block tests' fixture: one block placed as "Block1" in a fresh headless container, late-bound calls, and
// scripted sinks, which run after the container's recorder (advised first) has seen the event.
//
//   fm::testing::BlockScene<AnalogOutCtrl> s;
//   s.wire();
//   s.on("RunBlock", [&] { s.put("CancelBlock", fm::Variant(1)); });
//   s.put("Value", fm::Variant(2));
//   EXPECT_EQ(s.trace(), "RunBlock, ValidateGroup(0)");
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Unknown.h"
#include "platform/services/ErrorService.h"
#include "testing/TestContainer.h"

namespace fm::testing {

// A sink of one event interface that runs a script for each event.
class ScriptedSink final : public ComObject<IDispatch> {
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

// Whether a scene registers the error service before it creates its block.
enum class ErrorServiceUse { Absent, Registered };

// Block T placed as "Block1", new or loaded from a bag, in run or design mode.
template <class T>
class BlockScene {
 public:
  explicit BlockScene(bool user_mode = true, IPropertyBag* bag = nullptr,
                      ErrorServiceUse errors = ErrorServiceUse::Absent)
      : box(user_mode) {
    if (errors == ErrorServiceUse::Registered) register_error_service();
    block = make_object<T>();
    EXPECT_NE(bag ? box.add_from_bag(block->unknown(), "Block1", bag) : box.add(block->unknown(), "Block1"), nullptr);
    box.clear_trace();
    driver = DispatchDriver(ComPtr<IDispatch>(block->self_dispatch()));
  }
  ~BlockScene() {
    sinks_off();
    box.remove("Block1");
  }
  BlockScene(const BlockScene&) = delete;
  BlockScene& operator=(const BlockScene&) = delete;

  HRESULT put(const char* name, const Variant& value) { return driver.put(name, value); }
  HRESULT put_indexed(const char* name, const Variant& index, const Variant& value) {
    return driver.put(name, value, std::span<const VARIANT>(static_cast<const VARIANT*>(&index), 1));
  }
  Variant get(const char* name) {
    Variant v;
    EXPECT_EQ(driver.get(name, &v), S_OK) << name;
    return v;
  }
  Variant get_indexed(const char* name, const Variant& index) {
    Variant v;
    EXPECT_EQ(driver.get(name, &v, std::span<const VARIANT>(static_cast<const VARIANT*>(&index), 1)), S_OK) << name;
    return v;
  }
  HRESULT invoke(const char* name, const std::vector<Variant>& args = {}, Variant* result = nullptr) {
    return driver.call(name, std::span<const VARIANT>(static_cast<const VARIANT*>(args.data()), args.size()), result);
  }
  // A method that must succeed; its result.
  Variant call(const char* name, const std::vector<Variant>& args = {}) {
    Variant r;
    EXPECT_EQ(invoke(name, args, &r), S_OK) << name;
    return r;
  }
  // Marks the block wired, as a Wire's Initialize does, so input puts may run it.
  HRESULT wire() { return put_indexed("FlowmeshInfo", Variant(6), Variant(true)); }

  // A script on one event of the block, by DISPID or by name.
  void on(DISPID event, std::function<void()> script) {
    auto sink = make_object<ScriptedSink>(T::event_table().iid(), [event, script = std::move(script)](DISPID d) {
      if (d == event) script();
    });
    DWORD cookie = 0;
    EXPECT_EQ(block->event_point().Advise(sink->unknown(), &cookie), S_OK);
    m_cookies.push_back(cookie);
  }
  void on(const char* event, std::function<void()> script) {
    on(T::event_table().find_name(utf8_to_utf16(event)), std::move(script));
  }
  void sinks_off() {
    for (DWORD c : m_cookies) block->event_point().Unadvise(c);
    m_cookies.clear();
  }

  std::string trace() const { return box.trace(); }
  void mark(const std::string& text) { box.record("Block1", text); }
  // The description of the last refused call.
  std::string fault_text() const { return driver.fault().description; }

  TestContainer box;
  ComPtr<T> block;
  DispatchDriver driver;

 private:
  std::vector<DWORD> m_cookies;
};

// A run that succeeds, as every sink sees it.
inline const char* kRun = "RunBlock, StatusReady, ErrorOut(self,0,\"No Errors\"), ControlOut";

}  // namespace fm::testing
