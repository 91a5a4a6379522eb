// One FmDaq block placed as "Block1" in a fresh headless container, with late-bound access and scripted sinks.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/com/Dispatch.h"
#include "platform/com/SystemMessages.h"
#include "platform/devlib/Devlib.h"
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

template <class T>
class Scene {
 public:
  explicit Scene(bool user_mode = true) : box(user_mode) {
    block = fm::make_object<T>();
    EXPECT_NE(box.add(block->unknown(), "Block1"), nullptr);
    box.clear_trace();
    driver = fm::DispatchDriver(fm::ComPtr<IDispatch>(block->self_dispatch()));
  }
  ~Scene() {
    for (DWORD c : m_cookies) block->event_point().Unadvise(c);
    box.remove("Block1");
  }

  HRESULT put(const char* name, const fm::Variant& value) { return driver.put(name, value); }
  fm::Variant get(const char* name) {
    fm::Variant v;
    EXPECT_EQ(driver.get(name, &v), S_OK) << name;
    return v;
  }
  fm::Variant call(const char* name) {
    fm::Variant v;
    EXPECT_EQ(driver.call(name, {}, &v), S_OK) << name;
    return v;
  }
  // Marks the block wired, as a Wire does, so input puts may run it.
  void wire() {
    fm::Variant index(6);
    const std::span<const VARIANT> at(static_cast<const VARIANT*>(&index), 1);
    EXPECT_EQ(driver.put("FlowmeshInfo", fm::Variant(true), at), S_OK);
  }
  void on(DISPID event, std::function<void()> script) {
    auto sink = fm::make_object<ScriptedSink>(T::event_table().iid(), [event, script](DISPID d) {
      if (d == event) script();
    });
    DWORD cookie = 0;
    EXPECT_EQ(block->event_point().Advise(sink->unknown(), &cookie), S_OK);
    m_cookies.push_back(cookie);
  }
  // The description of the last refused put.
  std::string fault_text() const { return driver.fault().description; }
  std::string trace() const { return box.trace(); }

  fm::testing::TestContainer box;
  fm::ComPtr<T> block;
  fm::DispatchDriver driver;

 private:
  std::vector<DWORD> m_cookies;
};

inline const std::string kOk = "StatusReady, ErrorOut(self,0,\"No Errors\"), ControlOut";

// What the status report of a board code shows: the marked code and the library's text.
inline std::string board_report(LONG code) {
  char text[128] = {};
  fmGetErrMsg(code, text, sizeof text);
  const std::string marked = std::to_string(code | 0x0F000000);
  return "ErrorOut(self," + marked + ",\"" + text + "\"), ErrorOccurred(" + marked + ",\"" + text + "\")";
}

// The same for a system code (negative): the system's text, or "Unknown error".
inline std::string system_report(LONG code) {
  std::string text = fm::system_message(static_cast<DWORD>(code)).value_or("Unknown error");
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) text.pop_back();
  const std::string c = std::to_string(code);
  return "ErrorOut(self," + c + ",\"" + text + "\"), ErrorOccurred(" + c + ",\"" + text + "\")";
}

}  // namespace fmdaq::testing
