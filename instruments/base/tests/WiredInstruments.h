// Instruments among real Wires and blocks of the other deliverables (FmCore, FmDaq, FmMathCtrl, FmSystem), on a
// form loaded from layout text and started by the diagram's Initialize (on "Wire1"). Every event of every control
// goes into one trace: "CSlider3.DataReady(42)", "Wire1.Action(42)", "FMAdd3.ErrorOut(0,"No Errors")" (object
// arguments left out). Every debug line of the Wires fails the test (a test that expects lines takes them with
// wire_lines()).
//
//   TEST_F(WiredInstruments, ...) {
//     Form* f = start("Form Form1\n" + block("fmVI.CSlider", "CSlider3", "    MinValue = 10!\n") +
//                     block("FMMATHCTRL.FMAddCtrl.1", "FMAdd3") +
//                     wire("Wire1", "Form1.CSlider3.DataReady:ValueOut", "Form1.FMAdd3.InputY", 3) + "End\n");
//     put("CSlider3", "ValueIn", 42.0);
//     EXPECT_EQ(trace(), "...");
//   }
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/com/Events.h"
#include "platform/forms/Form.h"
#include "testing/WireDebugLines.h"

namespace fmvi::testing {

class WiredInstruments : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads "Form1" from the text; its Load records every control and calls Initialize on Wire1; then the
  // messages waiting are handled: the trace starts with the diagram's deferred start.
  fm::forms::Form* start(const std::string& layout);
  // The same, with the form's event handlers bound before the load (the load connects them).
  fm::forms::Form* start(const std::string& layout, const std::function<void(fm::forms::Form&)>& bind);
  fm::forms::Form* form() const { return m_form; }
  fm::ComPtr<IDispatch> control(const char* name) const;
  void put(const char* control, const char* member, const fm::Variant& value);
  fm::Variant get(const char* control, const char* member) const;

  // The events since the last call, joined with ", ".
  std::string trace();
  // How many events since the last trace() (without clearing them).
  std::size_t event_count() const { return m_lines.size(); }
  // The Wires' debug lines since the last call, joined with " | ".
  std::string wire_lines();

 private:
  void record();
  fm::forms::Form* m_form = nullptr;
  std::vector<fm::EventConnection> m_recorders;
  std::vector<std::string> m_lines;
  fm::testing::WireDebugLines m_wire_log;
};

// A control of a layout: "  Begin <kind> <name>\n<items>  End\n"; items as "    Name = value\n" lines.
std::string block(const char* kind, const char* name, const std::string& items = {});
// A Wire from source ("Form1.X.Event:Property") to sink, with a SourceGroup when it is not 0.
std::string wire(const char* name, const char* source, const char* sink, int source_group = 0);

}  // namespace fmvi::testing
