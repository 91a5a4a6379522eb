// The string blocks as a wired program meets them: each block's text cases, the two report orders, a cancelled
// run, Operate, the settings in their stored order, the pages and registration.
#include "system/strings/FlStringClasses.h"
#include "system/strings/StringCtrls.h"

#include "platform/ole/PropertyBag.h"
#include "platform/services/ErrorService.h"
#include "system/tests/SystemScene.h"
#include "testing/Deliverables.h"

#include <gtest/gtest.h>

namespace {

using flstring::CFlInStrCtrl;
using flstring::CFlSubStringCtrl;
using flstring::CFlTrimCtrl;
using fmsystem::testing::failed_run;
using fmsystem::testing::kRun;
using fmsystem::testing::Scene;

// Runs the three string blocks as a host would, setting properties by name, starting runs and
// comparing results and the recorded event string. Table tests build a new scene for each row,
// fill it, call Operate once and read the outcome. The ordering tests wire the scene instead, so
// that a put starts the run and the whole event sequence can be compared. Later tests save a block
// to a property bag, load a second block from it, and check the page, the registration and the
// help contexts.
constexpr LONG kMismatch = static_cast<LONG>(0x80028CA0);
// Reported for a start or length that does not fit the text, where kMismatch stands for a value of
// the wrong kind. The casts make both negative, which is how they appear in the expected traces.
constexpr LONG kInvalid = static_cast<LONG>(0x8007000D);

// Anything but a BSTR gives "<not text>", so a result that holds the right digits as a number
// still fails: "23" must be a string.
std::string text_of(const fm::Variant& v) { return v.vt == VT_BSTR ? v.to_text().value_or("?") : "<not text>"; }

// ---- FlSubString -----------------------------------------------------------------------------------------------

TEST(FlSubString, Cases) {
  // Rows that fail leave out the three texts, which then are null pointers. They are not read,
  // because the checks take "old" whenever the status is nonzero; a row with status 0 must
  // therefore give all three.
  struct Case {
    fm::Variant input, start, length;
    bool ignore;
    LONG status;
    const char *sub, *left, *right;
  } cases[] = {
      {fm::Variant("Hello"), fm::Variant(2), fm::Variant(3), true, 0, "ell", "H", "o"},
      {fm::Variant("Hello"), fm::Variant(0), fm::Variant(2), true, 0, "He", "", "llo"},
      {fm::Variant("Hello"), fm::Variant(-4), fm::Variant(2), true, 0, "He", "", "llo"},
      {fm::Variant("Hello"), fm::Variant(4), fm::Variant(10), true, 0, "lo", "Hel", ""},
      {fm::Variant("Hello"), fm::Variant(5), fm::Variant(1), true, 0, "o", "Hell", ""},
      {fm::Variant("Hello"), fm::Variant("2"), fm::Variant(2.6), true, 0, "ell", "H", "o"},  // 2.6 rounds to 3
      {fm::Variant("  ab  "), fm::Variant(5), fm::Variant(1), true, 0, "", "ab", ""},  // bounds before the trim
      {fm::Variant("  ab  "), fm::Variant(2), fm::Variant(2), false, 0, " a", " ", "b  "},
      {fm::Variant("  ab  "), fm::Variant(2), fm::Variant(1), true, 0, "b", "a", ""},
      {fm::Variant(LONG{12345}), fm::Variant(2), fm::Variant(2), true, 0, "23", "1", "45"},
      {fm::Variant("Hello"), fm::Variant(6), fm::Variant(1), true, kInvalid},
      {fm::Variant(""), fm::Variant(1), fm::Variant(1), true, kInvalid},
      {fm::Variant(""), fm::Variant(0), fm::Variant(1), true, kInvalid},
      {fm::Variant("Hello"), fm::Variant(1), fm::Variant(0), true, kInvalid},
      {fm::Variant("Hello"), fm::Variant("x"), fm::Variant(1), true, kMismatch},
      {fm::Variant("Hello"), fm::Variant(1), fm::Variant("y"), true, kMismatch},
      {fm::Variant(true), fm::Variant(1), fm::Variant(1), true, kMismatch},
      // The 64-bit end of the cut.
      {fm::Variant("Hello"), fm::Variant(2), fm::Variant(LONG{2147483647}), true, 0, "ello", "H", ""},
      // Positions and lengths count characters, not bytes.
      {fm::Variant("Gr\u00fc\u00dfe"), fm::Variant(3), fm::Variant(1), true, 0, "\u00fc", "Gr", "\u00dfe"},
      {fm::Variant("\u00fc"), fm::Variant(2), fm::Variant(1), true, kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text_of(c.input) + " " + c.start.to_text().value_or("?") + " " + c.length.to_text().value_or("?"));
    Scene<CFlSubStringCtrl> s;
    // Known contents make an untouched output visible: after a failure "old" must still be there,
    // and after a success it must be gone.
    s.put("SubString", fm::Variant("old"));
    s.put("LeftOfSubstring", fm::Variant("old"));
    s.put("RightOfSubstring", fm::Variant("old"));
    s.put("InputString", c.input);
    s.put("StartPosition", c.start);
    s.put("SubStringLength", c.length);
    s.put("IgnoreWhiteSpace", fm::Variant(c.ignore));
    // The scene is not wired, so the puts above run nothing and this is the only run, with the
    // full row in place. An earlier run on half the values could already have replaced the "old"
    // texts.
    s.call("Operate");
    EXPECT_EQ(s.get("StatusCode").to_i4(), c.status);
    // A failure leaves every output as it was.
    EXPECT_EQ(text_of(s.get("SubString")), c.status ? "old" : c.sub);
    // Spelled with a capital S, unlike the put above, so this read also depends on names being
    // matched without regard to case.
    EXPECT_EQ(text_of(s.get("LeftOfSubString")), c.status ? "old" : c.left);
    EXPECT_EQ(text_of(s.get("RightOfSubstring")), c.status ? "old" : c.right);
  }
}

TEST(FlSubString, RunOrderAndRefusals) {
  Scene<CFlSubStringCtrl> s;
  s.wire();
  s.put("InputString", fm::Variant("Hello"));
  // One put is enough for a full run, because start and length both begin as 1.
  EXPECT_EQ(s.trace(), kRun);

  // No RunBlock for a failed run; the error service hears of it with the system's text.
  s.box.clear_trace();
  // The log is shared beyond this block, so it is emptied first; the count of one below then
  // belongs to this failure alone.
  fm::clear_error_service_log();
  s.put("SubStringLength", fm::Variant(0));
  EXPECT_EQ(s.trace(), failed_run(kInvalid));
  ASSERT_EQ(fm::error_service_reports().size(), 1u);
  EXPECT_EQ(fm::error_service_reports()[0].code, kInvalid);
  EXPECT_EQ(fm::error_service_reports()[0].text, fmsystem::testing::system_text(kInvalid));

  s.box.clear_trace();
  // The length is still 0 from the put above, which would be kInvalid by itself. Getting kMismatch
  // shows that the type of the input is refused before the range is looked at.
  s.put("InputString", fm::Variant(false));
  EXPECT_EQ(s.trace(), failed_run(kMismatch));

  // A RunBlock handler that cancels leaves ValidateGroup(0) alone.
  s.box.clear_trace();
  // This put starts a run too, again with the length at 0. Its events are not the subject here,
  // hence the second clear.
  s.put("InputString", fm::Variant("Hi"));
  s.box.clear_trace();
  // Setting CancelBlock while RunBlock is being handled drops the rest of the report: no ErrorOut,
  // StatusReady or ControlOut follows.
  s.on("RunBlock", [&] { s.put("CancelBlock", fm::Variant(1)); });
  s.put("SubStringLength", fm::Variant(1));
  EXPECT_EQ(s.trace(), "RunBlock, ValidateGroup(0)");
  EXPECT_EQ(text_of(s.get("SubString")), "H");  // the work was done
}

TEST(FlSubString, InputsKeepTheirTypeUntilARun) {
  Scene<CFlSubStringCtrl> s;
  s.put("InputString", fm::Variant("Hello"));
  s.put("StartPosition", fm::Variant("3"));
  EXPECT_EQ(s.get("StartPosition").vt, VT_BSTR);
  s.call("Operate");
  // The run writes the converted number back into the property, so "3" is now a VT_I4 of 3, and
  // the third letter of "Hello" is the "l" checked below.
  const fm::Variant start = s.get("StartPosition");
  EXPECT_EQ(start.vt, VT_I4);
  EXPECT_EQ(start.lVal, 3);
  EXPECT_EQ(text_of(s.get("SubString")), "l");
}

// ---- FlInStr ---------------------------------------------------------------------------------------------------

TEST(FlInStr, Cases) {
  // A miss is a success with position 0, not an error. In "Hello World" a search for "o" from 7
  // gives 8, from 11 only "d" is left and gives 0, and starts of 0 or -3 count as 1 and give 5. An
  // empty search text is found at the start itself. The position in a failing row is not compared.
  struct Case {
    fm::Variant input, search, start;
    bool case_sensitive, ignore;
    LONG status;
    bool found;
    LONG position;
  } cases[] = {
      {fm::Variant("Hello World"), fm::Variant("world"), fm::Variant(1), false, true, 0, true, 7},
      {fm::Variant("Hello World"), fm::Variant("world"), fm::Variant(1), true, true, 0, false, 0},
      {fm::Variant("Hello World"), fm::Variant("o"), fm::Variant(7), false, true, 0, true, 8},
      {fm::Variant("Hello World"), fm::Variant("o"), fm::Variant(11), false, true, 0, false, 0},
      {fm::Variant("Hello World"), fm::Variant("o"), fm::Variant(0), false, true, 0, true, 5},
      {fm::Variant("Hello World"), fm::Variant("o"), fm::Variant(-3), false, true, 0, true, 5},
      {fm::Variant("  abc  "), fm::Variant("b"), fm::Variant(1), false, true, 0, true, 4},
      {fm::Variant("  abc  "), fm::Variant(" b "), fm::Variant(1), false, true, 0, true, 4},
      {fm::Variant("  abc  "), fm::Variant("b"), fm::Variant(1), false, false, 0, true, 4},
      {fm::Variant("  abc  "), fm::Variant("a"), fm::Variant(2), false, true, 0, false, 0},  // drops after the trim
      {fm::Variant("abc"), fm::Variant(""), fm::Variant(1), false, true, 0, true, 1},
      {fm::Variant("abc"), fm::Variant(""), fm::Variant(3), false, true, 0, true, 3},
      {fm::Variant(LONG{4242}), fm::Variant(LONG{42}), fm::Variant(2), false, true, 0, true, 3},
      {fm::Variant(true), fm::Variant("true"), fm::Variant(1), false, true, 0, true, 1},
      {fm::Variant(true), fm::Variant(true), fm::Variant(1), false, true, 0, true, 1},
      {fm::Variant(true), fm::Variant(true), fm::Variant(1), true, true, 0, false, 0},  // "TRUE" against "True"
      {fm::Variant(false), fm::Variant("FALSE"), fm::Variant(1), true, true, 0, true, 1},
      {fm::Variant("Hello World"), fm::Variant("o"), fm::Variant(12), false, true, kInvalid, false, 0},
      {fm::Variant(""), fm::Variant(""), fm::Variant(1), false, true, kInvalid, false, 0},
      {fm::Variant("Hello"), fm::Variant("l"), fm::Variant("x"), false, true, kMismatch, false, 0},
      {fm::Variant("Gr\u00fc\u00dfe"), fm::Variant("e"), fm::Variant(1), false, true, 0, true, 5},
      {fm::Variant("  Gr\u00fc\u00dfe"), fm::Variant("\u00df"), fm::Variant(4), false, true, 0, true, 6},
      {fm::Variant("\u00fc\u00fc"), fm::Variant("x"), fm::Variant(3), false, true, kInvalid, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.to_text().value_or("?") + " / " + c.search.to_text().value_or("?") + " from " +
                 c.start.to_text().value_or("?"));
    Scene<CFlInStrCtrl> s;
    // No row expects 99, and found begins as true, so both a position that was kept and a flag
    // that was reset can be told from values never touched.
    s.put("PositionFound", fm::Variant(99));
    s.put("SearchSuccessTF", fm::Variant(true));
    s.put("InputString", c.input);
    s.put("SearchString", c.search);
    s.put("StartSearchPosition", c.start);
    s.put("CaseSensitive", fm::Variant(c.case_sensitive));
    s.put("IgnoreWhiteSpace", fm::Variant(c.ignore));
    s.call("Operate");
    EXPECT_EQ(s.get("StatusCode").to_i4(), c.status);
    // Compared with 0 and not with true, since a Boolean variant may hold 1 or -1.
    EXPECT_EQ(s.get("SearchSuccessTF").boolVal != 0, c.found);
    const fm::Variant position = s.get("PositionFound");
    if (c.status) {
      EXPECT_EQ(position.to_i4(), 99);  // kept
    } else {
      // lVal is only meaningful for a VT_I4, so the type is checked along with the number.
      EXPECT_EQ(position.vt, VT_I4);
      EXPECT_EQ(position.lVal, c.position);
    }
  }
}

TEST(FlInStr, RunOrderWhateverTheStatus) {
  Scene<CFlInStrCtrl> s;
  s.wire();
  // The search text is still empty here and matches at position 1, which is why the first half of
  // the trace contains True.
  s.put("InputString", fm::Variant("Hello"));
  // A miss replaces True with ValidateGroup(2), while ErrorOut still says 0 and StatusReady still
  // fires.
  s.put("SearchString", fm::Variant("xyz"));
  EXPECT_EQ(s.trace(), "RunBlock, ErrorOut(self,0,\"No Errors\"), StatusReady, True, ControlOut, "
                       "RunBlock, ErrorOut(self,0,\"No Errors\"), StatusReady, ValidateGroup(2), ControlOut");

  s.box.clear_trace();
  // Start 9 lies beyond the five letters of "Hello". Unlike FlSubString, this block fires RunBlock
  // even though the run has failed, and it then reports the failure as group 1 and the
  // unsuccessful search as group 2.
  s.put("StartSearchPosition", fm::Variant(9));
  const std::string code = std::to_string(kInvalid), text = fmsystem::testing::system_text(kInvalid);
  EXPECT_EQ(s.trace(), "RunBlock, ErrorOut(self," + code + ",\"" + text + "\"), ErrorOccurred(" + code + ",\"" +
                           text + "\"), ValidateGroup(1), ValidateGroup(2), ControlOut");
  EXPECT_FALSE(s.get("SearchSuccessTF").boolVal);

  // A Boolean input is searched as its word and stays that word.
  s.put("StartSearchPosition", fm::Variant(1));
  s.put("InputString", fm::Variant(true));
  EXPECT_EQ(text_of(s.get("InputString")), "TRUE");

  s.box.clear_trace();
  s.on("RunBlock", [&] { s.put("CancelBlock", fm::Variant(1)); });
  // Start 20 is out of range again, so this shows that cancelling suppresses the error events too,
  // not only those of a good run.
  s.put("StartSearchPosition", fm::Variant(20));
  EXPECT_EQ(s.trace(), "RunBlock, ValidateGroup(0)");
}

// ---- FlTrim ----------------------------------------------------------------------------------------------------

TEST(FlTrim, Cases) {
  // White space here covers tab, line feed, vertical tab, form feed and carriage return as well as
  // the blank, and blanks inside the text stay. A Boolean is refused, so its row expects the "old"
  // that was put beforehand.
  struct Case {
    fm::Variant input;
    bool right, left;
    LONG status;
    const char* output;
  } cases[] = {
      {fm::Variant("  a b  "), true, true, 0, "a b"},
      {fm::Variant("  a b  "), false, true, 0, "a b  "},
      {fm::Variant("  a b  "), true, false, 0, "  a b"},
      {fm::Variant("  a b  "), false, false, 0, "  a b  "},
      {fm::Variant("\t\n\v\f\r x \r\n"), true, true, 0, "x"},
      {fm::Variant(" \t "), true, true, 0, ""},
      {fm::Variant(2.5), true, true, 0, "2.5"},
      {fm::Variant(true), true, true, kMismatch, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.to_text().value_or("?"));
    Scene<CFlTrimCtrl> s;
    s.put("OutputString", fm::Variant("old"));
    s.put("InputString", c.input);
    s.put("TrimRight", fm::Variant(c.right));
    s.put("TrimLeft", fm::Variant(c.left));
    s.call("Operate");
    EXPECT_EQ(s.get("StatusCode").to_i4(), c.status);
    EXPECT_EQ(text_of(s.get("OutputString")), c.output);
  }
}

// ---- The protocol as these blocks change it --------------------------------------------------------------------

TEST(StringBlocks, ControlInIsOnlyAnArrival) {
  Scene<CFlTrimCtrl> s;
  s.wire();
  // With this set, the put of InputString that follows announces InvalidateGroup(0) and does not
  // run; the run comes with ControlIn.
  s.put("InvalidProperty", fm::Variant(0x10001));
  s.put("InputString", fm::Variant(" x "));
  EXPECT_EQ(s.trace(), "InvalidateGroup(0)");  // waits for ControlIn
  s.box.clear_trace();
  // The value put is false, yet the run starts: what counts is that something arrived, not what it
  // was.
  s.put("ControlIn", fm::Variant(false));
  EXPECT_EQ(s.trace(), kRun);
  const fm::Variant control_in = s.get("ControlIn");
  // The getter gives 1 and not the -1 of VARIANT_TRUE, so a caller that compares with VARIANT_TRUE
  // would not see it as set.
  EXPECT_EQ(control_in.vt, VT_BOOL);
  EXPECT_EQ(control_in.boolVal, 1);  // the base's raw TRUE, whatever was put

  // A setting runs nothing.
  s.box.clear_trace();
  s.put("TrimLeft", fm::Variant(false));
  EXPECT_EQ(s.trace(), "");
}

TEST(StringBlocks, OperateRunsInDesignModeButNeverInsideARun) {
  // The false argument puts the scene in design mode, where a put only raises OnChanged with the
  // property's id, 1 for InputString.
  Scene<CFlSubStringCtrl> s(false);
  s.put("InputString", fm::Variant("abc"));  // design time: the change is told, nothing runs
  EXPECT_EQ(s.trace(), "OnChanged(1)");
  s.box.clear_trace();
  int nested = 0;
  // Calls Operate from inside a run. The counter limits this to one call: if the inner call did
  // start a run, its RunBlock would come back here and recurse without end.
  s.on("RunBlock", [&] {
    if (nested++ == 0) s.call("Operate");
  });
  s.call("Operate");
  // One single sequence in the trace means that the inner Operate did nothing. Start and length
  // are at their default of 1, hence the "a" below.
  EXPECT_EQ(s.trace(), kRun);
  EXPECT_EQ(text_of(s.get("SubString")), "a");
}

TEST(StringBlocks, ConstructionWithoutGroupFlagsReports14) {
  // Has to be armed before the block is made, because the group flags are allocated during
  // construction. The failure does not stop the object from being created: it exists with no
  // groups, and its status is the only sign.
  fmmath::fail_group_allocations_for_test(1);
  auto block = fm::make_object<CFlTrimCtrl>();
  EXPECT_EQ(block->status_code(), 14);
  EXPECT_EQ(block->group_count(), 0);
  EXPECT_EQ(block->status_text(), fmsystem::testing::system_text(14));
}

// ---- Stored settings -------------------------------------------------------------------------------------------

template <class T>
std::vector<std::string> own_names(fm::ole::PropertyBag& bag) {
  std::vector<std::string> own;
  // Keeps the order in which the bag lists the names, since the tests compare the order as well as
  // the names.
  for (const std::string& n : bag.names())
    if (n.find("Flowmesh") == std::string::npos && n[0] != '_') own.push_back(n);
  return own;
}

template <class T>
void save(Scene<T>& s, IPropertyBag* bag) {
  fm::ComPtr<IPersistPropertyBag> persist;
  // A failed ASSERT leaves only this helper and not the calling test, so a test goes on after a
  // failed save and reports further mismatches from an incomplete bag.
  ASSERT_EQ(s.block->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(persist.put())), S_OK);
  // The last TRUE asks for all properties to be saved, including those still at their defaults.
  ASSERT_EQ(persist->Save(bag, TRUE, TRUE), S_OK);
}

