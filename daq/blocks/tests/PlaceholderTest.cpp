// The placeholder classes: registered and created by ProgID, drawn at design time, and speaking no protocol.
#include <gtest/gtest.h>

#include "daq/blocks/PlaceholderCtrls.h"
#include "platform/com/Dispatch.h"
#include "platform/gdi/Gdi.h"
#include "platform/ole/PropertyFrame.h"
#include "testing/Deliverables.h"
#include "testing/TestContainer.h"

namespace fmdaq {
namespace {

// Registers the FmDaq deliverable, then takes each entry of kPlaceholders from ProgID to class,
// instance and property page, so the table, the registry and the class factory must agree.
// Late-bound name lookups show that the controls answer AboutBox but none of the probed block
// members. A second test builds one placeholder directly and samples the picture it draws in
// design mode.
TEST(Placeholders, EveryClassByProgIdWithoutProtocol) {
  ASSERT_EQ(fm::testing::register_deliverables({"FmDaq"}), S_OK);
  for (int i = 0; i < kPlaceholderCount; ++i) {
    const std::string name = kPlaceholders[i].name;
    SCOPED_TRACE(name);
    CLSID clsid{};
    const std::string prog_id = "FMDAQ." + name + "Ctrl.1";
    ASSERT_EQ(CLSIDFromProgID(fm::utf8_to_utf16(prog_id).c_str(), &clsid), S_OK);
    // The second argument picks the identifier: 0 is the control's class, as here, and 1 its
    // property page's.
    EXPECT_EQ(clsid, placeholder_guid(i, 0));
    fm::ComPtr<IDispatch> d;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, d.put_void()), S_OK);
    EXPECT_NE(fm::dispid_of(d.get(), "AboutBox"), DISPID_UNKNOWN);
    for (const char* member : {"ControlIn", "Board", "StatusCode", "PropertyValid", "FlowmeshInfo", "Value"})
      EXPECT_EQ(fm::dispid_of(d.get(), member), DISPID_UNKNOWN) << member;
    CLSID page{};
    EXPECT_EQ(CLSIDFromProgID(fm::utf8_to_utf16("FMDAQ." + name + "PropPage.1").c_str(), &page), S_OK);
    EXPECT_EQ(page, placeholder_guid(i, 1));
    // The page says what is still to come.
    fm::ComPtr<IPropertyPage> shown;
    ASSERT_EQ(CoCreateInstance(page, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, shown.put_void()), S_OK);
    // IPropertyPage gives no access to the dialog's texts, so the in-process object is cast back
    // to its C++ class.
    const auto* framework = dynamic_cast<fm::ole::PropertyPage*>(shown.get());
    ASSERT_NE(framework, nullptr);
    EXPECT_EQ(framework->text(1),
              "TODO: Place controls to manipulate properties of " + name + " Control on this dialog.");
  }
  EXPECT_EQ(placeholder_guid(0, -2), fm::guid("{991ADFFC-2A4D-11D3-B3A1-005004986706}"));
  EXPECT_EQ(fm::testing::unregister_deliverables({"FmDaq"}), S_OK);
}

TEST(Placeholders, DesignTimeDrawing) {
  fm::testing::TestContainer box(false);
  auto c = fm::make_object<PlaceholderCtrl<22>>();  // MemRead
  ASSERT_NE(box.add(c->unknown(), "MemRead1"), nullptr);
  const auto picture = box.draw("MemRead1", 40, 20);
  ASSERT_TRUE(picture);
  // In a 40 by 20 picture the ellipse touches the edges at their midpoints, so the corner lies
  // outside it, (20, 10) is its centre and (20, 0) its topmost point.
  EXPECT_EQ(picture->pixel(0, 0), RGB(255, 255, 255));    // the rectangle, outside the ellipse
  EXPECT_EQ(picture->pixel(20, 10), RGB(255, 255, 255));  // inside the ellipse
  EXPECT_EQ(picture->pixel(20, 0), RGB(0, 0, 0));         // its outline at the top edge
  box.remove("MemRead1");
}

}  // namespace
}  // namespace fmdaq
