// The instruments' protocol core on a probe instrument: one R4 input that refuses negative values and a
// stored caption.
#include <gtest/gtest.h>

#include "instruments/base/InstrumentCtrl.h"
#include "instruments/base/tests/InstrumentScene.h"
#include "platform/services/ErrorService.h"

namespace fmvi {
namespace {

using testing::refusal_trace;
using testing::run_trace;

// The probe has identities of its own and builds its tables directly, so these tests do not depend
// on fmVI's class table.
constexpr IID kProbeIid = fm::guid("{0E2B5F10-6A7C-4C1D-9E3B-5A4F6D7E8F01}");
constexpr IID kProbeEventsIid = fm::guid("{0E2B5F10-6A7C-4C1D-9E3B-5A4F6D7E8F02}");
constexpr CLSID kProbeClsid = fm::guid("{0E2B5F10-6A7C-4C1D-9E3B-5A4F6D7E8F03}");

// The smallest block that uses the whole protocol: Level is its only input and starts runs,
// Caption is merely stored, and DataReady carries the level. What the tests see beyond that comes
// from the Instrument base.
class ProbeCtrl final : public Instrument<ProbeCtrl> {
 public:
  static constexpr const char* kCoclass = "Probe";
  enum : DISPID { DISPID_Level = 1, DISPID_Caption = 2 };
  static constexpr DISPID kDataReady = 1;

  static const fm::DispatchTable& dispatch_table() {
    using M = fm::Members<ProbeCtrl>;
    // The probe's two members are joined with those shared by the instruments, through which the
    // tests reach ControlIn, StatusCode, FlowmeshInfo and the rest.
    static const fm::DispatchTable t(kProbeIid, "_DProbe",
                                     fm::join({{M::prop<&ProbeCtrl::get_Level, &ProbeCtrl::put_Level, VT_R4>(
                                                    "Level", DISPID_Level),
                                                M::prop<&ProbeCtrl::get_Caption, &ProbeCtrl::put_Caption, VT_BSTR>(
                                                    "Caption", DISPID_Caption)},
                                               instrument_members<ProbeCtrl>()}));
    return t;
  }
  static const fm::EventTable& event_table() {
    std::vector<fm::EventDecl> events = instrument_events();
    events.push_back({"DataReady", kDataReady, {VT_R4}});
    // Only the first call moves the list into the table; later calls build it and drop it.
    static const fm::EventTable t(kProbeEventsIid, "_DProbeEvents", std::move(events));
    return t;
  }
  static const fm::ctl::ControlClass& control_class() {
    // Static because the control class keeps its address, and declared first so that it exists
    // when that address is taken.
    static const fm::CoclassDesc coclass{kProbeClsid, "Probe", &dispatch_table(), &event_table(), nullptr};
    static const fm::ctl::ControlClass c{&coclass, "Probe Control", 0, 0, {}};
    return c;
  }

  // Level is named as the input; the 100 x 50 pixels return in the FlowmeshInfo and stream tests.
  ProbeCtrl() : Instrument({DISPID_Level}, 100, 50) {}

  HRESULT get_Level(float* out) {
    *out = m_level;
    return S_OK;
  }
  HRESULT put_Level(float v) {
    // Refuses before anything is stored, so the old level stays. Whether the caller sees an error
    // or S_OK depends on the wiring, which RefuseValue handles.
    if (v < 0) return RefuseValue();
    m_level = v;
    Redraw();
    // Last, since it may run the block at once and FireDataReady then reads m_level.
    InputPut(DISPID_Level);
    return S_OK;
  }
  HRESULT get_Caption(BSTR* out) {
    *out = fm::Bstr(m_caption).detach();
    return S_OK;
  }
  HRESULT put_Caption(BSTR v) {
    // No InputPut here: a caption is a setting and starts no run.
    m_caption = fm::bstr_to_utf8(v);
    SetModifiedFlag();
    return S_OK;
  }

