// The list tables, the pages of the output, digital, port-direction and SetTrigger blocks (data exchange both
// ways, refusals, the channel order and the threshold formats), and their page classes.
#include <gtest/gtest.h>

#include "daq/blocks/AnalogOutCtrl.h"
#include "daq/blocks/AnalogOutScanCtrl.h"
#include "daq/blocks/DConfigPortCtrl.h"
#include "daq/blocks/DaqLists.h"
#include "daq/blocks/DaqPages.h"
#include "daq/blocks/DigitalCtrls.h"
#include "daq/blocks/FmDaqClasses.h"
#include "daq/blocks/SetTriggerCtrl.h"
#include "daq/blocks/tests/PageScene.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/Convert.h"
#include "platform/registry/Registry.h"
#include "platform/win/MessageBox.h"
#include "testing/Deliverables.h"

namespace {

using namespace fmdaq;
using namespace fmdaq::testing;

// ---- List tables ------------------------------------------------------------------------------------------------

TEST(DaqLists, ContentsAndRules) {
  struct Case {
    const char* list;
    const DaqList& table;
    int size;
    int index;                // an index inside the list
    const char* item;         // its "%d - %s" item
    LONG outside_index_value; // what index `size` gives
    LONG stray;               // a value the list does not hold: index -1, name "Empty"
  };
  // The rows sit at the ends of the lists and where values stop being consecutive: in the load
  // registers, index 19 holds 20 and index 20 holds 101. Item texts are compared exactly, unusual
  // spellings included.
  const Case cases[] = {
      {"ranges", range_list(), 34, 0, "15 - Bipolar 20 Volts", 1, 17},
      {"ranges", range_list(), 34, 16, "11 - Bipolar 1.67 Volts", 1, 113},
      {"ranges", range_list(), 34, 33, "203 - 0.5 to 2.5mA", 1, 204},
      {"data formats", data_format_list(), 2, 1, "1 - Eng Units", 0, 2},
      {"io modes", io_mode_list(), 5, 4, "65536 - Burst I/O", 0, 1},
      {"trigger types", trigger_type_list(), 14, 12, "12 - Trigger on positive edge", 0, 14},
      {"ports", port_list(), 33, 0, "1 - Aux Port", 1, 42},
      {"ports", port_list(), 33, 1, "10 - FirstPortA", 1, 9},
      {"ports", port_list(), 33, 4, "13 - FirstPortCH", 1, 2},
      {"ports", port_list(), 33, 32, "41 - EighthPortCH", 1, 0},
      {"directions", port_direction_list(), 2, 1, "2 - Digital Input", 1, 0},
      {"8254 modes", ctr8254_mode_list(), 6, 5, "5 - Hardware Strobe", 0, 6},
      {"gate control", gate_control_list(), 8, 2, "2 - Active High Level GATE N+1", 0, 8},
      {"count source", count_source_list(), 16, 15, "15 - F5", 0, 16},
      {"count source", count_source_list(), 16, 6, "6 - GATE 1", 0, -1},
      {"output control", output_control_list(), 5, 4, "4 - Active Low Terminal Count Pulse", 0, 5},
      {"fout divider", fout_divider_list(), 16, 0, "0 - FOUT/16", 0, 16},
      {"fout divider", fout_divider_list(), 16, 15, "15 - FOUT/15", 0, 16},
      {"fout source", fout_source_list(), 16, 1, "1 - SCR 1", 0, 16},
      {"fout source", fout_source_list(), 16, 2, "2 - SRC 2", 0, 16},
      {"time of day", time_of_day_list(), 4, 3, "3 - TOD Enabled /10 Input", 0, 4},
      {"load registers", load_register_list(), 48, 19, "20 - LOADREG20", 0, 21},
      {"load registers", load_register_list(), 48, 20, "101 - HOLDREG1", 0, 121},
      {"load registers", load_register_list(), 48, 39, "120 - HOLDREG20", 0, 200},
      {"load registers", load_register_list(), 48, 40, "201 - Alarm1 Chip 1", 0, 203},
      {"load registers", load_register_list(), 48, 47, "502 - Alarm2 Chip 4", 0, 503},
      {"signal sources", signal_source_list(), 60, 0, "0 - Ctr Input1", 0, 15},
      {"signal sources", signal_source_list(), 60, 14, "14 - Freq 5", 0, 100},
      {"signal sources", signal_source_list(), 60, 15, "101 - Ctr Input6", 0, 116},
      {"signal sources", signal_source_list(), 60, 20, "106 - Gate 6", 0, 200},
      {"signal sources", signal_source_list(), 60, 44, "215 - Freq 15", 0, 316},
      {"signal sources", signal_source_list(), 60, 59, "315 - Freq 20", 0, 300},
      {"temperature scales", temp_scale_list(), 3, 2, "2 - Kelvin", 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " " + std::to_string(c.index));
    EXPECT_EQ(c.table.size(), c.size);
    // Must stop here on a mismatch, since the next line indexes the items.
    ASSERT_EQ(static_cast<int>(c.table.items().size()), c.size);
    EXPECT_EQ(c.table.items()[c.index], c.item);
    // The value is taken from the index and then looked up again, so the two directions of the
    // table have to agree.
    const LONG value = c.table.value_at(c.index);
    EXPECT_EQ(c.table.index_of(value), c.index);
    // An index past the end and -1 both give the list's fallback, which is 1 for the ranges and 0
    // for the data formats. -1 is also what a page reports when nothing is selected.
    EXPECT_EQ(c.table.value_at(c.size), c.outside_index_value);
    EXPECT_EQ(c.table.value_at(-1), c.outside_index_value);
    EXPECT_EQ(c.table.index_of(c.stray), -1);
    EXPECT_EQ(c.table.name_of(c.stray), "Empty");
  }
}

// ---- Pages ------------------------------------------------------------------------------------------------------

// Opening shows the block's values; a changed value applied reaches the block through its own put.
TEST(DaqPages, LoadAndApply) {
  {
    PageScene<AnalogOutCtrl, CAnalogOutPropPage> s;
    s.scene.put("Range", fm::Variant(11));
    s.scene.put("Channel", fm::Variant(3));
    // The page reads the block's values when it opens, so puts made on the block have to come
    // before this.
    s.reopen();
    EXPECT_EQ(s.page->selection(IDC_RANGE), 16);  // "11 - Bipolar 1.67 Volts"
    EXPECT_EQ(s.page->text(IDC_CHANNEL), "3");
    EXPECT_EQ(s.page->text(IDC_BOARD), "0");
    // Index 17 holds the value 100, which the block reads back below: the page works with indices,
    // the block with values.
    s.page->select(IDC_RANGE, 17);  // Unipolar 10 Volts
    s.page->select(IDC_DATAFORMAT, 0);
    s.page->type(IDC_CHANNEL, "1");
    ASSERT_EQ(s.page->Apply(), S_OK);
    EXPECT_EQ(s.get("Range"), 100);
    EXPECT_EQ(s.get("DataFormat"), 0);
    EXPECT_EQ(s.get("Channel"), 1);
    // a range the list lacks selects nothing, and an unchanged list is not written back
    s.scene.put("Range", fm::Variant(17));
    s.reopen();
    EXPECT_EQ(s.page->selection(IDC_RANGE), -1);
    // Only Channel is edited, so Apply has to leave Range alone; writing the empty selection back
    // would change 17 to 1, the list's fallback.
    s.page->type(IDC_CHANNEL, "2");
    ASSERT_EQ(s.page->Apply(), S_OK);
    EXPECT_EQ(s.get("Range"), 17);
  }
}


TEST(DaqPages, ListsBoundByValue) {
  using Case = ListCase;
  // Each row gives the block's starting value, the index then picked on the page, and a summary of
  // both directions. For DigitalIn, port 12 shows as index 3, after 1, 10 and 11, and picking
  // index 32 applies 41. The function pointer lets one table hold different block and page types.
  const Case cases[] = {
      {"DigitalIn", &list_exchange<DigitalInCtrl, CDigitalInPropPage>, "Port", IDC_PORT, 12, 32,
       "33 items, shows 3, applies 41"},
      {"DigitalOut", &list_exchange<DigitalOutCtrl, CDigitalOutPropPage>, "Port", IDC_PORT, 41, 0,
       "33 items, shows 32, applies 1"},
      {"DigitalBitIn", &list_exchange<DigitalBitInCtrl, CDigitalBitInPropPage>, "Port", IDC_PORT, 10, 0,
       "2 items, shows 1, applies 1"},
      {"DigitalBitOut", &list_exchange<DigitalBitOutCtrl, CDigitalBitOutPropPage>, "Port", IDC_PORT, 1, 1,
       "2 items, shows 0, applies 10"},
      {"DConfigPort port", &list_exchange<DConfigPortCtrl, CDConfigPortPropPage>, "Port",
       CDConfigPortPropPage::IDC_PORTNUMBER, 13, 1, "33 items, shows 4, applies 10"},
      {"DConfigPort direction", &list_exchange<DConfigPortCtrl, CDConfigPortPropPage>, "Direction",
       CDConfigPortPropPage::IDC_DIRECTION, 2, 0, "2 items, shows 1, applies 1"},
      {"AnalogOutScan range", &list_exchange<AnalogOutScanCtrl, CAnalogOutScanPropPage>, "Range", IDC_RANGE, 0, 0,
       "34 items, shows 2, applies 15"},
      {"SetTrigger type", &list_exchange<SetTriggerCtrl, CSetTriggerPropPage>, "TriggerType",
       CSetTriggerPropPage::IDC_TRIGGERTYPE, 3, 7, "14 items, shows 3, applies 7"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(c.property, c.id, c.loaded, c.pick), c.expected) << c.what;
  // The bit blocks offer two ports out of the 33, and the exact items are checked because a count
  // of 2 would not show which.
  PageScene<DigitalBitOutCtrl, CDigitalBitOutPropPage> bits;
  EXPECT_EQ(items_of(*bits.page, IDC_PORT), (std::vector<std::string>{"1 - Aux Port", "10 - FirstPortA"}));
}

TEST(DaqPages, EditsAndCheckBoxes) {
  PageScene<DigitalBitInCtrl, CDigitalBitInPropPage> bit;
  bit.page->type(IDC_BITNUMBER, "5");
  ASSERT_EQ(bit.page->Apply(), S_OK);
  EXPECT_EQ(bit.get("BitNumber"), 5);

  using P2 = CAnalogOutScanPropPage2;
  PageScene<AnalogOutScanCtrl, P2> scan;
  scan.scene.put("ContinuousMode", fm::Variant(true));
  scan.scene.put("YieldInterval", fm::Variant(7));
  scan.reopen();
  BSTR title = nullptr;
  // GetTitle hands over a string the caller owns, hence the SysFreeString below.
  scan.page->GetTitle(&title);
  EXPECT_EQ(fm::bstr_to_utf8(title), "Scan Options");
  SysFreeString(title);
  EXPECT_TRUE(scan.page->checked(P2::IDC_CONTINUOUS));
  EXPECT_EQ(scan.page->text(P2::IDC_YIELD), "7");
  // One box goes on and the other off, so both directions of the exchange are covered. The
  // description shows the type as well: true has to arrive as BOOL -1, not as an integer.
  scan.page->check(P2::IDC_EXTCLOCK, true);
  scan.page->check(P2::IDC_CONTINUOUS, false);
  scan.page->type(P2::IDC_YIELD, "3");
  ASSERT_EQ(scan.page->Apply(), S_OK);
  EXPECT_EQ(fm::describe(scan.scene.get("ExternalClock")), "BOOL -1");
  EXPECT_EQ(fm::describe(scan.scene.get("ContinuousMode")), "BOOL 0");
  EXPECT_EQ(scan.get("YieldInterval"), 3);
}

// The channel pair is written in the order that never crosses it; a crossed pair the user typed is refused by
// the block with its text and the page stays dirty.
TEST(DaqPages, AnalogOutScanChannelOrder) {
  struct Case {
    LONG low, high;        // on the block
    // An empty string leaves that edit as it was loaded, so the typed half is judged against the
    // block's old half: 6 over a high of 5 is refused.
    const char* to_low;
    const char* to_high;
    const char* expected;  // the block's pair after Apply, or the refusal shown
  };
  // The first two rows need opposite orders. From 0-1 to 4-5, writing low first would pass through
  // 4-1, so high goes first; from 4-5 to 0-1, high first would also give 4-1, so low goes first.
  const Case cases[] = {
      {0, 1, "4", "5", "4-5"},
      {4, 5, "0", "1", "0-1"},
      {2, 3, "3", "3", "3-3"},
      {0, 1, "5", "3", "LowChannel must be less than or equal to HighChannel."},
      {4, 5, "6", "", "LowChannel must be less than or equal to HighChannel."},
      {4, 5, "", "3", "LowChannel must be less than or equal to HighChannel."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.to_low) + "-" + c.to_high);
    PageScene<AnalogOutScanCtrl, CAnalogOutScanPropPage> s;
    s.scene.put("Board", fm::Variant(1));  // eight D/A channels
    // High goes first here so that the low put after it does not exceed the old high, which the
    // block would refuse.
    ASSERT_EQ(s.scene.put("HighChannel", fm::Variant(c.high)), S_OK);
    ASSERT_EQ(s.scene.put("LowChannel", fm::Variant(c.low)), S_OK);
    s.reopen();
    if (*c.to_low) s.page->type(IDC_LOWCHANNEL, c.to_low);
    if (*c.to_high) s.page->type(IDC_HIGHCHANNEL, c.to_high);
    std::string refusal;
    // Catches the refusal's text and answers OK, so the message does not wait for a user.
    fm::dialog_set_handler([&refusal](const fm::DialogRequest& r, fm::DialogAnswer& a) {
      refusal = r.text;
      a.button = IDOK;
      return true;
    });
    const HRESULT hr = s.page->Apply();
    // The handler refers to the local string, so it must be removed before that goes out of scope.
    fm::dialog_set_handler(nullptr);
    // The outcome chooses the check, and both compare with the same field: a pair that is wrongly
    // refused fails because the message does not equal "4-5".
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(std::to_string(s.get("LowChannel")) + "-" + std::to_string(s.get("HighChannel")), c.expected);
      EXPECT_EQ(s.page->IsPageDirty(), S_FALSE);
    } else {
      EXPECT_EQ(refusal, c.expected);
      EXPECT_EQ(s.page->IsPageDirty(), S_OK);
      EXPECT_EQ(s.get("LowChannel"), c.low);  // neither half written
      EXPECT_EQ(s.get("HighChannel"), c.high);
    }
  }
}