TEST(StringBlocks, SettingsRoundTripInOrder) {
  auto sub_bag = fm::ole::PropertyBag::create();
  {
    Scene<CFlSubStringCtrl> s;
    // The input is stored as text whatever its type, so the number 123 comes back as "123", while
    // the start "7" comes back as the integer 7.
    s.put("InputString", fm::Variant(LONG{123}));
    s.put("StartPosition", fm::Variant("7"));
    s.put("SubStringLength", fm::Variant("no number"));  // no integer form: the default is kept
    s.put("IgnoreWhiteSpace", fm::Variant(false));
    s.put("SubString", fm::Variant("not stored"));
    save(s, sub_bag.get());
  }
  // Start and length are stored as "Position" and "Length", not under their property names.
  // Changing these names would keep settings saved earlier from being found.
  EXPECT_EQ(own_names<CFlSubStringCtrl>(*sub_bag),
            (std::vector<std::string>{"InputString", "Position", "Length", "IgnoreWhiteSpace"}));
  Scene<CFlSubStringCtrl> sub(true, sub_bag.get());
  EXPECT_EQ(text_of(sub.get("InputString")), "123");
  const fm::Variant start = sub.get("StartPosition");
  EXPECT_EQ(start.vt, VT_I4);
  EXPECT_EQ(start.lVal, 7);
  EXPECT_EQ(sub.get("SubStringLength").to_i4(), 1);
  EXPECT_FALSE(sub.get("IgnoreWhiteSpace").boolVal);
  // text_of accepts only a BSTR, so this also shows that a new block's SubString is an empty
  // string and not an empty variant.
  EXPECT_EQ(text_of(sub.get("SubString")), "");

  auto instr_bag = fm::ole::PropertyBag::create();
  {
    Scene<CFlInStrCtrl> s;
    s.put("InputString", fm::Variant("Hay"));
    s.put("SearchString", fm::Variant("a"));
    s.put("StartSearchPosition", fm::Variant(2));
    s.put("CaseSensitive", fm::Variant(true));
    s.put("IgnoreWhiteSpace", fm::Variant(false));
    s.put("PositionFound", fm::Variant(5));
    save(s, instr_bag.get());
  }
  EXPECT_EQ(own_names<CFlInStrCtrl>(*instr_bag),
            (std::vector<std::string>{"InputString", "SearchString", "StartSearchPosition", "CaseSensitive",
                                      "IgnoreWhiteSpace"}));
  Scene<CFlInStrCtrl> instr(true, instr_bag.get());
  EXPECT_EQ(text_of(instr.get("SearchString")), "a");
  EXPECT_EQ(instr.get("StartSearchPosition").to_i4(), 2);
  EXPECT_TRUE(instr.get("CaseSensitive").boolVal);
  EXPECT_FALSE(instr.get("IgnoreWhiteSpace").boolVal);
  // The 5 put before the save is a result and not a setting, so the loaded block starts at 0.
  EXPECT_EQ(instr.get("PositionFound").to_i4(), 0);

  auto trim_bag = fm::ole::PropertyBag::create();
  {
    Scene<CFlTrimCtrl> s;
    s.put("InputString", fm::Variant(" t "));
    s.put("TrimRight", fm::Variant(false));
    save(s, trim_bag.get());
  }
  // TrimLeft was not put above but is still listed, because a full save writes defaults too.
  EXPECT_EQ(own_names<CFlTrimCtrl>(*trim_bag), (std::vector<std::string>{"InputString", "TrimRight", "TrimLeft"}));
  Scene<CFlTrimCtrl> trim(true, trim_bag.get());
  // The blanks around "t" survive the save and load; trimming belongs to the run alone.
  EXPECT_EQ(text_of(trim.get("InputString")), " t ");
  EXPECT_FALSE(trim.get("TrimRight").boolVal);
  EXPECT_TRUE(trim.get("TrimLeft").boolVal);
}