 protected:
  void FireDataReady() override { FireEvent(kDataReady, m_level); }
  // The order of these calls is the order of the items in the stream, which the persistence test
  // checks byte by byte.
  void ExchangeSettings(fm::ctl::PropExchange& px) override {
    fm::ctl::PX_Float(px, "Level", m_level, 0.5f);
    fm::ctl::PX_String(px, "Caption", m_caption, "Probe");
  }

 private:
  // The same values as the defaults in ExchangeSettings, so a new probe and one whose load failed
  // read alike.
  float m_level = 0.5f;
  std::string m_caption = "Probe";
};

using ProbeScene = testing::Scene<ProbeCtrl>;

// Reads one item of the indexed property FlowmeshInfo; the index travels as a single VARIANT
// argument, so it needs a named variable to point to.
fm::Variant info(ProbeScene& s, LONG index) {
  fm::Variant v;
  const fm::Variant i(index);
  EXPECT_EQ(s.driver.get("FlowmeshInfo", &v, std::span<const VARIANT>(static_cast<const VARIANT*>(&i), 1)), S_OK);
  return v;
}

// ---- Readiness and the run -------------------------------------------------------------------------------------

TEST(InstrumentCore, ARunFiresRunBlockErrorOutDataReadyControlOut) {
  ProbeScene s;
  s.wire();
  ASSERT_EQ(s.put("Level", fm::Variant(2.0f)), S_OK);
  EXPECT_EQ(s.trace(), run_trace("DataReady(2)"));
}

TEST(InstrumentCore, RunsOnlyInRunModeWhenWiredAndWhenAWiredControlInArrived) {
  struct Case {
    const char* what;
    bool user_mode;
    bool wired;
    bool control_in_wired;
    const char* trace;
  };
  // Each refusing row differs from the ready one in a single condition, so a failure points at
  // that condition.
  const Case cases[] = {
      {"ready", true, true, false, "RunBlock"},
      {"design mode", false, true, false, ""},
      {"not wired", true, false, false, ""},
      {"waits for ControlIn", true, true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProbeScene s(c.user_mode);
    if (c.wired) s.wire();
    // After this put the block holds back its runs until ControlIn is put.
    if (c.control_in_wired) s.put("InvalidProperty", fm::Variant(LONG{0x10001}));
    s.box.clear_trace();
    ASSERT_EQ(s.put("Level", fm::Variant(1.0f)), S_OK);
    const std::string expected = c.trace;
    // An empty expectation needs the exact comparison, because an empty prefix would match any
    // trace. For a run the start is enough, as the test above covers the full sequence.
    if (expected.empty()) {
      EXPECT_EQ(s.trace(), "");
    } else {
      EXPECT_EQ(s.trace().substr(0, expected.size()), expected);
    }
    EXPECT_EQ(s.get("Level").fltVal, 1.0f);  // stored whether or not it ran
  }
}

TEST(InstrumentCore, AControlInPutRunsAReadyBlockWithItsCurrentValue) {
  ProbeScene s;
  s.wire();
  s.put("InvalidProperty", fm::Variant(LONG{0x10001}));
  s.put("Level", fm::Variant(3.0f));
  s.box.clear_trace();
  // False on purpose: the arrival of ControlIn releases the run, not its value. The level 3 was
  // stored earlier without one.
  s.put("ControlIn", fm::Variant(false));
  EXPECT_EQ(s.trace(), run_trace("DataReady(3)"));
}

TEST(InstrumentCore, ACancelInRunBlockEndsWithValidateGroupZero) {
  ProbeScene s;
  s.wire();
  s.on("RunBlock", [&] { s.put("CancelBlock", fm::Variant(LONG{1})); });
  s.put("Level", fm::Variant(1.0f));
  EXPECT_EQ(s.trace(), "RunBlock, ValidateGroup(0)");
  // The next run clears it again.
  s.box.clear_trace();
  // RunBlock firing again shows that the first cancel did not last; the handler is still attached
  // and cancels this run too, hence the same trace.
  s.put("ControlIn", fm::Variant(true));
  EXPECT_EQ(s.trace(), "RunBlock, ValidateGroup(0)");
}

TEST(InstrumentCore, APutDuringItsOwnRunIsStoredButStartsNoSecondRun) {
  ProbeScene s;
  s.wire();
  // If the nested put started a run, that run would fire DataReady, whose handler puts again,
  // without end. The trace shows one run with 1, while 7 is kept for later.
  s.on("DataReady", [&] { s.put("Level", fm::Variant(7.0f)); });
  s.put("Level", fm::Variant(1.0f));
  EXPECT_EQ(s.trace(), run_trace("DataReady(1)"));
  EXPECT_EQ(s.get("Level").fltVal, 7.0f);
}

// ---- Refusals --------------------------------------------------------------------------------------------------

TEST(InstrumentCore, ABadValueIsADispatchExceptionOnADirectCallAndChangesNothing) {
  // Not wired, so the put of 4 is stored without a run and the refusal goes straight to the
  // caller.
  ProbeScene s;
  s.put("Level", fm::Variant(4.0f));
  s.box.clear_trace();
  const testing::Refusal r = testing::put_refused(s.driver, "Level", fm::Variant(-1.0f));
  EXPECT_EQ(r.code, CTL_E_INVALIDPROPERTYVALUE);
  EXPECT_EQ(r.text, "Invalid property value.");
  EXPECT_EQ(s.get("Level").fltVal, 4.0f);
  EXPECT_EQ(s.get("StatusCode").lVal, 0);
  EXPECT_EQ(s.trace(), "");
  // A value of no numeric type is the table's mismatch.
  EXPECT_EQ(s.put("Level", fm::Variant("high")), DISP_E_TYPEMISMATCH);
}

TEST(InstrumentCore, OnAWiredBlockABadValueBecomesStatusAndAReport) {
  ProbeScene s;
  s.wire();
  // The log outlasts a single block, so it is emptied for the count of one report below to mean
  // this refusal.
  fm::clear_error_service_log();
  // S_OK although the value is refused: on a wired block the error travels by status, events and
  // the report.
  ASSERT_EQ(s.put("Level", fm::Variant(-1.0f)), S_OK);
  EXPECT_EQ(s.trace(), refusal_trace(testing::kInvalidValueCode, "Invalid property value."));
  EXPECT_EQ(s.get("StatusCode").lVal, testing::kInvalidValueCode);
  EXPECT_EQ(s.get("Level").fltVal, 0.5f);
  const auto reports = fm::error_service_reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].code, testing::kInvalidValueCode);
  EXPECT_EQ(reports[0].text, "Invalid property value.");
  // A good put afterwards runs with status 0 again.
  s.box.clear_trace();
  s.put("Level", fm::Variant(2.0f));
  EXPECT_EQ(s.trace(), run_trace("DataReady(2)"));
  EXPECT_EQ(s.get("StatusCode").lVal, 0);
}

// ---- FlowmeshInfo ----------------------------------------------------------------------------------------------

TEST(InstrumentCore, FlowmeshInfoTellsTheSizeARunTimeInterfaceAndNoLoopOrInitialValue) {
  ProbeScene s;
  // From the constructor's pixels: 100 x 15 = 1500 wide and 50 x 15 = 750 high.
  EXPECT_EQ(info(s, 1).lVal, 100 * 15);
  EXPECT_EQ(info(s, 2).lVal, 50 * 15);
  EXPECT_EQ(info(s, 3).boolVal, VARIANT_FALSE);
  EXPECT_EQ(info(s, 4).boolVal, VARIANT_FALSE);
  EXPECT_EQ(info(s, 6).boolVal, VARIANT_FALSE);
  EXPECT_EQ(info(s, 7).vt, VT_BOOL);
  EXPECT_EQ(info(s, 7).boolVal, VARIANT_TRUE);
  s.wire();
  // The same index read False before wiring, so this item follows the block's state.
  EXPECT_EQ(info(s, 6).boolVal, VARIANT_TRUE);
  EXPECT_EQ(info(s, 9).vt, VT_EMPTY);
}

// ---- Persistence -----------------------------------------------------------------------------------------------

TEST(InstrumentCore, TheStreamHoldsVersionExtentTagThenTheClassItems) {
  ProbeScene s;
  s.put("Level", fm::Variant(2.0f));
  s.put("Caption", fm::Variant("Gain"));
  const fm::Variant eight(8), tag("t1");
  s.driver.put("FlowmeshInfo", tag, std::span<const VARIANT>(static_cast<const VARIANT*>(&eight), 1));
  const std::vector<BYTE> bytes = testing::saved_stream(s.block.get());
  // 1.0; 100 x 50 pixels are 2646 x 1323 (1/100 mm); the tag "t1" of type 8; 2.0f; "Gain".
  const std::vector<BYTE> expected = {0x00, 0x00, 0x01, 0x00, 0x56, 0x0a, 0x00, 0x00, 0x2b, 0x05, 0x00, 0x00,
                                      0x02, 't',  '1',  0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40,
                                      0x04, 'G',  'a',  'i',  'n'};
  // The size is little-endian: 2646 is 0x0A56, stored as 56 0a, and 1323 is 0x052B, stored as 2b
  // 05. Saved documents depend on this layout.
  EXPECT_EQ(bytes, expected);

  testing::LoadedFromStream<ProbeCtrl> copy(bytes);
  EXPECT_EQ(copy.result, S_OK);
  EXPECT_EQ(copy.get("Level").fltVal, 2.0f);
  EXPECT_EQ(fm::bstr_to_utf8(copy.get("Caption").bstrVal), "Gain");
}

TEST(InstrumentCore, AStreamCutInsideAnItemLeavesEveryDefault) {
  ProbeScene s;
  s.put("Level", fm::Variant(2.0f));
  s.put("Caption", fm::Variant("Gain"));
  std::vector<BYTE> bytes = testing::saved_stream(s.block.get());
  // Leaves 26 of 28 bytes: the caption's length still says 4, but only "Ga" follows.
  bytes.resize(bytes.size() - 2);  // inside the caption
  testing::LoadedFromStream<ProbeCtrl> copy(bytes);
  EXPECT_TRUE(FAILED(copy.result));
  // Level stood complete in the cut stream and still reads 0.5, so a failed load keeps none of the
  // items it had read.
  EXPECT_EQ(copy.get("Level").fltVal, 0.5f);
  EXPECT_EQ(fm::bstr_to_utf8(copy.get("Caption").bstrVal), "Probe");
}

// ---- Repaints --------------------------------------------------------------------------------------------------

TEST(InstrumentCore, APutRepaintsAtOnceWhileVisibleAndAHiddenWindowPaintsWhenShown) {
  ProbeScene s;
  ASSERT_EQ(s.box.site("Block1")->activate(RECT{0, 0, 100, 50}), S_OK);
  // Works off the messages left by the activation, so that the count taken next is a stable base.
  testing::pump_messages();
  const int before = s.block->paint_count();
  s.put("Level", fm::Variant(1.0f));  // the container's window is hidden
  EXPECT_EQ(s.block->paint_count(), before);
  ShowWindow(s.box.window(), SW_SHOW);
  testing::pump_messages();
  // The put made while hidden adds no paint of its own; showing the window brings exactly one.
  EXPECT_EQ(s.block->paint_count(), before + 1);
  s.put("Level", fm::Variant(2.0f));
  EXPECT_EQ(s.block->paint_count(), before + 2);  // no message loop needed
  s.box.site("Block1")->deactivate();
}

}  // namespace
}  // namespace fmvi