// Text that is no integer is refused before anything is written.
TEST(DaqPages, RefusedTextWritesNothing) {
  PageScene<AnalogOutCtrl, CAnalogOutPropPage> s;
  // A valid change made beside the bad one. DataFormat still reads 1 after Apply, so the bad text
  // must be found before this change is put.
  s.page->select(IDC_DATAFORMAT, 0);
  s.page->type(IDC_BOARD, "one");
  // Queued before Apply, which raises the message. The zero pending answers checked below prove
  // that the message came up.
  fm::dialog_answer_next(IDOK, "Please enter an integer.");
  EXPECT_NE(s.page->Apply(), S_OK);
  EXPECT_EQ(fm::dialog_pending_answers(), 0u);
  EXPECT_EQ(s.get("DataFormat"), 1);
  EXPECT_EQ(s.page->IsPageDirty(), S_OK);
}

// ---- SetTrigger -------------------------------------------------------------------------------------------------

TEST(DaqPages, SetTriggerThresholds) {
  using P = CSetTriggerPropPage;
  PageScene<SetTriggerCtrl, P> s;
  // defaults: Eng Units, 0.5 V and 1 V
  EXPECT_EQ(s.page->selection(IDC_DATAFORMAT), 1);
  EXPECT_EQ(s.page->text(P::IDC_LOWTHRESHOLD), "0.5");
  EXPECT_EQ(s.page->text(P::IDC_HIGHTHRESHOLD), "1");
  WORD low_counts = 0, high_counts = 0;
  // The expected counts come from the library's own conversion, for board 0 and range 1.
  ASSERT_EQ(fmFromEngUnits(0, 1, 0.5f, &low_counts), 0);
  ASSERT_EQ(fmFromEngUnits(0, 1, 1.0f, &high_counts), 0);
  // Were the two equal, thresholds exchanged by mistake would go unnoticed.
  ASSERT_NE(low_counts, high_counts);

  // Counts shows the counts of the volts shown before; back to Eng Units shows them as "%f"
  s.page->select(IDC_DATAFORMAT, 0);
  EXPECT_EQ(s.page->text(P::IDC_LOWTHRESHOLD), std::to_string(low_counts));
  EXPECT_EQ(s.page->text(P::IDC_HIGHTHRESHOLD), std::to_string(high_counts));
  // The page rewrote this edit itself, and it still counts as changed, so Apply will write it.
  EXPECT_TRUE(s.page->changed(P::IDC_LOWTHRESHOLD));
  s.page->select(IDC_DATAFORMAT, 1);
  // Just the first four characters are compared: the volts came back through whole counts, so
  // later digits need not be exact.
  EXPECT_EQ(s.page->text(P::IDC_HIGHTHRESHOLD).substr(0, 4), "1.00");

  // a typed value survives a format switch
  s.page->type(P::IDC_HIGHTHRESHOLD, "2.5");
  s.page->select(IDC_DATAFORMAT, 0);
  WORD typed = 0;
  // The switch converts what is in the edit, 2.5 V, and not the block's stored threshold of 1 V.
  fmFromEngUnits(0, 1, 2.5f, &typed);
  EXPECT_EQ(s.page->text(P::IDC_HIGHTHRESHOLD), std::to_string(typed));

  // applied as counts: the block takes DataFormat first, then the integers
  ASSERT_EQ(s.page->Apply(), S_OK);
  EXPECT_EQ(s.get("DataFormat"), 0);
  // The "I4" prefix shows that counts reach the block as integers, not as floats.
  EXPECT_EQ(fm::describe(s.scene.get("LowThreshold")), "I4 " + std::to_string(low_counts));
  EXPECT_EQ(fm::describe(s.scene.get("HighThreshold")), "I4 " + std::to_string(typed));

  // reopened in counts, the edits hold the block's integers
  s.reopen();
  EXPECT_EQ(s.page->text(P::IDC_HIGHTHRESHOLD), std::to_string(typed));
  // In counts the edit takes integers only. The refusal leaves LowThreshold at the count applied
  // before.
  s.page->type(P::IDC_LOWTHRESHOLD, "low");
  fm::dialog_answer_next(IDOK, "Please enter an integer.");
  EXPECT_NE(s.page->Apply(), S_OK);
  EXPECT_EQ(fm::dialog_pending_answers(), 0u);
  EXPECT_EQ(fm::describe(s.scene.get("LowThreshold")), "I4 " + std::to_string(low_counts));
}

