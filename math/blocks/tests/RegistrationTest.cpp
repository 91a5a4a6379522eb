/*
 * Checks how the math block library registers, what its type library lists and how a registered
 * block shows its property page. The tests go from registry names and keys to live objects made
 * with CoCreateInstance, and then to the class tables in memory. The registry is shared state, so
 * a test that looks up names or creates objects registers the library first. The injected fault
 * and the dialog handler also outlast the statement that sets them, so the tests that set them put
 * them back before they end.
 */
#include <gtest/gtest.h>

#include "math/blocks/ArrayClasses.h"
#include "math/blocks/FmMathClasses.h"
#include "platform/com/ClassRegistry.h"
#include "platform/registry/Registry.h"
#include "platform/ole/PropertyFrame.h"
#include "platform/win/MessageBox.h"
#include "testing/Deliverables.h"
#include "testing/TestContainer.h"

namespace {

using namespace fmmath;

// Turns a failed lookup into nullopt, so the table of expected results can hold "no such name" as
// an ordinary value and one EXPECT_EQ covers both outcomes.
std::optional<CLSID> by_prog_id(const char16_t* prog_id) {
  CLSID clsid{};
  if (FAILED(CLSIDFromProgID(prog_id, &clsid))) return std::nullopt;
  return clsid;
}

// The path is relative to HKEY_CLASSES_ROOT and ends without a separator, so callers append
// subkeys with a leading backslash, as in "\\MiscStatus\\1".
std::string clsid_key(const CLSID& clsid) { return "CLSID\\" + fm::guid_string(clsid); }

// The classes the registry finds by name, and the ones only their CLSID reaches.
TEST(FmMathRegistration, NamesAndClassObjects) {
  ASSERT_EQ(fm::testing::register_deliverables({"FmMathCtrl"}), S_OK);
  struct Case {
    const char16_t* name;
    std::optional<CLSID> clsid;
  };
  // Some classes stand here under two names that must lead to the same CLSID, such as FFTCtrl.1
  // and FFTCtrl. The two nullopt rows must not be found by name, although both classes are created
  // by CLSID further down.
  const Case cases[] = {
      {u"FMMATHCTRL.FIRFilterCtrl", CLSID_CFIRFilter},
      {u"FMMATHCTRLLib.CFIRFilter", CLSID_CFIRFilter},
      {u"FMMATHCTRL.FFTCtrl.1", CLSID_FFT},
      {u"FMMATHCTRL.FFTCtrl", CLSID_FFT},
      {u"FMMATHCTRL.StatisticsCtrl.1", CLSID_Statistics},
      {u"FMMATHCTRLLib.Statistics", CLSID_Statistics},
      {u"fmVI.FIRFilterPropPage.1", CLSID_CFIRFilterPropPage},
      {u"FMMATHCTRL.NOPPropPage.1", CLSID_CNOPPropPage},
      {u"FMMATHCTRL.FMHistogramPropPage.1", CLSID_CFMHistogramPropPage},
      {u"FMMATHCTRL.FMBaseMathPropPage.1", CLSID_FMBaseMathPropPage},
      {u"FMMATHCTRL.FMFuncGenCtrl.1", CLSID_FMFuncGen},
      {u"FMMATHCTRL.FMRandomCtrl.1", CLSID_FMRandom},
      {u"FMMATHCTRL.FMFuncGenPropPage.1", CLSID_CFMFuncGenPropPage},
      {u"FMMATHCTRL.FMRandomPropPage.1", CLSID_CFMRandomPropPage},
      {u"FMMATHCTRL.FormulaCtrl.1", CLSID_Formula},
      {u"FMMATHCTRL.FormulaPropPage.1", CLSID_CFormulaPropPage},
      {u"FMMATHCTRL.FMAddCtrl.1", CLSID_FMAdd},
      {u"FMMATHCTRL.FMModulusPropPage.1", CLSID_CFMModulusPropPage},
      {u"FMMATHCTRL.FMEqualityCtrl.1", CLSID_FMEquality},
      {u"FMMATHCTRL.FMNotEqualPropPage.1", CLSID_CFMNotEqualPropPage},
      {u"FMMATHCTRL.FLHistogramCtrl.1", std::nullopt},
      {u"FMMATHCTRL.FMBaseMathCtrl.1", std::nullopt},
  };
  for (const Case& c : cases) {
    // Names the ProgID in a failure message, since the expectation sits on one line for the whole
    // table.
    SCOPED_TRACE(fm::utf16_to_utf8(c.name));
    EXPECT_EQ(by_prog_id(c.name), c.clsid);
  }
  EXPECT_TRUE(fm::reg::read_string(HKEY_CLASSES_ROOT, "FMMATHCTRL.FIRFilterCtrl\\Insertable", "").has_value());
  EXPECT_FALSE(fm::reg::read_string(HKEY_CLASSES_ROOT, "FMMATHCTRL.FFTCtrl.1\\Insertable", "").has_value());
  // The flags are stored as decimal text: 148883 is 0x24593, the misc_status that the TypeLibrary
  // test expects for this class.
  EXPECT_EQ(fm::reg::read_string(HKEY_CLASSES_ROOT, clsid_key(CLSID_CFIRFilter) + "\\MiscStatus\\1", ""), "148883");
  EXPECT_EQ(fm::reg::read_string(HKEY_CLASSES_ROOT, clsid_key(CLSID_Statistics) + "\\MiscStatus\\1", ""), "132497");
  EXPECT_FALSE(fm::reg::read_string(HKEY_CLASSES_ROOT, clsid_key(CLSID_FLHistogram), "").has_value());
  // The text joins the major and minor numbers of the type library, both 1 in the TypeLibrary
  // test.
  EXPECT_EQ(fm::reg::read_string(HKEY_CLASSES_ROOT, clsid_key(CLSID_FFT) + "\\Version", ""), "1.1");

  // Created by CLSID: the registered ones, and those the loaded library offers without registration.
  for (const CLSID& clsid : {CLSID_CFIRFilter, CLSID_FFT, CLSID_Statistics, CLSID_FMFuncGen, CLSID_FMRandom, CLSID_Formula,
                             CLSID_FMDivide, CLSID_FMLessThanEqual, CLSID_IfThenElse, CLSID_SubString, CLSID_FMNot,
                             CLSID_FMBitUnpack,
                             CLSID_FLHistogram, CLSID_FMBaseMathCtrl}) {
    fm::ComPtr<IDispatch> block;
    // Creation is asserted because the lines below call through block, which stays null when
    // CoCreateInstance fails.
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(block.put())),
              S_OK)
        << fm::guid_string(clsid);
    // Both dispids must be the same for each class in the list, registered or not, so a caller may
    // rely on the numbers whichever block it holds.
    EXPECT_EQ(fm::dispid_of(block.get(), "InvalidProperty"), 0x10003);
    EXPECT_EQ(fm::dispid_of(block.get(), "CancelBlock"), 0x10004);
  }
  ASSERT_EQ(fm::testing::unregister_deliverables({"FmMathCtrl"}), S_OK);
  // Unregistering has to take the names out again: this ProgID was found at the top of the test.
  EXPECT_FALSE(by_prog_id(u"FMMATHCTRL.FFTCtrl.1").has_value());
}