// ---- Pages and registration ------------------------------------------------------------------------------------

TEST(StringBlocks, PageReadsAndAppliesByName) {
  using Page = flstring::CFlInStrPropPage;
  Scene<CFlInStrCtrl> s;
  s.put("SearchString", fm::Variant("needle"));
  auto page = fm::make_object<Page>();
  IUnknown* objects[] = {s.block->unknown()};
  // Handing over the object fills the page's controls from the block, so the texts and the check
  // mark read below are the block's current values.
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  EXPECT_EQ(page->text(Page::IDC_SEARCH), "needle");
  EXPECT_EQ(page->text(Page::IDC_START), "1");
  EXPECT_TRUE(page->checked(Page::IDC_WHITE_SPACE));
  page->check(Page::IDC_CASE, true);
  // The typed text reaches the block only with Apply, where it reads back as the number 4.
  // SearchString was not edited on the page and must keep "needle".
  page->type(Page::IDC_START, "4");
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_TRUE(s.get("CaseSensitive").boolVal);
  EXPECT_EQ(s.get("StartSearchPosition").to_i4(), 4);
  EXPECT_EQ(text_of(s.get("SearchString")), "needle");
}

TEST(StringBlocks, Registration) {
  ASSERT_EQ(fm::testing::register_deliverables({"FlString"}), S_OK);
  struct Case {
    const char16_t* prog_id;
    bool registered;
  } cases[] = {
      {u"FLSTRING.FlSubStringCtrl.1", true},  {u"FLSTRING.FlInStrCtrl.1", true},
      {u"FLSTRING.FlTrimCtrl.1", true},       {u"FLSTRING.FlSubStringPropPage.1", true},
      {u"FLSTRING.FlInStrPropPage.1", true},  {u"FLSTRING.FlTrimPropPage.1", true},
      {u"FLSTRING.FlStringBaseCtrl.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fm::utf16_to_utf8(c.prog_id));
    CLSID clsid{};
    EXPECT_EQ(SUCCEEDED(CLSIDFromProgID(c.prog_id, &clsid)), c.registered);
  }
  // CoCreateInstance finds the server through the registry, so this proves that the registered
  // entries lead to blocks which can really be created.
  for (const CLSID& clsid : {flstring::CLSID_FlSubString, flstring::CLSID_FlInStr, flstring::CLSID_FlTrim}) {
    fm::ComPtr<IDispatch> block;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(block.put())),
              S_OK);
  }
  EXPECT_EQ(flstring::CFlSubStringCtrl::control_class().misc_status, 0x20491u);
}

// Stands outside the test because the callback captures nothing and can only reach storage of this
// kind. The test empties it before the calls.
std::vector<DWORD_PTR> g_help_contexts;

TEST(StringBlocks, HelpContexts) {
  fmmath::set_help_provider(
      [](HWND, const std::string&, UINT, DWORD_PTR context) { g_help_contexts.push_back(context); });
  g_help_contexts.clear();
  Scene<CFlSubStringCtrl>().call("ShowHelp");
  Scene<CFlInStrCtrl>().call("QuickHelp");
  Scene<CFlTrimCtrl>().call("ShowHelp");
  // Takes the callback out again, so that help requested by later tests does not end up in this
  // list.
  fmmath::set_help_provider(nullptr);
  // The contexts come in call order: 14 for FlSubString, 169 for FlInStr and 170 for FlTrim. The
  // middle one was asked for with QuickHelp, which goes through the same provider as ShowHelp.
  EXPECT_EQ(g_help_contexts, (std::vector<DWORD_PTR>{14, 169, 170}));
}

}  // namespace