TEST(DaqPages, SetTriggerFixedLevelTypesDisableTheThresholds) {
  using P = CSetTriggerPropPage;
  PageScene<SetTriggerCtrl, P> s;
  struct Case {
    int type;
    bool enabled;
  };
  // Index and type value agree for the types used here. The last case goes back to type 1 after
  // three disabled ones, to show that the edits are enabled again.
  for (const Case c : {Case{0, true}, Case{7, true}, Case{8, false}, Case{12, false}, Case{13, false}, Case{1, true}}) {
    s.page->select(P::IDC_TRIGGERTYPE, c.type);
    EXPECT_EQ(s.page->enabled(P::IDC_LOWTHRESHOLD), c.enabled) << c.type;
    EXPECT_EQ(s.page->enabled(P::IDC_HIGHTHRESHOLD), c.enabled) << c.type;
  }
  // a block of a fixed-level type opens with them disabled
  s.scene.put("TriggerType", fm::Variant(10));
  s.reopen();
  EXPECT_FALSE(s.page->enabled(P::IDC_LOWTHRESHOLD));
}

// ---- Page classes -------------------------------------------------------------------------------------------------

std::optional<CLSID> by_prog_id(const char16_t* prog_id) {
  // An unregistered ProgID becomes an empty optional, so the table can state "not registered" as
  // an expected result just like a CLSID.
  CLSID clsid{};
  if (FAILED(CLSIDFromProgID(prog_id, &clsid))) return std::nullopt;
  return clsid;
}

