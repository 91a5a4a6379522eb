// VxChart in the registry: the control and its page by ProgID, its class facts, the page's two texts and the
// About box.
#include "recorder/vxchart/VxChartClasses.h"
#include "recorder/vxchart/VxChartCtrl.h"
#include "recorder/vxchart/VxChartPropPage.h"

#include "platform/com/ClassRegistry.h"
#include "platform/win/MessageBox.h"
#include "testing/Deliverables.h"

#include <gtest/gtest.h>

namespace {

TEST(VxChartRegistration, NamesClassFactsAndPage) {
  // CLSIDFromProgID and CoCreateInstance below find the classes through the registry, so
  // registration has to come first.
  ASSERT_EQ(fm::testing::register_deliverables({"VxChart"}), S_OK);
  // Three names lead to the one control class, while the page has a class of its own. Programs may
  // hold any of these names, so each must keep resolving.
  struct Case {
    const char16_t* prog_id;
    CLSID clsid;
  } cases[] = {
      {u"VXCHART.VxChartCtrl.1", vxchart::CLSID_VxChart},
      {u"VXCHART.VxChartCtrl", vxchart::CLSID_VxChart},
      {u"VXCHARTLib.VxChart", vxchart::CLSID_VxChart},
      {u"VXCHART.VxChartPropPage.1", vxchart::CLSID_CVxChartPropPage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fm::utf16_to_utf8(c.prog_id));
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(c.prog_id, &clsid), S_OK);
    EXPECT_EQ(clsid, c.clsid);
  }
  fm::ComPtr<IOleObject> chart;
  // Creating the chart through COM, not with make_object, also proves that the registered server
  // loads and hands out the class.
  ASSERT_EQ(CoCreateInstance(vxchart::CLSID_VxChart, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                             reinterpret_cast<void**>(chart.put())),
            S_OK);
  DWORD misc = 0;
  ASSERT_EQ(chart->GetMiscStatus(DVASPECT_CONTENT, &misc), S_OK);
  EXPECT_EQ(misc, 0x20191u);

  const auto page = fm::make_object<vxchart::CVxChartPropPage>();
  BSTR title = nullptr;
  ASSERT_EQ(page->GetTitle(&title), S_OK);
  EXPECT_EQ(fm::bstr_to_utf8(title), "General");
  // The caller owns the string that GetTitle returns, so it is freed here once it has been
  // compared.
  SysFreeString(title);
  EXPECT_EQ(page->text(1),
            "If the chart is unlocked: \nDouble - click the left/right buttons will decrease/increase the scale by "
            "two\nDrag will change the offset");
  EXPECT_EQ(page->text(2), "If the chart is locked:\nPressing down the mouse button will activate a vertical crosshair");
  EXPECT_EQ(page->controls().size(), 2u);
}

TEST(VxChartRegistration, AboutBox) {
  auto chart = fm::make_object<vxchart::CVxChartCtrl>();
  // The answer is queued before the call, because AboutBox does not return until its dialog has
  // been answered.
  fm::dialog_answer_next(IDOK);
  ASSERT_EQ(chart->AboutBox(), S_OK);
  const auto log = fm::dialog_log();
  ASSERT_EQ(log.size(), 1u);
  // The log entry joins caption and text with a bar; the search leaves room for more text around
  // them.
  EXPECT_NE(log[0].find("About VxChart Control|VxChart Control, Version 1.0"), std::string::npos) << log[0];
}

}  // namespace
