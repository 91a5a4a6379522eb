// The slider and the knob wired to the math blocks on a form, as the engine window wires them.
#include <gtest/gtest.h>

#include <cmath>

#include "instruments/base/tests/WiredInstruments.h"

namespace fmvi {
namespace {

using testing::block;
using testing::wire;
using Wired = testing::WiredInstruments;

double value_of(const fm::Variant& v) { return v.to_r8().value_or(-1e300); }

// The compression slider feeds FMAdd3, whose result comes back into its ValueIn while its own run fires: the
// value is taken, no second run starts, and FMDivide2 (wired second) gets the new value.
TEST_F(Wired, TheCompressionSlidersFeedbackEndsAfterOnePass) {
  start("Form Form1\n" +
        block("fmVI.CSlider", "CSlider3",
              "    MinValue = 10!\n    MaxValue = 100!\n    ValueIn = 10!\n    Caption = \"View Compression\"\n") +
        block("FMMATHCTRL.FMAddCtrl.1", "FMAdd3", "    InputX = 1#\n") +
        block("FMMATHCTRL.FMDivideCtrl.1", "FMDivide2", "    InputX = 1#\n") +
        wire("Wire1", "Form1.CSlider3.DataReady:ValueOut", "Form1.FMAdd3.InputY", 3) +
        wire("Wire2", "Form1.CSlider3.DataReady:ValueOut", "Form1.FMDivide2.InputY", 3) +
        wire("Wire3", "Form1.FMAdd3.StatusReady:Value", "Form1.CSlider3.ValueIn", 1) + "End\n");
  put("CSlider3", "ValueIn", fm::Variant(42.0));
  EXPECT_EQ(trace(),
            "CSlider3.SliderMove(42), CSlider3.RunBlock, CSlider3.ErrorOut(0,\"No Errors\"), CSlider3.DataReady(42), "
            "FMAdd3.InvalidateGroup(0), FMDivide2.InvalidateGroup(0), Wire1.Action(42), FMAdd3.RunBlock, "
            "FMAdd3.StatusReady, Wire3.Action(43), CSlider3.SliderMove(43), Wire3.Done, "
            "FMAdd3.ErrorOut(0,\"No Errors\"), FMAdd3.ControlOut, Wire1.Done, Wire2.Action(43), FMDivide2.RunBlock, "
            "FMDivide2.StatusReady, FMDivide2.ErrorOut(0,\"No Errors\"), FMDivide2.ControlOut, Wire2.Done, "
            "CSlider3.ControlOut");
  EXPECT_EQ(get("CSlider3", "ValueOut").fltVal, 43.0f);
  EXPECT_EQ(get("CSlider3", "ValueIn").fltVal, 43.0f);
  EXPECT_EQ(value_of(get("FMAdd3", "Value")), 43.0);
  EXPECT_EQ(value_of(get("FMDivide2", "InputY")), 43.0);
  EXPECT_DOUBLE_EQ(value_of(get("FMDivide2", "Value")), 1.0 / 43.0);
}

// The LED-drive steps, each read back through ValueOut and delivered as the single it is.
TEST_F(Wired, TheDriveSequenceReadsBackThroughValueOut) {
  start("Form Form1\n" +
        block("fmVI.CSlider", "CSlider1",
              "    MinValue = 0!\n    MaxValue = 1!\n    OutputPrecision = 3%\n    ValueIn = 0.5!\n") +
        block("FMMATHCTRL.FMAddCtrl.1", "FMAdd1") +
        wire("Wire1", "Form1.CSlider1.DataReady:ValueOut", "Form1.FMAdd1.InputX", 3) + "End\n");
  // The diagram's start ran the slider once: its stored value went down the wire.
  EXPECT_EQ(value_of(get("FMAdd1", "Value")), 0.5);
  for (float v : {0.8f, 0.4f, 0.2f, 0.1f, 0.05f, 0.025f}) {
    SCOPED_TRACE(v);
    put("CSlider1", "ValueIn", fm::Variant(static_cast<double>(v)));
    EXPECT_EQ(get("CSlider1", "ValueOut").fltVal, v);
    EXPECT_EQ(value_of(get("FMAdd1", "Value")), static_cast<double>(v));
  }
}

// The strip chart's bounds from the two knobs: scale s and offset o give -s + o and s + o.
TEST_F(Wired, TheKnobsSetTheBoundsThroughTheArithmeticBlocks) {
  start("Form Form1\n" +
        block("fmVI.CKnob", "CKnob1", "    MinValue = 0.001!\n    MaxValue = 10!\n    ValueIn = 1!\n") +
        block("fmVI.CKnob", "CKnob2", "    MinValue = -2.5!\n    MaxValue = 2.5!\n    ValueIn = 0!\n") +
        block("FMMATHCTRL.FMAddCtrl.1", "FMAdd1") + block("FMMATHCTRL.FMAddCtrl.1", "FMAdd2") +
        block("FMMATHCTRL.FMMultiplyCtrl.1", "FMMultiply1", "    InputY = -1#\n") +
        wire("Wire1", "Form1.CKnob2.DataReady:ValueOut", "Form1.FMAdd2.InputY", 3) +
        wire("Wire2", "Form1.CKnob2.DataReady:ValueOut", "Form1.FMAdd1.InputY", 3) +
        wire("Wire3", "Form1.CKnob1.DataReady:ValueOut", "Form1.FMAdd2.InputX", 3) +
        wire("Wire4", "Form1.CKnob1.DataReady:ValueOut", "Form1.FMMultiply1.InputX", 3) +
        wire("Wire5", "Form1.FMMultiply1.StatusReady:Value", "Form1.FMAdd1.InputX", 1) +
        block("fmVI.CStripChart", "CStripChart1") +
        wire("Wire6", "Form1.FMAdd2.StatusReady:Value", "Form1.CStripChart1.YMax", 1) +
        wire("Wire7", "Form1.FMAdd1.StatusReady:Value", "Form1.CStripChart1.YMin", 1) + "End\n");
  // The deferred start ran both knobs once with their stored values, in creation order (FMAdd2 runs once both
  // of its inputs came), then the chart: its bounds have no input group, so it is a head of the diagram too.
  EXPECT_EQ(trace(),
            "CKnob1.RunBlock, CKnob1.ErrorOut(0,\"No Errors\"), CKnob1.DataReady(1), Wire3.Action(1), Wire3.Done, "
            "Wire4.Action(1), FMMultiply1.RunBlock, FMMultiply1.StatusReady, Wire5.Action(-1), Wire5.Done, "
            "FMMultiply1.ErrorOut(0,\"No Errors\"), FMMultiply1.ControlOut, Wire4.Done, CKnob1.ControlOut, "
            "CKnob2.RunBlock, CKnob2.ErrorOut(0,\"No Errors\"), CKnob2.DataReady(0), Wire1.Action(0), FMAdd2.RunBlock, "
            "FMAdd2.StatusReady, Wire6.Action(1), Wire6.Done, FMAdd2.ErrorOut(0,\"No Errors\"), FMAdd2.ControlOut, "
            "Wire1.Done, Wire2.Action(0), FMAdd1.RunBlock, FMAdd1.StatusReady, Wire7.Action(-1), Wire7.Done, "
            "FMAdd1.ErrorOut(0,\"No Errors\"), FMAdd1.ControlOut, Wire2.Done, CKnob2.ControlOut, "
            "CStripChart1.RunBlock, CStripChart1.ErrorOut(0,\"No Errors\"), CStripChart1.ControlOut");
  EXPECT_EQ(value_of(get("FMAdd1", "Value")), -1.0);
  EXPECT_EQ(value_of(get("FMAdd2", "Value")), 1.0);
  EXPECT_EQ(get("CStripChart1", "YMin").fltVal, -1.0f);
  EXPECT_EQ(get("CStripChart1", "YMax").fltVal, 1.0f);
  put("CKnob1", "ValueIn", fm::Variant(5.0));
  EXPECT_EQ(value_of(get("FMAdd2", "InputX")), 5.0);
  EXPECT_EQ(value_of(get("FMMultiply1", "InputX")), 5.0);
  put("CKnob2", "ValueIn", fm::Variant(-2.5));
  EXPECT_EQ(value_of(get("FMAdd1", "Value")), -7.5);
  EXPECT_EQ(value_of(get("FMAdd2", "Value")), 2.5);
  EXPECT_EQ(get("CStripChart1", "YMin").fltVal, -7.5f);
  EXPECT_EQ(get("CStripChart1", "YMax").fltVal, 2.5f);
}

// A NaN that a Wire delivers is refused as status; the paths below the slider, made invalid by the delivery,
// are released for its output group, so no Wire is left stranded and the next value runs on.
TEST_F(Wired, ANaNDeliveredByAWireIsRefusedAndReleasesTheSlidersPaths) {
  start("Form Form1\n" + block("FmCore.User.1", "User1") +
            block("fmVI.CSlider", "CSlider1", "    MinValue = 0!\n    MaxValue = 1!\n    OutputPrecision = 3%\n") +
            block("FMMATHCTRL.FMAddCtrl.1", "FMAdd1", "    InputY = 1#\n") +
            wire("Wire1", "Form1.User1.StatusReady:Value", "Form1.CSlider1.ValueIn", 1) +
            wire("Wire2", "Form1.CSlider1.DataReady:ValueOut", "Form1.FMAdd1.InputX", 3) + "End\n",
        [this](fm::forms::Form& form) {
          form.on("User1_RunBlock", [this](fm::forms::EventArgs&) { put("User1", "Value", get("User1", "InputX")); });
        });
  trace();
  put("User1", "InputX", fm::Variant(std::nan("")));
  EXPECT_EQ(trace(),
            "User1.RunBlock, User1.StatusReady, CSlider1.InvalidateGroup(0), FMAdd1.InvalidateGroup(0), "
            "Wire1.Action(NaN), CSlider1.ValidateGroup(3), FMAdd1.ValidateGroup(0), "
            "CSlider1.ErrorOut(-2146827908,\"Invalid property value.\"), "
            "CSlider1.ErrorOccurred(-2146827908,\"Invalid property value.\"), CSlider1.ControlOut, Wire1.Done, "
            "User1.ErrorOut(0,\"No Errors\"), User1.ControlOut");
  EXPECT_EQ(get("CSlider1", "StatusCode").lVal, static_cast<LONG>(0x800A017C));
  put("User1", "InputX", fm::Variant(0.25));
  EXPECT_EQ(get("CSlider1", "ValueOut").fltVal, 0.25f);
  EXPECT_EQ(value_of(get("FMAdd1", "Value")), 1.25);
}

}  // namespace
}  // namespace fmvi