TEST(DaqPages, RegisteredPageClasses) {
  // Registration comes first: both the ProgID lookups and CoCreateInstance depend on it.
  ASSERT_EQ(fm::testing::register_deliverables({"FmDaq"}), S_OK);
  struct Case {
    const char16_t* prog_id;
    std::optional<CLSID> clsid;
  };
  const Case cases[] = {
      {u"FMDAQ.AnalogOutPropPage.1", CLSID_CAnalogOutPropPage},
      {u"FMDAQ.AnalogOutScanPropPage.1", CLSID_CAnalogOutScanPropPage},
      {u"fmdaq.CAnalogOutScanPropPage2", CLSID_CAnalogOutScanPropPage2},
      {u"FMDAQ.DigitalBitInPropPage.1", CLSID_CDigitalBitInPropPage},
      {u"FMDAQ.DigitalBitOutPropPage.1", CLSID_CDigitalBitOutPropPage},
      {u"FMDAQ.DigitalInPropPage.1", CLSID_CDigitalInPropPage},
      {u"FMDAQ.DigitalOutPropPage.1", CLSID_CDigitalOutPropPage},
      {u"FMDAQ.SetTriggerPropPage.1", CLSID_CSetTriggerPropPage},
      {u"FMDAQ.CDCOnfigPortPropPage.1", std::nullopt},  // a class object only
  };
  for (const Case& c : cases) EXPECT_EQ(by_prog_id(c.prog_id), c.clsid) << fm::utf16_to_utf8(c.prog_id);
  // every page, the unregistered one too, is created by its CLSID
  for (const CLSID& clsid : {CLSID_CDConfigPortPropPage, CLSID_CSetTriggerPropPage, CLSID_CAnalogOutScanPropPage2}) {
    fm::ComPtr<IPropertyPage> page;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                               reinterpret_cast<void**>(page.put())),
              S_OK)
        << fm::guid_string(clsid);
  }
  const fmclasses::PageEntry* named = fmdaq_classes().find_page(CLSID_CAnalogOutScanPropPage2);
  // Stops the test here, because the next line goes through the pointer.
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->user_type_name, "AnalogOutScan Property Page 2");
}

