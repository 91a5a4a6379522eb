/*
 * Checks the skeleton controls, which register, draw and show an About box but answer to none of
 * the block protocol names tried here. The kSkeletons table drives the first test: its index
 * selects the name, the expected registration and, through skeleton_guid, the class identifiers.
 * The second test hosts one control in a test container and looks at its dialog, its picture and
 * its page.
 */
#include <gtest/gtest.h>

#include "math/blocks/SkeletonCtrls.h"
#include "platform/com/ClassRegistry.h"
#include "platform/registry/Registry.h"
#include "platform/win/MessageBox.h"
#include "testing/Deliverables.h"
#include "testing/TestContainer.h"

namespace {

using namespace fmmath;

TEST(SkeletonControls, RegistrationAndCreation) {
  ASSERT_EQ(fm::testing::register_deliverables({"FmMathCtrl"}), S_OK);
  for (int i = 0; i < 8; ++i) {
    const std::string prog_id = std::string("FMMATHCTRL.") + kSkeletons[i].name + "Ctrl.1";
    SCOPED_TRACE(prog_id);
    CLSID clsid{};
    const HRESULT found = CLSIDFromProgID(fm::utf8_to_utf16(prog_id).c_str(), &clsid);
    // The flag in the table decides whether the name must be found, so a control that is
    // unexpectedly registered fails just like a missing one.
    EXPECT_EQ(SUCCEEDED(found), kSkeletons[i].registered);
    if (SUCCEEDED(found)) {
      EXPECT_EQ(clsid, skeleton_guid(i, 0));
      const std::string key = "CLSID\\" + fm::guid_string(clsid);
      // This is 0x20591 written in decimal, as the registry holds it.
      EXPECT_EQ(fm::reg::read_string(HKEY_CLASSES_ROOT, key + "\\MiscStatus\\1", ""), "132497");
      EXPECT_FALSE(fm::reg::read_string(HKEY_CLASSES_ROOT, key + "\\Insertable", "").has_value());
    }
    // Every one is created by its CLSID from the loaded library, and knows no protocol member.
    fm::ComPtr<IDispatch> control;
    ASSERT_EQ(CoCreateInstance(skeleton_guid(i, 0), nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(control.put())),
              S_OK);
    fm::Variant v;
    // The name itself is unknown to the control, which differs from a known property that fails
    // when read.
    EXPECT_EQ(fm::DispatchDriver(control).get("ControlIn", &v), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(fm::DispatchDriver(control).get("StatusCode", &v), DISP_E_UNKNOWNNAME);
    // Every page class is registered.
    EXPECT_EQ(CLSIDFromProgID(fm::utf8_to_utf16(std::string("FMMATHCTRL.") + kSkeletons[i].name + "PropPage.1").c_str(),
                              &clsid),
              S_OK);
    // The second argument of skeleton_guid selects the class: 0 is the control and 1 its property
    // page.
    EXPECT_EQ(clsid, skeleton_guid(i, 1));
  }
  // The loop compares against skeleton_guid itself, so one literal identifier is needed to notice
  // a change in how the identifiers are formed.
  EXPECT_EQ(fm::guid_string(skeleton_guid(6, 0)), "{46482E9F-5C9E-11D3-ABF8-0050DA0D35AC}");
}

TEST(SkeletonControls, AboutDrawingAndPage) {
  auto control = fm::make_object<SkeletonCtrl<0>>();
  fm::testing::TestContainer box;
  ASSERT_NE(box.add(control->unknown(), "Abs1"), nullptr);
  // Queued before the call, since AboutBox does not return until its dialog is answered.
  fm::dialog_answer_next(IDOK, "FMAbs Control, Version 3.0");
  EXPECT_EQ(fm::DispatchDriver(box.extender("Abs1")).call("AboutBox"), S_OK);
  const auto log = fm::dialog_log();
  // Calling back() on an empty log would be undefined, so the test stops here instead.
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("About FMAbs Control"), std::string::npos) << log.back();

  auto picture = box.draw("Abs1", 16, 16);
  // The mask drops the top byte and compares only the colour. In a picture of 16 by 16, (0, 0) is
  // a corner, (8, 8) the middle and (0, 8) the leftmost point of the ellipse.
  EXPECT_EQ(picture->pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);  // white outside the ellipse
  EXPECT_EQ(picture->pixel(8, 8) & 0xFFFFFF, 0xFFFFFFu);  // and inside it
  EXPECT_EQ(picture->pixel(0, 8) & 0xFFFFFF, 0u);         // the outline in the current pen

  SkeletonPropPage page("FMAbs Control");
  EXPECT_NE(page.controls().front().label.find("FMAbs Control"), std::string::npos);
  box.remove("Abs1");
}

}  // namespace
