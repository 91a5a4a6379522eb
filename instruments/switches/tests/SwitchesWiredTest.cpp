// The gain-bit switches wired to the unit's digital bits on the engine window, as the engine wires them.
#include <gtest/gtest.h>

#include <string>

#include "instruments/base/tests/WiredInstruments.h"
#include "platform/devlib/Simulator.h"

namespace fmvi {
namespace {

using testing::block;
using testing::wire;
using Wired = testing::WiredInstruments;

// The board's single-bit writes: "10.0=1, ...".
std::string bit_writes() {
  std::string r;
  for (const auto& w : fm::devlib::write_log()) {
    // Other kinds of write are passed over, so the string holds the bit writes alone, in the order
    // the log has them.
    if (w.kind != fm::devlib::WriteKind::DBitOut) continue;
    r += (r.empty() ? "" : ", ") + std::to_string(w.channel) + "." + std::to_string(w.bit) + "=" + std::to_string(w.value);
  }
  return r;
}

// Form text for switch n and output n as a pair, both on bit n - 1: gain_bit(2, true) gives
// CToggleSwitch2 and DigitalBitOut2 with BitNumber 1, logged as "10.1". An open switch gets no
// Value line, so its False comes from the control's default.
std::string gain_bit(int n, bool on) {
  const std::string i = std::to_string(n);
  return block("fmVI.CToggleSwitch", ("CToggleSwitch" + i).c_str(),
               "    Caption = \"Bit " + std::to_string(n - 1) + "\"\n    OnLabel = \"Closed\"\n    OffLabel = \"Open\"\n" +
                   (on ? "    Value = True\n" : "")) +
         block("FMDAQLib.DigitalBitOut", ("DigitalBitOut" + i).c_str(),
               "    Board = 0%\n    Port = 10%\n    BitNumber = " + std::to_string(n - 1) + "%\n");
}

TEST_F(Wired, TheDeferredStartSendsEachSwitchsStateToItsBitOnce) {
  // Cleared before the start, because the start's own writes are what is compared below.
  fm::devlib::clear_write_log();
  // The wires are numbered against the switches, Wire1 serving switch 2, so the trace shows which
  // of the two orders the start follows.
  start("Form Form1\n" + gain_bit(1, false) + gain_bit(2, true) +
        wire("Wire1", "Form1.CToggleSwitch2.DataReady:Value", "Form1.DigitalBitOut2.BitValue", 3) +
        wire("Wire2", "Form1.CToggleSwitch1.DataReady:Value", "Form1.DigitalBitOut1.BitValue", 3) + "End\n");
  // In the window's order of controls, whatever the order of the wires.
  EXPECT_EQ(trace(),
            "CToggleSwitch1.RunBlock, CToggleSwitch1.ErrorOut(0,\"No Errors\"), CToggleSwitch1.DataReady(False), "
            "Wire2.Action(False), DigitalBitOut1.RunBlock, DigitalBitOut1.StatusReady, "
            "DigitalBitOut1.ErrorOut(0,\"No Errors\"), DigitalBitOut1.ControlOut, Wire2.Done, CToggleSwitch1.ControlOut, "
            "CToggleSwitch2.RunBlock, CToggleSwitch2.ErrorOut(0,\"No Errors\"), CToggleSwitch2.DataReady(True), "
            "Wire1.Action(True), DigitalBitOut2.RunBlock, DigitalBitOut2.StatusReady, "
            "DigitalBitOut2.ErrorOut(0,\"No Errors\"), DigitalBitOut2.ControlOut, Wire1.Done, CToggleSwitch2.ControlOut");
  // One write for each switch: the open one sends its 0 too, so the bit doesn't depend on what the
  // board held before.
  EXPECT_EQ(bit_writes(), "10.0=0, 10.1=1");
  EXPECT_EQ(get("DigitalBitOut2", "BitValue").boolVal, VARIANT_TRUE);
}

TEST_F(Wired, APutCarriesTheStateToTheBitChangedOrNot) {
  start("Form Form1\n" + gain_bit(1, false) +
        wire("Wire1", "Form1.CToggleSwitch1.DataReady:Value", "Form1.DigitalBitOut1.BitValue", 3) + "End\n");
  trace();  // the diagram's start
  // The start has already written "10.0=0"; without this it would lead the string compared below.
  fm::devlib::clear_write_log();
  // An integer 1 goes in and the events report True, so the switch turns the number into a Boolean
  // state.
  put("CToggleSwitch1", "Value", fm::Variant(1));
  EXPECT_EQ(trace(),
            "CToggleSwitch1.ToggleStateChanged(True), CToggleSwitch1.RunBlock, CToggleSwitch1.ErrorOut(0,\"No Errors\"), "
            "CToggleSwitch1.DataReady(True), DigitalBitOut1.InvalidateGroup(0), Wire1.Action(True), "
            "DigitalBitOut1.RunBlock, DigitalBitOut1.StatusReady, DigitalBitOut1.ErrorOut(0,\"No Errors\"), "
            "DigitalBitOut1.ControlOut, Wire1.Done, CToggleSwitch1.ControlOut");
  EXPECT_EQ(bit_writes(), "10.0=1");
  // The same state again still reaches the board.
  put("CToggleSwitch1", "Value", fm::Variant(true));
  // The log has not been cleared since the first put, so its write is still there and the repeat
  // adds a second.
  EXPECT_EQ(bit_writes(), "10.0=1, 10.0=1");
}

}  // namespace
}  // namespace fmvi