// Each fault makes the same registration call fail at another stage, and the stage decides the
// SELFREG code. The checks are EXPECT, not ASSERT, so a mismatch still reaches the reset at the
// end.
TEST(FmMathRegistration, FailureCodes) {
  fm::inject_registration_fault("FmMathCtrl", fm::RegistrationFault::TypeLibrary);
  EXPECT_EQ(fm::testing::register_deliverables({"FmMathCtrl"}), SELFREG_E_TYPELIB);
  fm::inject_registration_fault("FmMathCtrl", fm::RegistrationFault::Class);
  EXPECT_EQ(fm::testing::register_deliverables({"FmMathCtrl"}), SELFREG_E_CLASS);
  // Without this reset the last fault would stay set for the tests that register the library
  // afterwards.
  fm::inject_registration_fault("FmMathCtrl", fm::RegistrationFault::None);
}

// The type library holds the three registered blocks; the Histogram and the base are in no library.
TEST(FmMathRegistration, TypeLibrary) {
  const fm::TypeLibDesc& lib = fmmath_classes().library();
  EXPECT_EQ(lib.name, "FMMATHCTRLLib");
  EXPECT_EQ(lib.major, 1);
  EXPECT_EQ(lib.minor, 1);
  std::vector<std::string> names;
  // The vectors are compared whole, so the order of the coclasses counts as well as their names.
  // The array controls come after the fixed list, in the order of array_control_entries, and a
  // class added in another place fails here.
  for (const fm::CoclassDesc* c : lib.coclasses) names.push_back(c->name);
  std::vector<std::string> expected{"CFIRFilter", "FFT", "Statistics", "FMFuncGen", "FMRandom", "Formula",
                                             "FMAdd", "FMSubtract", "FMMultiply", "FMDivide", "FMModulus",
                                             "FMEquality", "FMNotEqual", "FMGreaterThan", "FMGreaterThanEqual",
                                             "FMLessThan", "FMLessThanEqual", "IfThenElse", "SubString", "FMAnd",
                                             "FMOr", "FMNot", "FMXor", "FMNor", "FMNand", "FMBitPack",
                                             "FMBitUnpack"};
  for (const fmclasses::ControlEntry& e : array_control_entries()) expected.push_back(e.name);
  EXPECT_EQ(names, expected);
  const fmclasses::ControlEntry* fir = fmmath_classes().find("CFIRFilter");
  // Stops the test before the null pointer would be dereferenced below.
  ASSERT_NE(fir, nullptr);
  EXPECT_EQ(fmmath_classes().coclass(*fir).dispatch->name(), "_DFIRFilter");
  EXPECT_EQ(fmmath_classes().coclass(*fir).events->name(), "_DFIRFilterEvents");
  EXPECT_EQ(fmmath_classes().control_class("CFIRFilter").misc_status, 0x24593u);
  EXPECT_EQ(fmmath_classes().control_class("FFT").pages, std::vector<CLSID>{CLSID_CNOPPropPage});
  EXPECT_EQ(fmmath_classes().control_class("Statistics").pages, std::vector<CLSID>{CLSID_CNOPPropPage});
}

}  // namespace

