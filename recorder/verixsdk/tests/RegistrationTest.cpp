// VerixSdk in the registry: the control and its page by ProgID, its class facts, the page's line, the About box,
// the design-time picture, and the hidden timer window that goes with the control.
#include "recorder/verixsdk/VerixSdkClasses.h"
#include "recorder/verixsdk/VerixSdkCtrl.h"
#include "recorder/verixsdk/VerixSdkPropPage.h"

#include "platform/com/ClassRegistry.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Messages.h"
#include "testing/BlockScene.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "testing/Deliverables.h"
#include "testing/TestContainer.h"

#include <gtest/gtest.h>

namespace {

TEST(VerixSdkRegistration, NamesClassFactsAndPage) {
  ASSERT_EQ(fm::testing::register_deliverables({"VerixSdk"}), S_OK);
  struct Case {
    const char16_t* prog_id;
    CLSID clsid;
  } cases[] = {
      {u"VERIXSDK.VerixSdkCtrl.1", verixsdk::CLSID_VerixSdk},
      {u"VERIXSDK.VerixSdkCtrl", verixsdk::CLSID_VerixSdk},
      {u"VERIXSDKLib.VerixSdk", verixsdk::CLSID_VerixSdk},
      {u"VERIXSDK.VerixSdkPropPage.1", verixsdk::CLSID_CVerixSdkPropPage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fm::utf16_to_utf8(c.prog_id));
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(c.prog_id, &clsid), S_OK);
    EXPECT_EQ(clsid, c.clsid);
  }
  fm::ComPtr<IOleObject> sdk;
  ASSERT_EQ(CoCreateInstance(verixsdk::CLSID_VerixSdk, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                             reinterpret_cast<void**>(sdk.put())),
            S_OK);
  DWORD misc = 0;
  ASSERT_EQ(sdk->GetMiscStatus(DVASPECT_CONTENT, &misc), S_OK);
  EXPECT_EQ(misc, 0x20591u);

  const auto page = fm::make_object<verixsdk::CVerixSdkPropPage>();
  BSTR title = nullptr;
  ASSERT_EQ(page->GetTitle(&title), S_OK);
  EXPECT_EQ(fm::bstr_to_utf8(title), "General");
  SysFreeString(title);
  EXPECT_EQ(page->text(1), "This unified VERIXSDK control supports all VERIX's current data acquisition devices");
  EXPECT_EQ(page->controls().size(), 1u);
}

TEST(VerixSdkRegistration, AboutBox) {
  auto sdk = fm::make_object<verixsdk::CVerixSdkCtrl>();
  fm::dialog_answer_next(IDOK);
  ASSERT_EQ(sdk->AboutBox(), S_OK);
  const auto log = fm::dialog_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("About VerixSdk Control|VerixSdk Control, Version 2.0"), std::string::npos) << log[0];
}

// Light grey with a black frame, the bitmap two pixels from the left, the caption beside it.
TEST(VerixSdkRegistration, DesignTimePicture) {
  fm::testing::TestContainer box(false);
  auto sdk = fm::make_object<verixsdk::CVerixSdkCtrl>();
  ASSERT_NE(box.add(sdk.get(), "VerixSdk1"), nullptr);
  const auto picture = box.draw("VerixSdk1", 200, 30);
  EXPECT_EQ(picture->pixel(0, 0), 0x000000u);
  EXPECT_EQ(picture->pixel(199, 29), 0x000000u);
  EXPECT_EQ(picture->pixel(1, 1), 0xC0C0C0u);
  EXPECT_EQ(picture->pixel(2 + 1, 7 + 2), 0x000000u);  // the bitmap's top edge
  EXPECT_EQ(picture->pixel(2 + 2, 7 + 3), 0xFFFFFFu);
  int dark = 0;
  for (int x = 20; x < 190; ++x)
    for (int y = 2; y < 28; ++y) dark += picture->pixel(x, y) != 0xC0C0C0u;
  EXPECT_GT(dark, 100);
  box.remove("VerixSdk1");
}

// Debug 2 draws a plain white box with an ellipse (and shows every log line, answered here).
TEST(VerixSdkRegistration, DebugTwoDesignTimePicture) {
  ASSERT_EQ(fm::replace_file_atomically(fm::map_path("C:\\Windows\\TPVERIX.INI"), "[Global]\r\nDebug=2\r\n"), 0u);
  fm::dialog_set_handler([](const fm::DialogRequest&, fm::DialogAnswer& a) {
    a.button = IDOK;
    return true;
  });
  {
    fm::testing::TestContainer box(false);
    auto sdk = fm::make_object<verixsdk::CVerixSdkCtrl>();
    ASSERT_NE(box.add(sdk.get(), "VerixSdk1"), nullptr);
    const auto picture = box.draw("VerixSdk1", 200, 30);
    EXPECT_EQ(picture->pixel(1, 1), 0xFFFFFFu);
    EXPECT_EQ(picture->pixel(100, 0), 0x000000u);  // the ellipse touches the top edge in the middle
    EXPECT_EQ(picture->pixel(0, 0), 0xFFFFFFu);    // no frame
    box.remove("VerixSdk1");
  }
  fm::dialog_set_handler(nullptr);
}

TEST(VerixSdkRegistration, TheTimerWindowGoesWithTheControl) {
  HWND window = nullptr;
  {
    auto sdk = fm::make_object<verixsdk::CVerixSdkCtrl>();
    ASSERT_EQ(sdk->Start(), S_OK);
    window = sdk->timer_window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(IsWindowVisible(window));
  }
  EXPECT_FALSE(IsWindow(window));
}

// A NewData handler that lets the last reference go ends the control inside its own tick, window and all.
TEST(VerixSdkRegistration, TheControlMayGoInsideItsOwnTick) {
  ASSERT_EQ(fm::replace_file_atomically(fm::map_path("C:\\Windows\\TPVERIX.INI"), "[Global]\r\nSimulate=1\r\n"), 0u);
  auto sdk = fm::make_object<verixsdk::CVerixSdkCtrl>();
  ASSERT_EQ(sdk->Start(), S_OK);
  const HWND window = sdk->timer_window();
  int ticks = 0;
  auto sink = fm::make_object<fm::testing::ScriptedSink>(verixsdk::DIID__DVerixSdkEvents, [&](DISPID) {
    ++ticks;
    sdk = nullptr;
  });
  DWORD cookie = 0;
  ASSERT_EQ(sdk->event_point().Advise(sink->unknown(), &cookie), S_OK);
  fm::run_loop_for_ms(50);
  EXPECT_EQ(ticks, 1);
  EXPECT_FALSE(IsWindow(window));
}

}  // namespace