// ShowPropertyPages opens the frame over the block's pages, in the block's order.
TEST(DaqPages, ShowPropertyPagesOpensTheBlocksPages) {
  ASSERT_EQ(fm::testing::register_deliverables({"FmDaq"}), S_OK);
  struct Case {
    const char* block;
    const char* expected;  // caption | page titles
  };
  // The caption is not always built from the block's name: CBIDCounter shows "FmDaq42 Control".
  // Titles are compared in order, so swapping two pages fails.
  const Case cases[] = {
      {"AnalogOutScan", "AnalogOutScan Control|General,Scan Options"},
      {"AnalogOut", "AnalogOut Control|General"},
      {"DigitalBitIn", "DigitalBitIn Control|General"},
      {"SetTrigger", "SetTrigger Control|General"},
      {"AnalogInScan", "AnalogInScan Control|General,Scan Options,Other"},
      {"AnalogInPreTrig", "AnalogInPreTrig Control|General,Scan Options"},
      {"AnalogIn", "AnalogIn Control|General"},
      {"AnalogInTrig", "AnalogInTrig Control|General"},
      {"TemperatureInScan", "TemperatureInScan Control|General"},
      {"Ctr9513Config", "Ctr9513Config Control|General,Other"},
      {"CBIDCounter", "FmDaq42 Control|General"},
      {"DVErrorMap", "DV Error Map Control|General"},
  };
  for (const Case& c : cases) {
    // The block is found by name in the class table and created through COM, so the table, the
    // registration and the class are tested together.
    const fmclasses::ControlEntry* entry = fmdaq_classes().find(c.block);
    ASSERT_NE(entry, nullptr) << c.block;
    fm::ComPtr<IUnknown> block;
    ASSERT_EQ(CoCreateInstance(entry->clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(block.put())),
              S_OK);
    fm::testing::TestContainer box(false);
    ASSERT_NE(box.add(block.get(), "Block1"), nullptr);
    std::string shown;
    fm::dialog_set_handler([&shown](const fm::DialogRequest& r, fm::DialogAnswer& a) {
      // Other dialogs are left unhandled, so just the property frame is recorded.
      if (r.kind != "PropertyFrame") return false;
      // The frame is open while the handler runs, so its pages can be asked for their titles from
      // in here.
      fm::ole::PropertyFrame* frame = fm::ole::PropertyFrame::current();
      shown = r.caption + "|";
      for (std::size_t i = 0; i < frame->page_count(); ++i) {
        BSTR title = nullptr;
        frame->page(i)->GetTitle(&title);
        // Titles are joined by commas, none before the first; each string returned is freed in the
        // same pass.
        shown += (i ? "," : "") + fm::bstr_to_utf8(title);
        SysFreeString(title);
      }
      // Cancel closes the frame, and ShowPropertyPages still returns true, so its result does not
      // tell how the user left the frame.
      a.button = IDCANCEL;
      return true;
    });
    fm::Variant result;
    // Called on the container's extender, not on the block directly.
    EXPECT_EQ(fm::DispatchDriver(box.extender("Block1")).call("ShowPropertyPages", {}, &result), S_OK);
    fm::dialog_set_handler(nullptr);
    EXPECT_EQ(result.boolVal, VARIANT_TRUE) << c.block;
    EXPECT_EQ(shown, c.expected);
    box.remove("Block1");
  }
}

}  // namespace
