// Every class of the file with the identities it is known by: the table must carry them and registration must
// write them (or, for class objects only, leave them out).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "math/blocks/FmMathClasses.h"
#include "platform/com/Bstr.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/Guid.h"
#include "testing/Deliverables.h"

namespace {

// Most identities share one tail; a short id is the first field only.
GUID id(const char* text) {
  std::string s(text);
  // Eight characters mean a short id: "46482E2F" gets the shared tail and braces. Anything else
  // must already be a complete GUID in braces.
  if (s.size() == 8) s = "{" + s + "-5C9E-11D3-ABF8-0050DA0D35AC}";
  const std::optional<GUID> g = fm::parse_guid(s);
  // EXPECT is used because ASSERT can't return from a function with a result. A mistyped id is
  // reported with its text, and the zero GUID returned lets the caller go on.
  EXPECT_TRUE(g.has_value()) << text;
  return g.value_or(GUID{});
}

// Turns any failed lookup into nullopt, so a test can compare against an identity or against "not
// registered" with the same expression.
std::optional<CLSID> by_prog_id(const std::string& prog_id) {
  CLSID clsid{};
  if (FAILED(CLSIDFromProgID(fm::utf8_to_utf16(prog_id).c_str(), &clsid))) return std::nullopt;
  return clsid;
}

// A property page as the table and the registry should know it. A null clsid stands for "no page".
struct Page {
  const char* clsid;
  const char* prog_id;
};

// One control class. registered tells whether its ProgID is expected in the registry; the table
// entry, the class object and the pages are expected either way.
struct Case {
  const char* prog_id;
  const char* clsid;
  const char* dispatch;
  const char* events;
  bool registered;
  Page page;
  // Left out by rows with a single page. The default leaves clsid null, which expect_page takes as
  // nothing to check.
  Page second_page{};
};

// In rows with short ids the dispatch, events, class and page ids are four consecutive hex
// numbers, such as 2D, 2E, 2F and 30 for FMAddCtrl; a new row that breaks this deserves a second
// look. The names are less regular and must be kept as spelled: FIRFilterCtrl has no number at the
// end and a page under another prefix, FFTCtrl and StatisticsCtrl share one page, and
// FLHistogramCtrl goes with FMHistogramPropPage.
const Case kCases[] = {
    {"FMMATHCTRL.FMAddCtrl.1", "46482E2F", "46482E2D", "46482E2E", true, {"46482E30", "FMMATHCTRL.FMAddPropPage.1"}},
    {"FMMATHCTRL.FMSubtractCtrl.1", "46482E3B", "46482E39", "46482E3A", true,
     {"46482E3C", "FMMATHCTRL.FMSubtractPropPage.1"}},
    {"FMMATHCTRL.FMMultiplyCtrl.1", "46482E3F", "46482E3D", "46482E3E", true,
     {"46482E40", "FMMATHCTRL.FMMultiplyPropPage.1"}},
    {"FMMATHCTRL.FMDivideCtrl.1", "46482E47", "46482E45", "46482E46", true,
     {"46482E48", "FMMATHCTRL.FMDividePropPage.1"}},
    {"FMMATHCTRL.FMModulusCtrl.1", "46482E43", "46482E41", "46482E42", true,
     {"46482E44", "FMMATHCTRL.FMModulusPropPage.1"}},
    {"FMMATHCTRL.FMEqualityCtrl.1", "46482E07", "46482E05", "46482E06", true,
     {"46482E08", "FMMATHCTRL.FMEqualityPropPage.1"}},
    {"FMMATHCTRL.FMNotEqualCtrl.1", "46482EAB", "46482EA9", "46482EAA", true,
     {"46482EAC", "FMMATHCTRL.FMNotEqualPropPage.1"}},
    {"FMMATHCTRL.FMGreaterThanCtrl.1", "46482E0B", "46482E09", "46482E0A", true,
     {"46482E0C", "FMMATHCTRL.FMGreaterThanPropPage.1"}},
    {"FMMATHCTRL.FMGreaterThanEqualCtrl.1", "46482EA3", "46482EA1", "46482EA2", true,
     {"46482EA4", "FMMATHCTRL.FMGreaterThanEqualPropPage.1"}},
    {"FMMATHCTRL.FMLessThanCtrl.1", "46482E0F", "46482E0D", "46482E0E", true,
     {"46482E10", "FMMATHCTRL.FMLessThanPropPage.1"}},
    {"FMMATHCTRL.FMLessThanEqualCtrl.1", "46482EA7", "46482EA5", "46482EA6", true,
     {"46482EA8", "FMMATHCTRL.FMLessThanEqualPropPage.1"}},
    {"FMMATHCTRL.FMAndCtrl.1", "46482E4B", "46482E49", "46482E4A", true, {"46482E4C", "FMMATHCTRL.FMAndPropPage.1"}},
    {"FMMATHCTRL.FMOrCtrl.1", "46482E4F", "46482E4D", "46482E4E", true, {"46482E50", "FMMATHCTRL.FMOrPropPage.1"}},
    {"FMMATHCTRL.FMNotCtrl.1", "46482E53", "46482E51", "46482E52", true, {"46482E54", "FMMATHCTRL.FMNotPropPage.1"}},
    {"FMMATHCTRL.FMXorCtrl.1", "46482E57", "46482E55", "46482E56", true, {"46482E58", "FMMATHCTRL.FMXorPropPage.1"}},
    {"FMMATHCTRL.FMNorCtrl.1", "46482E5B", "46482E59", "46482E5A", true, {"46482E5C", "FMMATHCTRL.FMNorPropPage.1"}},
    {"FMMATHCTRL.FMNandCtrl.1", "46482E5F", "46482E5D", "46482E5E", true,
     {"46482E60", "FMMATHCTRL.FMNandPropPage.1"}},
    {"FMMATHCTRL.FMAlarmCtrl.1", "46482E13", "46482E11", "46482E12", true,
     {"46482E14", "FMMATHCTRL.FMAlarmPropPage.1"}},
    {"FMMATHCTRL.IfThenElseCtrl.1", "46482EAF", "46482EAD", "46482EAE", true,
     {"46482EB0", "FMMATHCTRL.IfThenElsePropPage.1"}},
    {"FMMATHCTRL.SubStringCtrl.1", "46482EB7", "46482EB5", "46482EB6", true,
     {"46482EB8", "FMMATHCTRL.SubStringPropPage.1"}},
    {"FMMATHCTRL.FMBitPackCtrl.1", "46482E27", "46482E25", "46482E26", true,
     {"46482E28", "FMMATHCTRL.FMBitPackPropPage.1"}},
    {"FMMATHCTRL.FMBitUnpackCtrl.1", "46482E2B", "46482E29", "46482E2A", true,
     {"46482E2C", "FMMATHCTRL.FMBitUnpackPropPage.1"}},
    {"FMMATHCTRL.FMMuxCtrl.1", "46482E17", "46482E15", "46482E16", true, {"46482E18", "FMMATHCTRL.FMMuxPropPage.1"}},
    {"FMMATHCTRL.FMDemuxCtrl.1", "46482E1B", "46482E19", "46482E1A", true,
     {"46482E1C", "FMMATHCTRL.FMDemuxPropPage.1"}},
    {"FMMATHCTRL.FMSwitchCtrl.1", "46482E1F", "46482E1D", "46482E1E", true,
     {"46482E20", "FMMATHCTRL.FMSwitchPropPage.1"},
     {"{7A40F8DA-A771-428A-941F-208FBCF4DFA8}", "FmMathCtrl.CFMSwitchListPropPage"}},
    {"FMMATHCTRL.FMLookupCtrl.1", "46482E23", "46482E21", "46482E22", true,
     {"46482E24", "FMMATHCTRL.FMLookupPropPage.1"},
     {"{40DE7CDF-94CD-479D-8419-98AF1DF360BA}", "FmMathCtrl.CFMLookupListPropPage"}},
    {"FMMATHCTRL.FMGetElementCtrl.1", "46482E73", "46482E71", "46482E72", true,
     {"46482E74", "FMMATHCTRL.FMGetElementPropPage.1"}},
    {"FMMATHCTRL.FMSetElementCtrl.1", "46482E6F", "46482E6D", "46482E6E", true,
     {"46482E70", "FMMATHCTRL.FMSetElementPropPage.1"}},
    {"FMMATHCTRL.FMSubArrayCtrl.1", "46482E7B", "46482E79", "46482E7A", true,
     {"46482E7C", "FMMATHCTRL.FMSubArrayPropPage.1"}},
    {"FMMATHCTRL.FMUnpackCtrl.1", "46482E83", "46482E81", "46482E82", true,
     {"46482E84", "FMMATHCTRL.FMUnpackPropPage.1"}},
    {"FMMATHCTRL.FMConcatArrayCtrl.1", "46482E77", "46482E75", "46482E76", true,
     {"46482E78", "FMMATHCTRL.FMConcatArrayPropPage.1"}},
    {"FMMATHCTRL.FMCollectorCtrl.1", "46482E6B", "46482E69", "46482E6A", true,
     {"46482E6C", "FMMATHCTRL.FMCollectorPropPage.1"}},
    {"FMMATHCTRL.FMPackCtrl.1", "46482E7F", "46482E7D", "46482E7E", true,
     {"46482E80", "FMMATHCTRL.FMPackPropPage.1"}},
    {"FMMATHCTRL.FMFuncGenCtrl.1", "46482E67", "46482E65", "46482E66", true,
     {"46482E68", "FMMATHCTRL.FMFuncGenPropPage.1"}},
    {"FMMATHCTRL.FMRandomCtrl.1", "46482E37", "46482E35", "46482E36", true,
     {"46482E38", "FMMATHCTRL.FMRandomPropPage.1"}},
    {"FMMATHCTRL.FormulaCtrl.1", "46482EB3", "46482EB1", "46482EB2", true,
     {"46482EB4", "FMMATHCTRL.FormulaPropPage.1"}},
    {"FMMATHCTRL.FIRFilterCtrl", "{43B87A02-F9B0-11D3-ABF9-0050DA0D35AC}", "{43B87A00-F9B0-11D3-ABF9-0050DA0D35AC}",
     "{43B87A01-F9B0-11D3-ABF9-0050DA0D35AC}", true,
     {"{413B2EED-F65F-11D3-ABF9-0050DA0D35AC}", "fmVI.FIRFilterPropPage.1"}},
    {"FMMATHCTRL.FFTCtrl.1", "{43B87A05-F9B0-11D3-ABF9-0050DA0D35AC}", "{43B87A03-F9B0-11D3-ABF9-0050DA0D35AC}",
     "{43B87A04-F9B0-11D3-ABF9-0050DA0D35AC}", true,
     {"{413B2EFC-F65F-11D3-ABF9-0050DA0D35AC}", "FMMATHCTRL.NOPPropPage.1"}},
    {"FMMATHCTRL.StatisticsCtrl.1", "{43B87A08-F9B0-11D3-ABF9-0050DA0D35AC}", "{43B87A06-F9B0-11D3-ABF9-0050DA0D35AC}",
     "{43B87A07-F9B0-11D3-ABF9-0050DA0D35AC}", true,
     {"{413B2EFC-F65F-11D3-ABF9-0050DA0D35AC}", "FMMATHCTRL.NOPPropPage.1"}},
    {"FMMATHCTRL.FLHistogramCtrl.1", "46482E63", "46482E61", "46482E62", false,
     {"46482E64", "FMMATHCTRL.FMHistogramPropPage.1"}},
    {"FMMATHCTRL.FMAbsCtrl.1", "46482E9B", "46482E99", "46482E9A", false, {"46482E9C", "FMMATHCTRL.FMAbsPropPage.1"}},
    {"FMMATHCTRL.FMlnCtrl.1", "46482E93", "46482E91", "46482E92", false, {"46482E94", "FMMATHCTRL.FMlnPropPage.1"}},
    {"FMMATHCTRL.FMLogCtrl.1", "46482E8B", "46482E89", "46482E8A", false, {"46482E8C", "FMMATHCTRL.FMLogPropPage.1"}},
    {"FMMATHCTRL.FMMathFunctionCtrl.1", "46482E33", "46482E31", "46482E32", true,
     {"46482E34", "FMMATHCTRL.FMMathFunctionPropPage.1"}},
    {"FMMATHCTRL.FMPowerCtrl.1", "46482E8F", "46482E8D", "46482E8E", true,
     {"46482E90", "FMMATHCTRL.FMPowerPropPage.1"}},
    {"FMMATHCTRL.FMSortCtrl.1", "46482E87", "46482E85", "46482E86", true, {"46482E88", "FMMATHCTRL.FMSortPropPage.1"}},
    {"FMMATHCTRL.FMSqrtCtrl.1", "46482E9F", "46482E9D", "46482E9E", false, {"46482EA0", "FMMATHCTRL.FMSqrtPropPage.1"}},
    {"FMMATHCTRL.FMSquareCtrl.1", "46482E97", "46482E95", "46482E96", true,
     {"46482E98", "FMMATHCTRL.FMSquarePropPage.1"}},
};

// Checks a page in three places: the control's own list, the table's page entries and the
// registry. All three must give the same identity.
void expect_page(const fmclasses::ClassTable& table, const fmclasses::ControlEntry& control, const Page& page) {
  // Lets the caller pass second_page without testing it first.
  if (page.clsid == nullptr) return;
  const CLSID clsid = id(page.clsid);
  // Searches the list instead of comparing a position, so the order of a control's pages isn't
  // checked here.
  EXPECT_NE(std::find(control.pages.begin(), control.pages.end(), clsid), control.pages.end()) << page.prog_id;
  const fmclasses::PageEntry* entry = table.find_page(clsid);
  // Must be fatal because entry is dereferenced next. ASSERT leaves only this helper, so the
  // calling test goes on with the next page or class.
  ASSERT_NE(entry, nullptr) << page.prog_id;
  EXPECT_EQ(entry->prog_id, page.prog_id);
  EXPECT_EQ(by_prog_id(page.prog_id), clsid) << page.prog_id;  // every page class registers
}

TEST(FmMathIdentities, TableCarriesEveryClassAsRegistered) {
  // Comes before the loop because the ProgID lookups read what registration wrote.
  ASSERT_EQ(fm::testing::register_deliverables({"FmMathCtrl"}), S_OK);
  const fmclasses::ClassTable& table = fmmath::fmmath_classes();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.prog_id);
    const CLSID clsid = id(c.clsid);
    // Looked up by class identity, so a wrong ProgID in the table shows as a difference below and
    // not as an entry that can't be found.
    const fmclasses::ControlEntry* entry = table.find(clsid);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->prog_id, c.prog_id);
    // Compared as text so that a failure prints readable identities.
    EXPECT_EQ(fm::guid_string(entry->dispatch), fm::guid_string(id(c.dispatch)));
    EXPECT_EQ(fm::guid_string(entry->events), fm::guid_string(id(c.events)));
    EXPECT_EQ(entry->registered, c.registered);
    // Works in both directions: a registered class must resolve to its identity, and one marked
    // false must not resolve at all, so registering it by mistake fails too. The explicit optional
    // gives both branches of the choice one type.
    EXPECT_EQ(by_prog_id(c.prog_id), c.registered ? std::optional<CLSID>(clsid) : std::nullopt);
    fm::ComPtr<IClassFactory> factory;
    // Asked for every row, including those marked false: such a class has no ProgID but must still
    // deliver a class factory. The ComPtr releases it at the end of each round.
    EXPECT_EQ(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(factory.put())),
              S_OK);
    // Pages are checked for unregistered classes too, because their pages are expected in the
    // registry even when the control is not.
    expect_page(table, *entry, c.page);
    expect_page(table, *entry, c.second_page);
  }

  // The base's factory writes nothing; its placeholder page registers.
  EXPECT_FALSE(by_prog_id("FMMATHCTRL.FMBaseMathCtrl.1").has_value());
  // Found by its short name this time. This class has no row in kCases, so its table entry is
  // checked only here.
  const fmclasses::ControlEntry* base = table.find("FMBaseMath");
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->prog_id, "FMMATHCTRL.FMBaseMathCtrl.1");
  // Stops the test before pages[0] is read from an empty list, and also fails if a second page is
  // added.
  ASSERT_EQ(base->pages.size(), 1u);
  EXPECT_EQ(by_prog_id("FMMATHCTRL.FMBaseMathPropPage.1"), base->pages[0]);
  // Comes last, since the lookups above need the entries in the registry, and it must succeed as
  // well.
  ASSERT_EQ(fm::testing::unregister_deliverables({"FmMathCtrl"}), S_OK);
}

}  // namespace
