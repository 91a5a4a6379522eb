// The component protocol of the user controls, through CheckBox (two inputs): runs, arrivals, validity,
// cancelling, re-entry, FlowmeshInfo, help and the page-less message box.
#include <gtest/gtest.h>

#include <string>

#include "platform/com/SafeArray.h"
#include "platform/registry/Registry.h"
#include "platform/win/MessageBox.h"
#include "uicontrols/CheckBox.h"
#include "uicontrols/tests/UITestSupport.h"

namespace {

using fm::Variant;
using fmui::CheckBox;
using Box = fmui::testing::Hosted<CheckBox>;

// DISPIDs of CheckBox's two inputs. PropertyValid takes one as its index and InvalidProperty takes
// one as its value. They hold for this control only; the scroll bars, for example, number their
// ControlIn differently.
constexpr LONG kControlIn = 0x68030016;
constexpr LONG kValue = 0x68030002;
// The events of one undisturbed run, in firing order. The tests compare the whole trace, so an
// extra, missing or reordered event fails them.
const char* const kRun = "RunBlock, ErrorOut(&self,0,\"No Errors\"), DataReady, ControlOut";

// The protocol's events only (the changed notices left out).

// A handler of one of the control's events, by DISPID.
struct On {
  // Tests that need a later run without the handler disconnect this themselves.
  fm::EventConnection connection;
  On(Box& b, DISPID dispid, std::function<void()> fn)
      : connection(fm::connect_events(b.control->unknown(), [dispid, fn](DISPID d, DISPPARAMS*) {
          // The sink is handed each event of the control, so the DISPID has to be compared before
          // the handler runs.
          if (d == dispid) fn();
        })) {}
};

TEST(Protocol, AValuePutRunsAtOnceWithoutAControlInWire) {
  Box b("Check1");
  EXPECT_EQ(b.put("Value", true), S_OK);
  // Click comes after the whole run, not before it. Reading the trace also empties it, so each
  // later check sees only what happened since the last one.
  EXPECT_EQ(b.events(), std::string(kRun) + ", Click");
  EXPECT_EQ(b.put("ControlIn", false), S_OK);  // any ControlIn put runs it again
  EXPECT_EQ(b.events(), kRun);
  EXPECT_EQ(b.get("ControlIn").boolVal, VARIANT_FALSE);
}

TEST(Protocol, AWiredControlInWaitsForItsPut) {
  Box b("Check1");
  // Marking ControlIn valid is what a wire does. From here on a new value only validates its
  // group, and the run waits for a ControlIn put.
  b.put_indexed("PropertyValid", kControlIn, true);  // sets ControlInWired, also when True is put
  EXPECT_EQ(b.events(), "ValidateGroup(&0)");
  EXPECT_EQ(b.get("FlowmeshInfo", 5).boolVal, VARIANT_TRUE);
  b.put("Value", true);
  EXPECT_EQ(b.events(), "ValidateGroup(&0), Click");
  // The arrival counts, not the value: False starts the waiting run just as True does.
  b.put("ControlIn", false);
  EXPECT_EQ(b.events(), kRun);
}

TEST(Protocol, AControlInThatArrivedEarlyRunsWhenTheInputTurnsValid) {
  Box b("Check1");
  // InvalidProperty takes the input's DISPID as its value and fires nothing, unlike a
  // PropertyValid put.
  b.put("InvalidProperty", kValue);
  EXPECT_EQ(b.events(), "");
  EXPECT_EQ(b.get("PropertyValid", kValue).boolVal, VARIANT_FALSE);
  // The run cannot start while Value is invalid, but the arrival is remembered, and the next
  // PropertyValid put completes it.
  b.put("ControlIn", true);
  EXPECT_EQ(b.events(), "");
  b.put_indexed("PropertyValid", kValue, true);
  EXPECT_EQ(b.events(), kRun);
  b.put_indexed("PropertyValid", kValue, true);  // the arrival was used up by that run
  EXPECT_EQ(b.events(), "ValidateGroup(&0)");
}

TEST(Protocol, ACancelledRunEndsWithValidateGroupAlone) {
  Box b("Check1");
  // Event 8 is RunBlock. Cancelling there skips ErrorOut, DataReady and ControlOut, and
  // ValidateGroup ends the run instead.
  On cancel(b, 8, [&] { b.put("CancelBlock", true); });
  b.put("ControlIn", true);
  EXPECT_EQ(b.events(), "RunBlock, ValidateGroup(&0)");
  // The flag outlives the cancelled run, so a host can still read it afterwards.
  EXPECT_EQ(b.get("CancelBlock").boolVal, VARIANT_TRUE);
  // Left connected, the handler would cancel the next run too, and the clearing of the flag could
  // not be seen.
  cancel.connection.disconnect();
  b.put("ControlIn", true);  // the next run clears it
  EXPECT_EQ(b.events(), kRun);
  EXPECT_EQ(b.get("CancelBlock").boolVal, VARIANT_FALSE);
}

TEST(Protocol, AControlInPutDuringTheRunIsDropped) {
  Box b("Check1");
  // The put comes while the block is still running. It must neither nest a second run nor be
  // remembered as an early arrival.
  On again(b, 10, [&] { b.put("ControlIn", true); });  // from DataReady
  b.put("ControlIn", true);
  EXPECT_EQ(b.events(), kRun);
  again.connection.disconnect();
  // A remembered arrival would make this put run the block, as in the early arrival test.
  // ValidateGroup alone shows that it was dropped.
  b.put_indexed("PropertyValid", kValue, true);  // nothing is left over to run
  EXPECT_EQ(b.events(), "ValidateGroup(&0)");
}

TEST(Protocol, InvalidatingAnInput) {
  Box b("Check1");
  b.put_indexed("PropertyValid", kControlIn, true);
  // Drops the ValidateGroup of the wiring put so that the next check starts from an empty trace.
  b.events();
  b.put_indexed("PropertyValid", kValue, false);  // ControlIn wired: the value input invalidates silently
  EXPECT_EQ(b.events(), "");
  // Once ControlIn is wired, it is the input whose invalidation is passed on to the group.
  b.put_indexed("PropertyValid", kControlIn, false);
  EXPECT_EQ(b.events(), "InvalidateGroup(&0)");
}

TEST(Protocol, PropertyValidOfTheWholeControlAndOfNoInput) {
  Box b("Check1");
  // Index 0 means the control as a whole, which is not valid before its first run although both
  // inputs are. A DISPID that is no input, such as Caption, reads False.
  struct Case {
    LONG dispid;
    bool valid;
  } cases[] = {{0, false}, {0x68030011 /* Caption */, false}, {kValue, true}, {kControlIn, true}};
  for (const Case& c : cases) EXPECT_EQ(b.get("PropertyValid", c.dispid).boolVal != 0, c.valid) << c.dispid;
  b.put_indexed("PropertyValid", 0x68030011, true);  // only marks the control wired
  EXPECT_EQ(b.events(), "");
  // Index 6 tells that something is wired, index 5 that ControlIn itself is. Marking Caption sets
  // the first and leaves the second False.
  EXPECT_EQ(b.get("FlowmeshInfo", 6).boolVal, VARIANT_TRUE);
  EXPECT_EQ(b.get("FlowmeshInfo", 5).boolVal, VARIANT_FALSE);
  // Validating the whole control runs the block without any ControlIn put.
  b.put_indexed("PropertyValid", 0, true);
  EXPECT_EQ(b.events(), kRun);
  b.put_indexed("PropertyValid", 0, false);
  EXPECT_EQ(b.events(), "InvalidateGroup(&0)");
}

// A flag put as 1 (as a Wire puts it) is kept as 1.
TEST(Protocol, AValidFlagKeepsItsValue) {
  Box b("Check1");
  // VARIANT_TRUE is -1, so a control that normalised the flag would give back -1 instead of 1.
  b.put_indexed("PropertyValid", kValue, Variant::boolean_raw(1));
  const Variant v = b.get("PropertyValid", kValue);
  EXPECT_EQ(v.vt, VT_BOOL);
  EXPECT_EQ(v.boolVal, 1);
}

TEST(Protocol, FlowmeshInfo) {
  Box b("Check1");
  // Indexes 1 and 2 give width and height as I2, and 3 to 7 are flags. 0 and 9 lie outside the
  // range and give Empty without an error. Index 8, the designer tag, has its own tests.
  struct Case {
    int index;
    VARTYPE vt;
    int value;
  } cases[] = {{1, VT_I2, 1200}, {2, VT_I2, 480}, {3, VT_BOOL, 0}, {4, VT_BOOL, 0}, {5, VT_BOOL, 0},
               {6, VT_BOOL, 0},  {7, VT_BOOL, -1},  {9, VT_EMPTY, 0}, {0, VT_EMPTY, 0}};
  for (const Case& c : cases) {
    const Variant v = b.get("FlowmeshInfo", c.index);
    EXPECT_EQ(v.vt, c.vt) << c.index;
    // Reads the union member that matches the type; an Empty result counts as 0.
    EXPECT_EQ(v.vt == VT_BOOL ? v.boolVal : v.vt == VT_I2 ? v.iVal : 0, c.value) << c.index;
  }
  EXPECT_EQ(b.put_indexed("FlowmeshInfo", 3, true), S_OK);  // ignored
  EXPECT_EQ(b.get("FlowmeshInfo", 3).boolVal, VARIANT_FALSE);
  EXPECT_EQ(b.get("UIActive").boolVal, VARIANT_TRUE);
}

// The index is compared by value with 1 to 8: a text counts as its number, a fraction matches none.
TEST(Protocol, FlowmeshInfoComparesItsIndexByValue) {
  Box b("Check1");
  // Rounding the index first would turn 1.5 and 1.9999 into 2 and return an I2. Empty shows that
  // the comparison is exact, and the text "x" matches nothing rather than failing.
  struct Case {
    Variant index;
    VARTYPE vt;
  } cases[] = {{Variant("7"), VT_BOOL}, {Variant(7.0), VT_BOOL},   {Variant(static_cast<std::int16_t>(2)), VT_I2},
               {Variant(1.5), VT_EMPTY}, {Variant(1.9999), VT_EMPTY}, {Variant(8.5), VT_EMPTY}, {Variant("x"), VT_EMPTY}};
  for (const Case& c : cases) EXPECT_EQ(b.get("FlowmeshInfo", c.index).vt, c.vt) << c.index.to_text().value_or("?");
  // Rounded half to even, 8.5 would become 8 and overwrite the tag, which the next line finds
  // still empty.
  EXPECT_EQ(b.put_indexed("FlowmeshInfo", 8.5, "not the tag"), S_OK);  // ignored
  EXPECT_EQ(b.get("FlowmeshInfo", 8).to_text(), "");
}

// A handler that writes the group number it is handed changes nothing: the next event carries 0 again.
TEST(Protocol, AGroupNumberWrittenByAHandlerChangesNothing) {
  Box b("Check1");
  std::vector<LONG> groups;
  fm::EventConnection write = fm::connect_events(b.control->unknown(), [&](DISPID d, DISPPARAMS* p) {
    // The event's DISPID is the base of the control's own events plus the event's offset, so it
    // follows the spec if that base moves.
    if (d != CheckBox::kSpec.own_events + fmui::kValidateGroup) return;
    // The group number arrives by reference. It is recorded before the handler overwrites it, so a
    // 5 kept by the control would show up in the next entry.
    groups.push_back(*p->rgvarg[0].plVal);
    *p->rgvarg[0].plVal = 5;
  });
  b.put_indexed("PropertyValid", kControlIn, true);
  // ControlIn is wired, so each click fires ValidateGroup and Click but no run. With the wiring
  // put that makes the three recorded zeros.
  b.control->inner().click();
  b.control->inner().click();
  EXPECT_EQ(groups, (std::vector<LONG>{0, 0, 0}));
  EXPECT_EQ(b.get("PropertyValid", kValue).boolVal, VARIANT_TRUE);
  b.put("ControlIn", true);
  EXPECT_EQ(b.events(), "ValidateGroup(&0), ValidateGroup(&0), Click, ValidateGroup(&0), Click, " + std::string(kRun));
}

TEST(Protocol, TheDesignerTagIsStoredWithTheSettings) {
  Box b("Check1");
  const Variant fresh = b.get("FlowmeshInfo", 8);  // a new instance holds an empty text
  EXPECT_EQ(fresh.vt, VT_BSTR);
  EXPECT_EQ(fresh.to_text(), "");
  // A Double rather than a text, to show that the tag keeps its type through saving and loading
  // and is not turned into a string.
  b.put_indexed("FlowmeshInfo", 8, 2.5);
  auto bag = b.save();
  EXPECT_TRUE(bag->contains("FlowmeshInfo8"));
  Box loaded("Check1", bag.get());
  const Variant tag = loaded.get("FlowmeshInfo", 8);
  EXPECT_EQ(tag.vt, VT_R8);
  EXPECT_EQ(tag.dblVal, 2.5);

  // Two elements with lower bound 0, hence the upper bound of 1 below. Each element is detached
  // into the array, which then owns it; a plain copy of the temporary would leave a freed string
  // behind.
  fm::SafeArray names = fm::SafeArray::create(VT_VARIANT, {{2, 0}});
  *names.at<VARIANT>({0}) = Variant("Wire3").detach();
  *names.at<VARIANT>({1}) = Variant(4).detach();
  loaded.put_indexed("FlowmeshInfo", 8, Variant(std::move(names)));
  auto again = loaded.save();
  Box reloaded("Check1", again.get());
  const Variant array = reloaded.get("FlowmeshInfo", 8);
  // Stops the test here on a wrong type, because the calls below need a real array.
  ASSERT_EQ(array.vt, VT_ARRAY | VT_VARIANT);
  LONG ub = -1;
  SafeArrayGetUBound(array.parray, 1, &ub);
  EXPECT_EQ(ub, 1);
  LONG at = 0;
  Variant first;
  ASSERT_EQ(SafeArrayGetElement(array.parray, &at, &first), S_OK);
  EXPECT_EQ(first.to_text(), "Wire3");
}

// The install path is read whole, also past 1024 bytes.
TEST(Protocol, ALongInstallPathIsReadWhole) {
  // Without a PATH value in the registry the result is an empty text.
  EXPECT_EQ(fmui::GetInstallPath(), "");
  // 3 + 1500 = 1503 characters, more than a 1024 byte buffer holds.
  const std::string path = "c:\\" + std::string(1500, 'p');
  fm::reg::write_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brightwell\\Flowmesh", "PATH", path);
  EXPECT_EQ(fmui::GetInstallPath(), path);
}

TEST(Protocol, HelpOpensTheSuiteFileAtTheControlsTopic) {
  // Static so that the lambda can reach it without a capture. It outlives the test, so it is
  // cleared first.
  static std::string seen;
  seen.clear();
  fmui::set_help_provider([](HWND owner, const std::string& path, UINT command, DWORD_PTR data) {
    seen += path + " " + std::to_string(command) + " " + std::to_string(data) + (owner ? " owned" : "") + ";";
  });
  Box b("Check1");
  EXPECT_EQ(b.driver.call("ShowHelp"), S_OK);  // no install path: the root of the current drive
  fm::reg::write_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brightwell\\Flowmesh", "PATH", "c:\\FM\\Flowmesh");
  Variant r;
  EXPECT_EQ(b.driver.call("QuickHelp", {}, &r), S_OK);
  EXPECT_EQ(r.vt, VT_EMPTY);
  // The provider is global and would otherwise stay in place for later tests.
  fmui::set_help_provider(nullptr);
  // The two paths differ only in the folder; command and topic are the same for ShowHelp and
  // QuickHelp. Neither entry ends in "owned", so no owner window is passed.
  EXPECT_EQ(seen, "\\Flowmesh.chm 15 701;c:\\FM\\Flowmesh\\Flowmesh.chm 15 701;");
}

TEST(Protocol, ShowPropertyPagesSaysThereIsNoPage) {
  Box b("Check1");
  // The answer has to be queued before the call that opens the message box.
  fm::dialog_answer_next(IDOK, "This control has no custom property page.");
  Variant r;
  EXPECT_EQ(b.driver.call("ShowPropertyPages", {}, &r), S_OK);
  EXPECT_EQ(r.vt, VT_BOOL);
  EXPECT_EQ(r.boolVal, VARIANT_TRUE);
  // An assert, since the lines below index the first record.
  ASSERT_EQ(fm::dialog_records().size(), 1u);
  EXPECT_EQ(fm::dialog_records()[0].caption, "CheckBox");
  EXPECT_EQ(fm::dialog_records()[0].style, MB_OK);
}

}  // namespace
