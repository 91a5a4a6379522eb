// The pages of the input, temperature, counter and error-map blocks: the channel order for each selected block,
// the lists that convert, refusals, several blocks at once, registration and the About texts.
#include <gtest/gtest.h>

#include "daq/blocks/AnalogInCtrl.h"
#include "daq/blocks/AnalogInPreTrigCtrl.h"
#include "daq/blocks/AnalogInScanCtrl.h"
#include "daq/blocks/AnalogInTrigCtrl.h"
#include "daq/blocks/AnalogOutScanCtrl.h"
#include "daq/blocks/BIDCounterCtrl.h"
#include "daq/blocks/CounterCtrls.h"
#include "daq/blocks/CounterPages.h"
#include "daq/blocks/DVErrorMapCtrl.h"
#include "daq/blocks/FmDaqClasses.h"
#include "daq/blocks/InputPages.h"
#include "daq/blocks/TemperatureCtrls.h"
#include "daq/blocks/tests/PageScene.h"
#include "platform/com/ClassRegistry.h"
#include "platform/devlib/Devlib.h"
#include "platform/win/MessageBox.h"
#include "testing/Deliverables.h"

namespace {

using namespace fmdaq;
using namespace fmdaq::testing;

// The refusal a page shows, answered.
struct Refusals {
  // Collects the text of each message box, joined by "|", and answers it with OK. Other kinds of
  // dialog are declined by returning false. The handler captures this, so the object must outlive
  // its use, which the destructor ensures by removing it.
  Refusals() {
    fm::dialog_set_handler([this](const fm::DialogRequest& r, fm::DialogAnswer& a) {
      if (r.kind != "MessageBox") return false;
      shown += (shown.empty() ? "" : "|") + r.text;
      a.button = IDOK;
      return true;
    });
  }
  // Clears the handler and does not put an earlier one back, so two of these must not overlap.
  ~Refusals() { fm::dialog_set_handler(nullptr); }
  std::string shown;
};

// Two blocks under one page, each with its own channel pair; the page's new pair applied to both.
template <class Block, class Page>
std::string two_blocks(LONG board, std::pair<LONG, LONG> first, std::pair<LONG, LONG> second, const char* low,
                       const char* high) {
  // Returns both blocks' pairs after Apply, such as "2-3, 2-3", followed by the refusal's text if
  // Apply failed. Block and Page are template parameters so that one body serves each kind of
  // scan.
  Scene<Block> a(false), b(false);
  for (auto [s, pair] : {std::pair{&a, first}, std::pair{&b, second}}) {
    EXPECT_EQ(s->put("Board", fm::Variant(board)), S_OK);
    // HighChannel goes first because a block refuses a LowChannel above its HighChannel. For the
    // pair 4-5, putting 4 first could meet a HighChannel that is still lower.
    EXPECT_EQ(s->put("HighChannel", fm::Variant(pair.second)), S_OK);
    EXPECT_EQ(s->put("LowChannel", fm::Variant(pair.first)), S_OK);
  }
  auto page = fm::make_object<Page>();
  IUnknown* objects[] = {a.block->unknown(), b.block->unknown()};
  EXPECT_EQ(page->SetObjects(2, objects), S_OK);
  // An empty text leaves the field untouched, so it doesn't count as changed and each block keeps
  // its own value for it.
  if (*low) page->type(IDC_LOWCHANNEL, low);
  if (*high) page->type(IDC_HIGHCHANNEL, high);
  Refusals refusals;
  const HRESULT hr = page->Apply();
  std::string out;
  // Read back from the blocks and not from the page, so the text shows what was really written. A
  // value that doesn't convert to a number appears as -1.
  for (auto* s : {&a, &b})
    out += (out.empty() ? "" : ", ") + std::to_string(s->get("LowChannel").to_i4().value_or(-1)) + "-" +
           std::to_string(s->get("HighChannel").to_i4().value_or(-1));
  return out + (SUCCEEDED(hr) ? "" : " refused: " + refusals.shown);
}

// The pair moves without ever crossing on either block: each block's own HighChannel decides the order.
TEST(InputPages, ChannelOrderForEachSelectedBlock) {
  struct Case {
    const char* what;
    // A plain function pointer, so that instances of two_blocks for different blocks and pages fit
    // in one table.
    std::string (*run)(LONG, std::pair<LONG, LONG>, std::pair<LONG, LONG>, const char*, const char*);
    LONG board;
    std::pair<LONG, LONG> first, second;
    const char *low, *high;
    const char* expected;
  };
  // The "apart" rows need both orders in one Apply. Going to 2-3, block 0-1 must take HighChannel
  // first, since 2 is above its old 1, while block 4-5 must take LowChannel first, since 3 is
  // below its old 4. A single fixed order would be refused by one of them.
  const Case cases[] = {
      {"AnalogOutScan", &two_blocks<AnalogOutScanCtrl, CAnalogOutScanPropPage>, 1, {0, 1}, {4, 5}, "2", "3",
       "2-3, 2-3"},
      {"AnalogInScan up", &two_blocks<AnalogInScanCtrl, CAnalogInScanPropPage>, 0, {0, 1}, {0, 1}, "4", "5",
       "4-5, 4-5"},
      {"AnalogInScan down", &two_blocks<AnalogInScanCtrl, CAnalogInScanPropPage>, 0, {4, 5}, {0, 1}, "0", "1",
       "0-1, 0-1"},
      {"AnalogInScan apart", &two_blocks<AnalogInScanCtrl, CAnalogInScanPropPage>, 0, {0, 1}, {4, 5}, "2", "3",
       "2-3, 2-3"},
      {"AnalogInPreTrig", &two_blocks<AnalogInPreTrigCtrl, CAnalogInPreTrigPropPage>, 0, {0, 1}, {4, 5}, "2", "3",
       "2-3, 2-3"},
      {"TemperatureInScan", &two_blocks<TemperatureInScanCtrl, CTemperatureInScanPropPage>, 0, {0, 1}, {4, 5}, "2",
       "3", "2-3, 2-3"},
      // Only From typed: above the second block's To, so neither block is written.
      {"crossed on one block", &two_blocks<AnalogInScanCtrl, CAnalogInScanPropPage>, 0, {0, 6}, {0, 1}, "3", "",
       "0-6, 0-1 refused: LowChannel must be less than or equal to HighChannel."},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(c.board, c.first, c.second, c.low, c.high), c.expected) << c.what;
}

// A block's own refusal during Apply shows its text and keeps the page open.
TEST(InputPages, ABlocksRefusalKeepsThePageOpen) {
  PageScene<AnalogInPreTrigCtrl, CAnalogInPreTrigPropPage> s;
  s.page->type(IDC_PRETRIGCOUNT, "40000");
  Refusals refusals;
  EXPECT_NE(s.page->Apply(), S_OK);
  EXPECT_EQ(refusals.shown, "Pretrig count must be less than 32000.");
  // S_OK means the page is still dirty; S_FALSE would mean clean. The typed value is therefore
  // still waiting to be applied.
  EXPECT_EQ(s.page->IsPageDirty(), S_OK);
}

// A changed value goes to every selected block; what was not changed stays each block's own.
TEST(InputPages, TwoAnalogInBlocksTakeTheChangedRange) {
  Scene<AnalogInCtrl> a(false), b(false);
  // Only the second block moves to board 1, so the two differ in a property the test never edits
  // on the page.
  ASSERT_EQ(b.put("Board", fm::Variant(1)), S_OK);
  auto page = fm::make_object<CAnalogInPropPage>();
  IUnknown* objects[] = {a.block->unknown(), b.block->unknown()};
  ASSERT_EQ(page->SetObjects(2, objects), S_OK);
  // With several blocks selected, the page shows the first one's value, here board 0.
  EXPECT_EQ(page->text(IDC_BOARD), "0");
  // The argument is a position in the list, not a range code: entry 17 stands for range 100, which
  // both blocks must hold after Apply.
  page->select(IDC_RANGE, 17);  // Unipolar 10 Volts
  ASSERT_EQ(page->Apply(), S_OK);
  for (auto* s : {&a, &b}) EXPECT_EQ(s->get("Range").to_i4().value_or(-1), 100);
  // The page showed board 0, but that field was not changed, so Apply must not copy it over the
  // second block's 1.
  EXPECT_EQ(b.get("Board").to_i4().value_or(-1), 1);
}

TEST(InputPages, ScanOptionsAndOther) {
  PageScene<AnalogInScanCtrl, CAnalogInScanPropPage2> options;
  EXPECT_EQ(items_of(*options.page, IDC_IOMODE).size(), 5u);
  EXPECT_TRUE(options.page->checked(IDC_BACKGROUND));  // the block's default
  // Picks by position again. Entry 4 is stored as 65536, so the page has to translate the position
  // and not store it.
  options.page->select(IDC_IOMODE, 4);
  options.page->check(IDC_EXTTRIGGER, true);
  options.page->check(IDC_BACKGROUND, false);
  ASSERT_EQ(options.page->Apply(), S_OK);
  EXPECT_EQ(options.get("IOMode"), 65536);  // "65536 - Burst I/O"
  // VARIANT_TRUE is -1, so a set check box reads back as "BOOL -1" and a cleared one as "BOOL 0".
  EXPECT_EQ(fm::describe(options.scene.get("ExternalTrigger")), "BOOL -1");
  EXPECT_EQ(fm::describe(options.scene.get("BackgroundMode")), "BOOL 0");

  PageScene<AnalogInScanCtrl, CAnalogInScanPropPage3> other;
  other.page->check(IDC_NOCALIBRATE, true);
  other.page->type(IDC_YIELD, "9");
  ASSERT_EQ(other.page->Apply(), S_OK);
  EXPECT_EQ(fm::describe(other.scene.get("NoCalibrateData")), "BOOL -1");
  EXPECT_EQ(other.get("YieldInterval"), 9);
  EXPECT_NE(other.page->text(IDC_INPUTNOTE).find("number of input operations"), std::string::npos);

  PageScene<TemperatureInCtrl, CTemperatureInPropPage> temperature;
  temperature.page->select(IDC_SCALE, 2);
  temperature.page->check(IDC_FILTER, true);
  ASSERT_EQ(temperature.page->Apply(), S_OK);
  EXPECT_EQ(temperature.get("Scale"), 2);
  EXPECT_EQ(fm::describe(temperature.scene.get("Filter")), "BOOL -1");
}

// Asks the library for the expected counts, so they follow the resolution of the board and need
// not be written into the test. The result stays 0 if the conversion writes nothing.
LONG counts_of(LONG board, LONG range, float volts) {
  WORD counts = 0;
  fmFromEngUnits(board, range, volts, &counts);
  return counts;
}

// The level is held in counts and in volts; each rewrite of the edit marks it changed.
TEST(InputPages, AnalogInTrigKeepsTheLevelInBothUnits) {
  using P = CAnalogInTrigPropPage;
  PageScene<AnalogInTrigCtrl, P> s;
  ASSERT_EQ(s.scene.put("Range", fm::Variant(1)), S_OK);
  ASSERT_EQ(s.scene.put("TriggerValue", fm::Variant(2.5f)), S_OK);
  // The page loads its fields when opened, so it is reopened to pick up the range and level just
  // put on the block.
  s.reopen();
  EXPECT_EQ(items_of(*s.page, P::IDC_TRIGGERTYPE).size(), 2u);
  EXPECT_EQ(s.page->text(P::IDC_TRIGGERVALUE), "2.5");
  // Filling the edit while loading must not mark it changed; otherwise Apply would write a level
  // nobody edited.
  EXPECT_FALSE(s.page->changed(P::IDC_TRIGGERVALUE));

  s.page->select(IDC_DATAFORMAT, 0);
  // On a range of -10 to 10 volts, 2.5 lies 12.5 / 20 = 0.625 of the way up, and 0.625 * 65535 =
  // 40959.4, shown as 40959.
  EXPECT_EQ(s.page->text(P::IDC_TRIGGERVALUE), "40959");
  EXPECT_TRUE(s.page->changed(P::IDC_TRIGGERVALUE));
  s.page->select(IDC_DATAFORMAT, 1);
  // The volts come from the held value and not from the rounded counts: 40959 / 65535 * 20 - 10
  // would give about 2.49989. Only the format differs from the loaded "2.5", as the rewrite prints
  // six decimals.
  EXPECT_EQ(s.page->text(P::IDC_TRIGGERVALUE), "2.500000");
  // A range whose top is below the level brings the level down to it.
  s.page->select(IDC_RANGE, 7);  // "4 - Bipolar 1 Volt"
  EXPECT_EQ(s.page->text(P::IDC_TRIGGERVALUE), "1.000000");

  // Typed and left: held in both units.
  s.page->select(IDC_RANGE, 1);  // Bipolar 10 Volts
  s.page->type(P::IDC_TRIGGERVALUE, "-3");
  // Typing alone is not enough here; the page takes the new level into both units when the edit
  // loses the focus.
  s.page->leave(P::IDC_TRIGGERVALUE);
  s.page->select(IDC_DATAFORMAT, 0);
  EXPECT_EQ(s.page->text(P::IDC_TRIGGERVALUE), std::to_string(counts_of(0, 1, -3.0f)));

  // Leaving the Board Number edit with counts shown gives the counts of the new board, a 12-bit one.
  ASSERT_EQ(fmAddBoard(5, 0xE03, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // Makes sure the check below can fail. If both boards gave the same counts for -3 volts, a page
  // that ignored the new board would pass. At 16 bits the level is about 0.35 * 65535 = 22937, at
  // 12 bits about 0.35 * 4095 = 1433.
  ASSERT_NE(counts_of(5, 1, -3.0f), counts_of(0, 1, -3.0f));
  s.page->type(IDC_BOARD, "5");
  s.page->leave(IDC_BOARD);
  EXPECT_EQ(s.page->text(P::IDC_TRIGGERVALUE), std::to_string(counts_of(5, 1, -3.0f)));

  ASSERT_EQ(s.page->Apply(), S_OK);
  EXPECT_EQ(s.get("DataFormat"), 0);
  EXPECT_EQ(s.get("Board"), 5);
  // DataFormat is now 0, counts, so the level is stored as an integer in the new board's counts
  // and no longer as the float put at the start.
  EXPECT_EQ(fm::describe(s.scene.get("TriggerValue")), "I4 " + std::to_string(counts_of(5, 1, -3.0f)));
}

TEST(CounterPages, ListsThatConvertAndListsThatStopShort) {
  using Case = ListCase;
  // Each row loads a value, notes which entry the page selects, then picks another entry and
  // applies it. For Register, 101 selects entry 20 and picking entry 40 stores 201, so position
  // and value differ; for Mode they are the same.
  const Case cases[] = {
      {"Register 101", &list_exchange<CounterLoadCtrl, CCounterLoadPropPage>, "Register", IDC_REGISTER, 101, 40,
       "48 items, shows 20, applies 201"},
      {"SignalSource 150 picked", &list_exchange<CounterFreqInCtrl, CCounterFreqInPropPage>, "SignalSource",
       IDC_SIGNALSOURCE, 150, 15, "60 items, shows -1, applies 101"},
      {"FOutSource", &list_exchange<Ctr9513InitCtrl, CCtr9513InitPropPage>, "FOutSource", IDC_FOUTSOURCE, 14, 0,
       "15 items, shows 14, applies 0"},
      {"Mode", &list_exchange<Ctr8254ConfigCtrl, CCtr8254ConfigPropPage>, "Mode", IDC_MODE, 3, 5,
       "6 items, shows 3, applies 5"},
      {"OutputControl", &list_exchange<Ctr9513ConfigCtrl, CCtr9513ConfigPropPage2>, "OutputControl",
       IDC_OUTPUTCONTROL, 2, 4, "5 items, shows 2, applies 4"},
      {"Scale", &list_exchange<TemperatureInScanCtrl, CTemperatureInScanPropPage>, "Scale", IDC_SCALE, 1, 0,
       "3 items, shows 1, applies 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(c.property, c.id, c.loaded, c.pick), c.expected) << c.what;

  // A value no entry holds selects nothing and, unpicked, is not written back.
  PageScene<CounterFreqInCtrl, CCounterFreqInPropPage> freq;
  freq.scene.put("SignalSource", fm::Variant(150));
  freq.reopen();
  // Another field is edited so that Apply has something to write. SignalSource must come through
  // as 150, not as a value made from the empty selection.
  freq.page->type(IDC_GATEINTERVAL, "250");
  ASSERT_EQ(freq.page->Apply(), S_OK);
  EXPECT_EQ(freq.get("SignalSource"), 150);
  EXPECT_EQ(freq.get("GateInterval"), 250);
  // Nor a FOutSource of 15, which the list cannot offer.
  PageScene<Ctr9513InitCtrl, CCtr9513InitPropPage> init;
  init.scene.put("FOutSource", fm::Variant(15));
  init.reopen();
  // The list has 15 entries for the values 0 to 14, so 15 is one past its end and selects nothing.
  EXPECT_EQ(init.page->selection(IDC_FOUTSOURCE), -1);
  init.page->type(IDC_CHIPNUMBER, "2");
  ASSERT_EQ(init.page->Apply(), S_OK);
  EXPECT_EQ(init.get("FOutSource"), 15);
}

TEST(CounterPages, EditsOfTheCounterPages) {
  PageScene<BIDCounterCtrl, CFmDaq42PropPage> bid;
  bid.page->type(IDC_PULSES, "360");
  bid.page->type(IDC_BITNUMBER42, "3");
  ASSERT_EQ(bid.page->Apply(), S_OK);
  EXPECT_EQ(bid.get("PulsesPerRevolution"), 360);
  EXPECT_EQ(bid.get("BitNumber"), 3);
  PageScene<CounterReadCtrl, CCounterReadPropPage> read;
  EXPECT_EQ(read.page->text(IDC_COUNTERNUMBER), "1");
  PageScene<DVErrorMapCtrl, CDVErrorMapPropPage> map;
  EXPECT_EQ(map.page->text(IDC_NOPAGE), "This control has no custom property page");
  // The note is the page's only control, so there is nothing to edit for this block.
  EXPECT_EQ(map.page->controls().size(), 1u);
}

// ---- Registration and About --------------------------------------------------------------------------------------

TEST(InputCounterPages, RegisteredTypeNames) {
  struct Case {
    CLSID clsid;
    const char* type_name;
  } cases[] = {
      {CLSID_CAnalogInScanPropPage, "AnalogInScan Property Page"},
      {CLSID_CAnalogInScanPropPage2, "AnalogInScan Property Page"},
      {CLSID_CAnalogInScanPropPage3, "AnalogInScan Property Page 3"},
      {CLSID_CAnalogInPreTrigPropPage2, "AnalogInPreTrig Property Page"},
      {CLSID_CCtr9513ConfigPropPage2, "Ctr9513 Config Property Page 2"},
      {CLSID_CFmDaq42PropPage, "FmDaq42 Property Page"},
      {CLSID_CDVErrorMapPropPage, "DV Error Map Property Page"},
  };
  // Pages are found by class identifier because the names are not unique: the first two rows
  // expect the same "AnalogInScan Property Page".
  for (const Case& c : cases) {
    const fmclasses::PageEntry* entry = fmdaq_classes().find_page(c.clsid);
    ASSERT_NE(entry, nullptr) << c.type_name;
    EXPECT_EQ(entry->user_type_name, c.type_name);
  }
  // Has to come before the lookups below, which find only program identifiers that are registered.
  ASSERT_EQ(fm::testing::register_deliverables({"FmDaq"}), S_OK);
  for (const char16_t* prog_id : {u"fmdaq.CAnalogInScanPropPage2", u"FMDAQ.CounterLoadPropPage.1",
                                  u"fmdaq.CCtr9513ConfigPropPage2", u"FMDAQ.TemperatureInScanPropPage.1"}) {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(prog_id, &clsid), S_OK) << fm::utf16_to_utf8(prog_id);
  }
}

TEST(InputCounterPages, AboutTextsNameTheTypeAndVersion) {
  struct Case {
    const char* block;
    // The title and the message as the dialog log joins them, with "|" between. The name shown can
    // differ from the one used for the lookup: BIDCounter presents itself as FmDaq42.
    const char* shown;
  } cases[] = {
      {"AnalogInScan", "About AnalogInScan Control|AnalogInScan Control, Version 3.0"},
      {"CounterRead", "About CounterRead Control|CounterRead Control, Version 3.0"},
      {"BIDCounter", "About FmDaq42 Control|FmDaq42 Control, Version 3.0"},
      {"DVErrorMap", "About DV Error Map Control|DV Error Map Control, Version 3.0"},
  };
  for (const Case& c : cases) {
    const fmclasses::ControlEntry* entry = fmdaq_classes().find(c.block);
    ASSERT_NE(entry, nullptr) << c.block;
    fm::ComPtr<IDispatch> block;
    ASSERT_EQ(entry->create(IID_IDispatch, reinterpret_cast<void**>(block.put())), S_OK);
    // The log keeps growing from one case to the next, so each case checks for exactly one new
    // entry and then looks at the last.
    const std::size_t before = fm::dialog_log().size();
    // Queued beforehand, because the box opens and needs its answer while AboutBox is still
    // running.
    fm::dialog_answer_next(IDOK);
    ASSERT_EQ(fm::DispatchDriver(block).call("AboutBox"), S_OK);
    const auto log = fm::dialog_log();
    ASSERT_EQ(log.size(), before + 1);
    EXPECT_NE(log.back().find(c.shown), std::string::npos) << log.back();
  }
}

}  // namespace
