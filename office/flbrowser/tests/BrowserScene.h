// The browser tests' fixture: a block in a run-mode TestContainer (loaded from a default stream, so Active, unless
// a test says otherwise), with its window and the hosted web view, and its members reached through the extender.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "office/flbrowser/BrowserCtrl.h"
#include "office/flbrowser/BrowserStream.h"
#include "office/flbrowser/BrowserWindow.h"
#include "platform/com/Dispatch.h"
#include "platform/ole/Stream.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"
#include "testing/Deliverables.h"
#include "testing/TestContainer.h"

namespace fmbrowser::testing {

// Each test starts without a block. One of the add_ methods makes it under the name Browser1, and
// put, get, text and call find it again by that name through the extender. The fixture holds one
// block at a time, so a test that wants a second calls remove first. The add_ methods empty the
// trace as they end, so a test sees the events of its own steps and not those of loading.
class BrowserScene : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(fm::testing::register_deliverables({"FmWebView", "FlBrowser"}), S_OK);
    std::filesystem::create_directories(fm::map_path("C:\\help"));
    std::filesystem::create_directories(fm::map_path("C:\\docs"));
  }
  void TearDown() override { remove(); }

  // A block loaded from a stream of default settings: Active.
  void add_loaded(bool window = true) {
    // The defaults are written out and loaded back as bytes, so the block goes through the same
    // load as a saved one. A failed ASSERT here ends this helper but not the test that called it.
    auto s = fm::ole::MemoryStream::create();
    ASSERT_EQ(write_browser_settings(s.get(), BrowserSettings{}), S_OK);
    add_from_stream(s->bytes(), window);
  }
  void add_from_stream(const std::vector<BYTE>& bytes, bool window = true) {
    block = fm::make_object<BrowserCtrl>();
    auto s = fm::ole::MemoryStream::create(bytes);
    finish(box.add_from_stream(block.get(), "Browser1", s.get()), window);
  }
  void add_from_bag(IPropertyBag* bag, bool window = true) {
    block = fm::make_object<BrowserCtrl>();
    finish(box.add_from_bag(block.get(), "Browser1", bag), window);
  }
  void add_new(bool window = true) {
    block = fm::make_object<BrowserCtrl>();
    finish(box.add(block.get(), "Browser1"), window);
  }
  // The container lets go of the block first, then the fixture drops its own reference. Without a
  // block this does nothing, so TearDown may follow a test that has already called it.
  void remove() {
    if (!block) return;
    box.remove("Browser1");
    block = nullptr;
    box.clear_trace();
  }

  HRESULT put(const char* name, const fm::Variant& value, std::optional<fm::Variant> index = {}) {
    fm::DispatchDriver d(box.extender("Browser1"));
    return index ? d.put(name, value, std::span<const VARIANT>(static_cast<const VARIANT*>(&*index), 1)) : d.put(name, value);
  }
  fm::Variant get(const char* name, std::optional<fm::Variant> index = {}) {
    fm::DispatchDriver d(box.extender("Browser1"));
    fm::Variant v;
    const HRESULT hr = index ? d.get(name, &v, std::span<const VARIANT>(static_cast<const VARIANT*>(&*index), 1)) : d.get(name, &v);
    // A failed read marks the test as failed but does not stop it; the caller then gets v as the
    // call left it.
    EXPECT_EQ(hr, S_OK) << name;
    return v;
  }
  std::string text(const char* name) { return get(name).to_text().value_or("<none>"); }
  HRESULT call(const char* name, std::optional<fm::Variant> arg = {}) {
    fm::DispatchDriver d(box.extender("Browser1"));
    return arg ? d.call(name, std::span<const VARIANT>(static_cast<const VARIANT*>(&*arg), 1)) : d.call(name);
  }

  // The block's window (dialog 103), a control of it, its place in the dialog.
  HWND dialog() const { return block && block->GetHwnd() ? GetWindow(block->GetHwnd(), GW_CHILD) : nullptr; }
  HWND item(int id) const { return GetDlgItem(dialog(), id); }
  // The screen rectangle is mapped as two points into the dialog's client area, so the result does
  // not depend on where the container's window stands.
  RECT place(int id) const {
    RECT r{};
    GetWindowRect(item(id), &r);
    MapWindowPoints(nullptr, dialog(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }

  static void page(const char* windows_path, const std::string& html) {
    std::ofstream(fm::map_path(windows_path), std::ios::binary) << html;
  }

  fm::testing::TestContainer box;
  fm::ComPtr<BrowserCtrl> block;
  bool cancel_in_run = false;

 private:
  void finish(fm::ole::Site* site, bool window) {
    ASSERT_NE(site, nullptr);
    if (window) {
      ASSERT_EQ(site->activate(), S_OK);
    }
    box.clear_trace();
  }
};

}  // namespace fmbrowser::testing
