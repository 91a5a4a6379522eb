// The strip charts among the engine window's scale wires: two knobs and the compression slider through the real
// arithmetic blocks and Wires, in the wire order of the engine window.
#include <gtest/gtest.h>

#include "instruments/base/tests/WiredInstruments.h"
#include "platform/com/SafeArray.h"

namespace fmvi {
namespace {

using testing::block;
using testing::wire;

// Builds a form from text, in which two knobs and a slider drive three strip charts through
// arithmetic blocks, and checks what reaches the charts. Each test starts from a freshly loaded
// layout; a put on a control then travels over the wires, and the charts' bounds are read back as
// text. CKnob1 sets half the height of the range and CKnob2 its centre, since YMax is knob 1 plus
// knob 2 and YMin is knob 2 minus knob 1. The slider is wired in a loop through FMAdd3 back to its
// own ValueIn, and the spacing is derived from its output.
class StripChartScales : public testing::WiredInstruments {
 protected:
  void SetUp() override {
    WiredInstruments::SetUp();
    std::string layout = "Form Form1\n" + block("WIRE.WireCtrl.1", "Wire1") +
                         block("fmVI.CKnob", "CKnob1", "    MinValue = 0.001!\n    MaxValue = 10!\n    ValueIn = 1!\n") +
                         block("fmVI.CKnob", "CKnob2", "    MinValue = -2.5!\n    MaxValue = 2.5!\n    ValueIn = 0!\n") +
                         block("fmVI.CSlider", "CSlider3",
                               "    MinValue = 10!\n    MaxValue = 100!\n    ValueIn = 10!\n    OutputPrecision = 3%\n") +
                         block("FMMATHCTRL.FMMultiplyCtrl.1", "FMMultiply1", "    InputY = -1#\n") +
                         block("FMMATHCTRL.FMAddCtrl.1", "FMAdd1") + block("FMMATHCTRL.FMAddCtrl.1", "FMAdd2") +
                         block("FMMATHCTRL.FMAddCtrl.1", "FMAdd3", "    InputX = 1#\n") +
                         block("FMMATHCTRL.FMDivideCtrl.1", "FMDivide2", "    InputX = 1#\n");
    // The charts get no settings of their own here, so the spacing of 0.02 expected at the start
    // does not come from this layout.
    for (const char* chart : {"CStripChart1", "CStripChart2", "CStripChart3"}) layout += block("fmVI.CStripChart", chart);
    // The order of the wires is part of what is tested, so keep it when adding one. FMMultiply1
    // negates knob 1 for FMAdd1, while FMAdd2 takes it as it is.
    layout += wire("W112", "Form1.CKnob2.DataReady:ValueOut", "Form1.FMAdd2.InputY", 3) +
              wire("W113", "Form1.CKnob2.DataReady:ValueOut", "Form1.FMAdd1.InputY", 3) +
              wire("W114", "Form1.CKnob1.DataReady:ValueOut", "Form1.FMAdd2.InputX", 3) +
              wire("W115", "Form1.CKnob1.DataReady:ValueOut", "Form1.FMMultiply1.InputX", 3) +
              wire("W116", "Form1.CSlider3.DataReady:ValueOut", "Form1.FMAdd3.InputY", 3) +
              wire("W117", "Form1.FMDivide2.StatusReady:Value", "Form1.CStripChart3.XSpacing", 1) +
              wire("W118", "Form1.FMDivide2.StatusReady:Value", "Form1.CStripChart2.XSpacing", 1) +
              wire("W119", "Form1.FMDivide2.StatusReady:Value", "Form1.CStripChart1.XSpacing", 1) +
              wire("W120", "Form1.CSlider3.DataReady:ValueOut", "Form1.FMDivide2.InputY", 3) +
              wire("W121", "Form1.FMAdd3.StatusReady:Value", "Form1.CSlider3.ValueIn", 1) +
              wire("W122", "Form1.FMAdd2.StatusReady:Value", "Form1.CStripChart3.YMax", 1) +
              wire("W123", "Form1.FMAdd2.StatusReady:Value", "Form1.CStripChart2.YMax", 1) +
              wire("W124", "Form1.FMAdd2.StatusReady:Value", "Form1.CStripChart1.YMax", 1) +
              wire("W125", "Form1.FMAdd1.StatusReady:Value", "Form1.CStripChart3.YMin", 1) +
              wire("W126", "Form1.FMAdd1.StatusReady:Value", "Form1.CStripChart2.YMin", 1) +
              wire("W127", "Form1.FMAdd1.StatusReady:Value", "Form1.CStripChart1.YMin", 1) +
              wire("W128", "Form1.FMMultiply1.StatusReady:Value", "Form1.FMAdd1.InputX", 1) + "End\n";
    start(layout);
  }

  // "YMin YMax XSpacing" of one chart.
  std::string bounds(const char* chart) {
    // A member whose value has no text form shows up as "?", so the comparison fails visibly.
    auto f = [&](const char* m) { return get(chart, m).to_text().value_or("?"); };
    return f("YMin") + " " + f("YMax") + " " + f("XSpacing");
  }
};

TEST_F(StripChartScales, TheKnobsAndTheSliderSetEveryChartsBoundsAndSpacing) {
  // The steps build on each other: each put leaves the earlier controls as they were. With knob 1
  // at 5, putting knob 2 to -2.5 gives YMin = -5 - 2.5 = -7.5 and YMax = 5 - 2.5 = 2.5.
  struct Step {
    const char* control;
    double value;
    const char* bounds;  // of each chart afterwards
  } steps[] = {
      {nullptr, 0, "-1 1 0.02"},  // the deferred start ran the knobs; the slider is a wire's sink and waits
      {"CSlider3", 42, "-1 1 0.02325581"},  // 1 / (42 + 1): the feedback's value reaches FMDivide2
      {"CKnob1", 5, "-5 5 0.02325581"},
      {"CKnob2", -2.5, "-7.5 2.5 0.02325581"},
      {"CKnob1", 1, "-3.5 -1.5 0.02325581"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.control ? s.control : "start");
    // A null control stands for the state after loading, which is checked without a put.
    if (s.control) put(s.control, "ValueIn", fm::Variant(s.value));
    for (const char* name : {"CStripChart1", "CStripChart2", "CStripChart3"}) EXPECT_EQ(bounds(name), s.bounds) << name;
    // The slider feeds itself through FMAdd3, so this limit catches a put that keeps going round
    // the loop.
    EXPECT_LT(event_count(), 200u);
    trace();
  }
}

TEST_F(StripChartScales, TheScaleWiresMakeTheChartsWiredSoADataPutRunsThem) {
  trace();  // the start-up's
  // A two by 217 array of 4-byte floats, moved into the variant below rather than copied.
  fm::SafeArray a = fm::SafeArray::create(VT_R4, {{2, 0}, {217, 0}});
  put("CStripChart2", "Data", fm::Variant(std::move(a)));
  // Only the chart that got the data may appear, and its error report comes before its control
  // output.
  EXPECT_EQ(trace(), "CStripChart2.RunBlock, CStripChart2.ErrorOut(0,\"No Errors\"), CStripChart2.ControlOut");
}

}  // namespace
}  // namespace fmvi