namespace {

// ShowPropertyPages on a block of the registered library: the frame is captioned with the user type name and
// holds the block's page, created by its class identifier.
TEST(FmMathRegistration, PropertyFrameOverTheRegisteredLibrary) {
  ASSERT_EQ(fm::testing::register_deliverables({"FmMathCtrl"}), S_OK);
  fm::ComPtr<IUnknown> fir;
  ASSERT_EQ(CoCreateInstance(fmmath::CLSID_CFIRFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(fir.put())),
            S_OK);
  fm::testing::TestContainer box;
  ASSERT_NE(box.add(fir.get(), "FIRFilter1"), nullptr);
  std::vector<std::string> frames;
  // Runs inside the ShowPropertyPages call, while the frame is current. Other kinds of dialog are
  // declined with false. For the frame it records caption, page count and first page title joined
  // by "|", then answers Cancel so that the call can return.
  fm::dialog_set_handler([&frames](const fm::DialogRequest& r, fm::DialogAnswer& a) {
    if (r.kind != "PropertyFrame") return false;
    fm::ole::PropertyFrame* frame = fm::ole::PropertyFrame::current();
    BSTR title = nullptr;
    frame->page(0)->GetTitle(&title);
    frames.push_back(r.caption + "|" + std::to_string(frame->page_count()) + "|" + fm::bstr_to_utf8(title));
    // The title is a BSTR handed over by GetTitle, so it is freed here once its text has been
    // copied.
    SysFreeString(title);
    a.button = IDCANCEL;
    return true;
  });
  fm::Variant shown;
  EXPECT_EQ(fm::DispatchDriver(box.extender("FIRFilter1")).call("ShowPropertyPages", {}, &shown), S_OK);
  EXPECT_EQ(shown.boolVal, VARIANT_TRUE);
  // One entry also proves that the frame was opened exactly once.
  EXPECT_EQ(frames, std::vector<std::string>{"FIR Filter Control|1|General"});
  // The handler holds a reference to the local frames vector, so it must be gone before the test
  // returns.
  fm::dialog_set_handler(nullptr);
  box.remove("FIRFilter1");
}

}  // namespace
