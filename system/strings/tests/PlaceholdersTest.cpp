// FlFormat and FlMatch: inputs that only validate, a work that only clears the status, the settings they keep,
// and classes that registration leaves unregistered (their pages apart).
#include "system/strings/FlStringClasses.h"
#include "system/strings/PlaceholderCtrls.h"

#include "platform/com/ClassRegistry.h"
#include "platform/ole/PropertyBag.h"
#include "system/tests/SystemScene.h"
#include "testing/Deliverables.h"

#include <gtest/gtest.h>

namespace {

using flstring::CFlFormatCtrl;
using flstring::CFlMatchCtrl;
using fmsystem::testing::Scene;

// Drives the two placeholder blocks through Scene, which puts and gets properties by name and
// records the fired events as one string. The tests follow a block from its puts through Operate
// to a save and load, and end with the registry and the settings page. Most of them write values
// first and then show that nothing but the status has changed. A variant with no text form reads
// as "?", so it cannot pass for an expected text.
std::string text_of(const fm::Variant& v) { return v.to_text().value_or("?"); }

TEST(Placeholders, InputsValidateAndRunNothing) {
  Scene<CFlFormatCtrl> s;
  s.wire();
  s.put("Output", fm::Variant("kept"));
  s.put("Format", fm::Variant("%d"));
  const char* inputs[] = {"Input1", "Input2", "Input3", "Input4", "Input5", "Input6", "Input7", "Input8", "Input9"};
  for (const char* name : inputs) s.put(name, fm::Variant(LONG{3}));
  // Ten entries are expected in all: one for Format and nine for the inputs. The earlier put of
  // Output adds none, so a result can be written without an event.
  std::string expected = "ValidateGroup(0)";
  for (int i = 0; i < 9; ++i) expected += ", ValidateGroup(0)";
  EXPECT_EQ(s.trace(), expected);
  EXPECT_EQ(text_of(s.get("Output")), "kept");
  EXPECT_EQ(s.get("Input9").to_i4(), 3);

  // A ControlIn put runs the empty work: no event, the status cleared.
  s.box.clear_trace();
  s.put("ErrorCode", fm::Variant(LONG{7}));
  // ErrorCode and StatusCode are two names for one value, so a put through one is read back
  // through the other.
  EXPECT_EQ(s.get("StatusCode").to_i4(), 7);
  s.put("ControlIn", fm::Variant(true));
  EXPECT_EQ(s.trace(), "");
  EXPECT_EQ(s.get("ErrorCode").to_i4(), 0);
}

TEST(Placeholders, OperateOnlyClearsTheStatus) {
  Scene<CFlMatchCtrl> s;
  s.put("DoesMatch", fm::Variant(true));
  s.put("Output3", fm::Variant("x"));
  s.put("StatusCode", fm::Variant(LONG{5}));
  EXPECT_EQ(s.get("ErrorCode").to_i4(), 5);
  EXPECT_EQ(s.call("Operate").to_i4(), 0);
  EXPECT_EQ(s.get("ErrorCode").to_i4(), 0);
  EXPECT_TRUE(s.get("DoesMatch").boolVal);
  EXPECT_EQ(text_of(s.get("Output3")), "x");
  EXPECT_EQ(s.trace(), "");
}

TEST(Placeholders, SettingsKeepTheTextsAlone) {
  auto bag = fm::ole::PropertyBag::create();
  {
    // The inner scope ends this block before the second one is made, so the bag is the only thing
    // that carries values across.
    Scene<CFlMatchCtrl> s;
    s.put("Input", fm::Variant("in"));
    s.put("Pattern", fm::Variant("p*"));
    s.put("DoesMatch", fm::Variant(true));
    s.put("Output1", fm::Variant(1));
    s.put_indexed("FlowmeshInfo", fm::Variant(8), fm::Variant("tag"));
    fm::ComPtr<IPersistPropertyBag> persist;
    ASSERT_EQ(s.block->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(persist.put())), S_OK);
    ASSERT_EQ(persist->Save(bag.get(), TRUE, TRUE), S_OK);
  }
  std::vector<std::string> own;
  // Names starting with an underscore are left out, so that the comparison covers the block's own
  // settings alone.
  for (const std::string& n : bag->names())
    if (n[0] != '_') own.push_back(n);
  EXPECT_EQ(own, (std::vector<std::string>{"Input", "Pattern"}));  // no designer tag either
  Scene<CFlMatchCtrl> loaded(true, bag.get());
  EXPECT_EQ(text_of(loaded.get("Input")), "in");
  EXPECT_EQ(text_of(loaded.get("Pattern")), "p*");
  // Outputs are not stored, so the loaded block shows its starting values: false here and an empty
  // variant for Output1, although true and 1 were put before the save.
  EXPECT_FALSE(loaded.get("DoesMatch").boolVal);
  EXPECT_EQ(loaded.get("Output1").vt, VT_EMPTY);
}

TEST(Placeholders, OnlyThePagesAreRegistered) {
  // CLSIDFromProgID looks in the registry, so registration has to come before the lookups below.
  ASSERT_EQ(fm::testing::register_deliverables({"FlString"}), S_OK);
  struct Case {
    const char16_t* prog_id;
    bool registered;
  } cases[] = {
      {u"FLSTRING.FlFormatCtrl.1", false},
      {u"FLSTRING.FlMatchCtrl.1", false},
      {u"FLSTRING.FlFormatPropPage.1", true},
      {u"FLSTRING.FlMatchPropPage.1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fm::utf16_to_utf8(c.prog_id));
    CLSID clsid{};
    EXPECT_EQ(SUCCEEDED(CLSIDFromProgID(c.prog_id, &clsid)), c.registered);
  }
  // Not registered, yet the library's own class object makes them when asked for their class ids.
  for (const CLSID& clsid : {flstring::CLSID_FlFormat, flstring::CLSID_FlMatch}) {
    fm::ComPtr<IClassFactory> factory;
    ASSERT_EQ(fm::deliverable_get_class_object(flstring::flstring_deliverable(), clsid, IID_IClassFactory,
                                               reinterpret_cast<void**>(factory.put())),
              S_OK);
    fm::ComPtr<IDispatch> block;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(block.put())), S_OK);
    EXPECT_TRUE(block);
  }
  // The page binds nothing: Apply writes nothing.
  Scene<CFlFormatCtrl> s;
  s.put("Format", fm::Variant("f"));
  auto page = fm::make_object<flstring::CFlFormatPropPage>();
  IUnknown* objects[] = {s.block->unknown()};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  EXPECT_EQ(page->text(flstring::CFlPlaceholderPropPage::IDC_STRING), "");
  // Format holds "f" while the page shows an empty field. Typing first gives Apply something to
  // write, so a field bound to Format would now overwrite the "f".
  page->type(flstring::CFlPlaceholderPropPage::IDC_STRING, "typed");
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(text_of(s.get("Format")), "f");
}

}  // namespace
