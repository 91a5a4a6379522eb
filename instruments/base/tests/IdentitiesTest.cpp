// fmVI's classes by the identities they are known by: registration writes the creatable ones under both
// ProgIDs; the axis and scale objects are in the type library only.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "instruments/base/ViClasses.h"
#include "platform/com/Bstr.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/Guid.h"
#include "testing/Deliverables.h"

namespace {

// Gives nothing when the lookup fails, so that an unregistered ProgID can be compared directly
// with std::nullopt.
std::optional<CLSID> by_prog_id(const std::string& prog_id) {
  CLSID clsid{};
  if (FAILED(CLSIDFromProgID(fm::utf8_to_utf16(prog_id).c_str(), &clsid))) return std::nullopt;
  return clsid;
}

struct Case {
  const char* coclass;
  const char* dispatch_name;  // the "_D" interface
  const char* clsid;
  // False for classes that must have no ProgID and must fail in CoCreateInstance.
  bool creatable;
};

// In the library's order, as the test compares by index. The identities are written out again, not
// taken from ViClasses.h, so that an accidental change of a constant there fails here.
const Case kCases[] = {
    {"CScope", "_DScope", "{9B4E7A01-3C15-4F6A-8D20-6E1F5A0C7B01}", true},
    {"CAxis", "_DAxis", "{9B4E7A02-3C15-4F6A-8D20-6E1F5A0C7B01}", false},
    {"CLinearScale", "_DLinearScale", "{9B4E7A03-3C15-4F6A-8D20-6E1F5A0C7B01}", false},
    {"CStripChart", "_DStripChart", "{9B4E7A04-3C15-4F6A-8D20-6E1F5A0C7B01}", true},
    {"CSlider", "_DSlider", "{9B4E7A05-3C15-4F6A-8D20-6E1F5A0C7B01}", true},
    {"CKnob", "_DKnob", "{9B4E7A06-3C15-4F6A-8D20-6E1F5A0C7B01}", true},
    {"CToggleSwitch", "_DToggleSwitch", "{9B4E7A07-3C15-4F6A-8D20-6E1F5A0C7B01}", true},
    {"CLed", "_DLed", "{9B4E7A08-3C15-4F6A-8D20-6E1F5A0C7B01}", true},
    {"CBarMeter", "_DBarMeter", "{9B4E7A09-3C15-4F6A-8D20-6E1F5A0C7B01}", true},
};

TEST(ViIdentities, EveryClassIsKnownByItsIdentities) {
  ASSERT_EQ(fm::testing::register_deliverables({"Nestbay", "fmVI"}), S_OK);
  const fmclasses::ClassTable& table = fmvi::vi_classes();
  ASSERT_EQ(table.library().name, "fmVI");
  // Must hold before the loop, which indexes coclasses with the positions of kCases.
  ASSERT_EQ(table.library().coclasses.size(), std::size(kCases));
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.coclass);
    const CLSID clsid = fm::parse_guid(c.clsid).value();
    const fmclasses::ControlEntry* entry = table.find(clsid);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, c.coclass);
    EXPECT_EQ(table.library().coclasses[i]->name, c.coclass);  // the library's order
    EXPECT_EQ(entry->dispatch_table().name(), c.dispatch_name);
    EXPECT_GT(entry->help_context, 0);
    const std::string prog_id = std::string("fmVI.") + c.coclass;
    // The ProgID with the version and the one without must both lead to the class, or both be
    // unknown: "fmVI.CKnob.1" and "fmVI.CKnob" resolve, "fmVI.CAxis" does not.
    EXPECT_EQ(by_prog_id(prog_id + ".1"), c.creatable ? std::optional<CLSID>(clsid) : std::nullopt);
    EXPECT_EQ(by_prog_id(prog_id), c.creatable ? std::optional<CLSID>(clsid) : std::nullopt);
    fm::ComPtr<IDispatch> made;
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                        reinterpret_cast<void**>(made.put()));
    if (c.creatable) {
      EXPECT_EQ(hr, S_OK);
      // Finding a member by name shows that the object made is a working block, not merely that
      // some object came back.
      EXPECT_NE(fm::dispid_of(made.get(), "FlowmeshInfo"), DISPID_UNKNOWN);
    } else {
      EXPECT_TRUE(FAILED(hr));
    }
  }
  ASSERT_EQ(fm::testing::unregister_deliverables({"fmVI"}), S_OK);
}

}  // namespace
