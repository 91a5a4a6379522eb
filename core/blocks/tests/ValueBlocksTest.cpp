/*
 * Checks how text becomes a typed value, then how the Constant, Variable and Inhibit blocks hold
 * values and run. The parsing tests call the two parse functions directly; the block tests put
 * properties in a FlowScene and compare described values or the event trace. Blocks are started
 * either through their inputs or by PropagateInitialValue, and the expected events differ between
 * the two, also by whether ControlIn is wired.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "core/blocks/DecimalText.h"
#include "core/blocks/tests/FlowTestSupport.h"

namespace {

using namespace fmcore;
using namespace fmcore::testing;

// Only the Variable traces contain it; runs of Constant and Inhibit are expected to fire no error
// events.
const std::string kOk = kNoErrorsOut;

// ---- Reading values from text ----------------------------------------------------------------------------------

TEST(ConstantText, ParseConstantText) {
  struct Case {
    const char* text;
    const char* value;
  };
  // The value decides the type, not the spelling: 1e3 is whole and fits 32 bits, so it is I4,
  // while 3000000000 is above 2147483647 and becomes R8. Leading blanks and a plus sign are
  // accepted, but anything left after the number, even one blank, keeps the whole text as BSTR.
  // Hex, inf, nan and numbers too large for a double stay text as well, though the C library's
  // strtod would take them. Empty text is I4 0, yet blanks alone are text.
  const Case cases[] = {
      {"TRUE", "BOOL -1"},           {"true", "BOOL -1"},          {"fALSE", "BOOL 0"},
      {"42", "I4 42"},               {"-7", "I4 -7"},              {"  +8", "I4 8"},
      {"2.5", "R8 2.5"},             {"1e3", "I4 1000"},           {".5", "R8 0.5"},
      {"", "I4 0"},                  {"3000000000", "R8 3e+09"}, {"-2147483648", "I4 -2147483648"},
      {"12 kg", "BSTR \"12 kg\""},   {"42 ", "BSTR \"42 \""},      {"2e", "BSTR \"2e\""},
      {"0x10", "BSTR \"0x10\""},     {"inf", "BSTR \"inf\""},      {"nan", "BSTR \"nan\""},
      {"infinity", "BSTR \"infinity\""}, {"1e400", "BSTR \"1e400\""}, {"-1e400", "BSTR \"-1e400\""},
      {"2,5", "BSTR \"2,5\""},       {"   ", "BSTR \"   \""},     {".", "BSTR \".\""},
  };
  for (const Case& c : cases) EXPECT_EQ(fm::describe(ParseConstantText(c.text)), c.value) << '"' << c.text << '"';
}

// Variable text knows fewer types than constant text: a number is R8 even when whole, and empty
// text stays text instead of becoming 0.
TEST(ConstantText, VariableTextAndTheLocale) {
  EXPECT_EQ(fm::describe(ParseVariableText("12")), "R8 12");
  EXPECT_EQ(fm::describe(ParseVariableText("")), "BSTR \"\"");
  EXPECT_EQ(fm::describe(ParseVariableText("12 kg")), "BSTR \"12 kg\"");
  EXPECT_EQ(fm::describe(ParseVariableText("1e400")), "BSTR \"1e400\"");
  // Too small for a double gives 0, whereas too large, as in the line before, stays text.
  EXPECT_EQ(fm::describe(ParseVariableText("1e-400")), "R8 0");
  // A decimal-comma locale of the process changes nothing.
  const char* before = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string that the pointer refers to.
  const std::string saved = before ? before : "C";
  // Where this locale is not installed, setlocale returns null, changes nothing, and the two
  // checks are skipped.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    EXPECT_EQ(fm::describe(ParseConstantText("2.5")), "R8 2.5");
    EXPECT_EQ(fm::describe(ParseConstantText("2,5")), "BSTR \"2,5\"");
  }
  // The locale belongs to the whole process, so leaving it changed would reach the tests that run
  // after this one.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// ---- Constant --------------------------------------------------------------------------------------------------

TEST(Constant, ValueTypeAndText) {
  FlowScene s;
  Placed& k = s.add("Constant");
  EXPECT_EQ(fm::describe(k.get("Value")), "EMPTY");
  EXPECT_EQ(k.get_long("DataType"), 0);
  // With DataType 0 the text picks the type, here BOOL whatever the case of its letters.
  k.put("DataValue", fm::Variant("TrUe"));
  EXPECT_EQ(fm::describe(k.get("Value")), "BOOL -1");
  // 8 is VT_BSTR. The value is derived again from DataValue, which kept its spelling, and not from
  // the BOOL.
  k.put("DataType", fm::Variant(8));
  EXPECT_EQ(fm::describe(k.get("Value")), "BSTR \"TrUe\"");
  k.put("DataValue", fm::Variant("17"));
  // 5 is VT_R8, so the text 17 gives R8 where DataType 0 would give I4.
  k.put("DataType", fm::Variant(5));
  EXPECT_EQ(fm::describe(k.get("Value")), "R8 17");
  // The same type again (compared in 16 bits) doesn't derive the value again.
  k.put("Value", fm::Variant(2.5));
  EXPECT_EQ(k.get_long("DataType"), 5);
  EXPECT_EQ(fm::describe(k.get("Value")), "R8 2.5");
  k.put("DataValue", fm::Variant("abc"));  // does not convert to R8: the text stays
  EXPECT_EQ(fm::describe(k.get("Value")), "BSTR \"abc\"");
  // 5 + 0x10000 is 65541, whose low 16 bits are 5 again, so this counts as no change of type.
  k.put("DataType", fm::Variant(5 + 0x10000));
  EXPECT_EQ(fm::describe(k.get("Value")), "BSTR \"abc\"");
  // True is stored as the platform's text for it, -1.
  k.put("Value", fm::Variant(true));
  // The text -1 is read back as a whole number, so the value is I4 and DataType becomes 3 (VT_I4),
  // not the type of a Boolean.
  EXPECT_EQ(fm::describe(k.get("Value")), "I4 -1");
  EXPECT_EQ(k.get_long("DataType"), 3);
  EXPECT_EQ(fm::describe(k.get("DataValue")), "BSTR \"-1\"");
  EXPECT_EQ(s.trace(), "");  // no put runs it
}

// Runs the block by ControlIn or by propagation, with and without a wire and a cancel. StatusCode
// is set to 3 beforehand and must still be 3 afterwards.
TEST(Constant, RunsAndPropagation) {
  struct Case {
    const char* what;
    bool wired;
    bool cancel;
    bool propagate;
    const char* trace;
  };
  // ControlOut is left out only when a propagation meets a wired ControlIn. A cancel ends the
  // trace at RunBlock, without the ValidateGroup(0) that User and Inhibit fire.
  const Case cases[] = {
      {"ControlIn", false, false, false, "RunBlock, StatusReady, ControlOut"},
      {"a cancelled run fires nothing more", false, true, false, "RunBlock"},
      {"propagation without a wired ControlIn", false, false, true, "RunBlock, StatusReady, ControlOut"},
      {"propagation with a wired ControlIn: no ControlOut", true, false, true, "RunBlock, StatusReady"},
      {"a cancelled propagation", true, true, true, "RunBlock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlowScene s;
    Placed& k = s.add("Constant");
    k.put("DataValue", fm::Variant("4"));
    if (c.wired) k.wire_control_in();
    // Drops whatever the setup fired, so the comparison covers the run alone.
    s.box.clear_trace();
    k.put("StatusCode", fm::Variant(3));  // neither reset nor reported
    if (c.cancel) k.on(EVENT_RunBlock, [&k] { k.put("CancelBlock", fm::Variant(1)); });
    if (c.propagate) k.call("PropagateInitialValue");
    else {
      // Invalidate first, then deliver, as a wire does. This put accounts for the
      // InvalidateGroup(0) in front of the expected trace; a propagation skips it.
      k.put("InvalidProperty", fm::Variant(DISPID_ControlIn));
      k.put("ControlIn", fm::Variant(true));
    }
    EXPECT_EQ(s.trace(), std::string(c.propagate ? "" : "InvalidateGroup(0), ") + c.trace);
    EXPECT_EQ(k.get_long("StatusCode"), 3);
  }
}

TEST(Constant, Persistence) {
  FlowScene s;
  Placed& k = s.add("Constant");
  k.put("DataValue", fm::Variant("2.5"));
  auto stream = s.save(k);
  Placed& loaded = s.add_loaded("Constant", stream.get());
  EXPECT_EQ(loaded.get_long("DataType"), 0);
  // DataType 0 was saved, so the type is found again from the text 2.5 on loading.
  EXPECT_EQ(fm::describe(loaded.get("Value")), "R8 2.5");

  // A stream that ends after the base's items: DataType 8, the empty text.
  auto base_only = fm::ole::MemoryStream::create();
  {
    // The order and width of these writes are the stream's layout, which the loader reads back
    // item by item.
    fm::ole::StreamWriter w(base_only.get());
    w.write_ulong(0x10001);
    w.write_long(423);
    w.write_long(423);
    w.write_string("");
    w.write_long(8);
  }
  // Writing left the position at the end; loading has to start from the beginning.
  base_only->Seek(0, 0, nullptr);
  Placed& bare = s.add_loaded("Constant", base_only.get());
  EXPECT_EQ(bare.get_long("DataType"), 8);
  // Type 8 matters here: ParseConstantText would turn the same empty text into I4 0.
  EXPECT_EQ(fm::describe(bare.get("Value")), "BSTR \"\"");
  EXPECT_EQ(bare.get_indexed_info(4), "BOOL 1");
}

// ---- Variable --------------------------------------------------------------------------------------------------

TEST(Variable, InitialValueAndPuts) {
  FlowScene s;
  Placed& v = s.add("Variable");
  EXPECT_EQ(fm::describe(v.get("InitialValue")), "BSTR \"0\"");
  // A fresh block shows the initial text 0 but has not applied it; Value stays EMPTY until
  // InitialValue is put.
  EXPECT_EQ(fm::describe(v.get("Value")), "EMPTY");
  v.put("InitialValue", fm::Variant("12"));
  EXPECT_EQ(fm::describe(v.get("Value")), "R8 12");
  // Putting InitialValue sets NewValue along with Value.
  EXPECT_EQ(fm::describe(v.get("NewValue")), "R8 12");
  v.put("InitialValue", fm::Variant(""));
  EXPECT_EQ(fm::describe(v.get("Value")), "BSTR \"\"");
  v.put("InitialValue", fm::Variant("12 kg"));
  EXPECT_EQ(fm::describe(v.get("Value")), "BSTR \"12 kg\"");
  // Value from outside: no run, not a setting.
  s.save(v);
  // The save just before leaves no earlier change pending, so the modified check speaks for this
  // put alone.
  v.put("Value", fm::Variant(3));
  EXPECT_FALSE(s.box.modified(v.name));
  EXPECT_EQ(s.trace(), "");
  auto stream = s.save(v);
  Placed& loaded = s.add_loaded("Variable", stream.get());
  // The 3 is gone: on loading, Value is derived from the saved InitialValue.
  EXPECT_EQ(fm::describe(loaded.get("Value")), "BSTR \"12 kg\"");
}

TEST(Variable, Runs) {
  struct Case {
    const char* what;
    std::function<void(Placed&)> act;
    std::string trace;
  };
  const std::string run = "RunBlock, StatusReady, " + kOk + ", ControlOut";
  const Case cases[] = {
      {"without a wired ControlIn every NewValue put runs once",
       [](Placed& v) {
         v.put("NewValue", fm::Variant(1));
         v.put("NewValue", fm::Variant(2));
       },
       run + ", " + run},
      {"with a wired ControlIn a NewValue put waits for ControlIn",
       [](Placed& v) {
         v.wire_control_in();
         v.put("NewValue", fm::Variant(2));
         // The put is only held in NewValue; Value takes it over in the run that the trigger
         // starts.
         EXPECT_EQ(fm::describe(v.get("Value")), "EMPTY");
         v.trigger();
       },
       run},
      {"invalid and valid inputs fire no validity events",
       [](Placed& v) {
         v.put("InvalidProperty", fm::Variant(1));
         v.put_indexed("PropertyValid", fm::Variant(1), fm::Variant(true));
         // Constant answers the same put with InvalidateGroup(0); Variable stays silent.
         v.put("InvalidProperty", fm::Variant(DISPID_ControlIn));
         v.put_indexed("PropertyValid", fm::Variant(DISPID_ControlIn), fm::Variant(true));
       },
       ""},
      {"a cancelled run fires nothing more and keeps Value",
       [](Placed& v) {
         v.on(EVENT_RunBlock, [&v] { v.put("CancelBlock", fm::Variant(1)); });
         v.put("NewValue", fm::Variant(2));
         // Value changes only after the RunBlock handler has returned without a cancel.
         EXPECT_EQ(fm::describe(v.get("Value")), "EMPTY");
       },
       "RunBlock"},
      {"propagation sends the current Value, not NewValue, and resets no status",
       [](Placed& v) {
         v.put("InitialValue", fm::Variant("5"));
         v.wire_control_in();
         // Because ControlIn is wired, the 9 waits and Value remains 5. Without the wire this put
         // would run the block and replace the 5 before the propagation.
         v.put("NewValue", fm::Variant(9));
         v.call("PropagateInitialValue");
         EXPECT_EQ(fm::describe(v.get("Value")), "R8 5");
       },
       "RunBlock, StatusReady"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlowScene s;
    Placed& v = s.add("Variable");
    c.act(v);
    EXPECT_EQ(s.trace(), c.trace);
  }
}

// ---- Inhibit ---------------------------------------------------------------------------------------------------

TEST(Inhibit, RunsAndPropagation) {
  FlowScene s;
  Placed& i = s.add("Inhibit");
  // The Constant loaded in its persistence test answers BOOL 1 to the same index.
  EXPECT_EQ(i.get_indexed_info(4), "BOOL 0");
  i.trigger();
  // The marks split the single trace into three runs: plain, cancelled, and one with a propagation
  // inside.
  s.mark("--");
  bool cancel = true;
  i.on(EVENT_RunBlock, [&] {
    if (cancel) i.put("CancelBlock", fm::Variant(1));
  });
  i.trigger();
  s.mark("--");
  // Propagation only validates, even inside a run of the block.
  cancel = false;
  // If propagation started a run, this handler would call itself again through the nested
  // StatusReady. Instead one ValidateGroup(0) appears between StatusReady and ControlOut.
  i.on(EVENT_StatusReady, [&] { i.call("PropagateInitialValue"); });
  i.trigger();
  EXPECT_EQ(s.trace(), "RunBlock, StatusReady, ControlOut, --, RunBlock, ValidateGroup(0), --, "
                       "RunBlock, StatusReady, ValidateGroup(0), ControlOut");
}

}  // namespace
