/*
 * Drives one User block in a FlowScene the way a host would and checks the events it fires, the
 * values it hands back and what a save keeps. Each test puts properties or triggers the block
 * through Placed, then compares text: the scene's trace for events, fm::describe for a value with
 * its type. Handlers attached with on() run inside the event, so a put made there still shapes the
 * run in progress.
 */
#include <gtest/gtest.h>

#include "core/blocks/tests/FlowTestSupport.h"
#include "platform/com/SafeArray.h"
#include "platform/com/SystemMessages.h"

namespace {

using namespace fmcore;
using namespace fmcore::testing;

const std::string kOk = kNoErrorsOut;

// Event order of a User run, one fresh block per case; the script is what the host does.
TEST(User, EventOrder) {
  struct Case {
    const char* what;
    std::function<void(Placed&)> act;
    std::string trace;
  };
  const Case cases[] = {
      {"a handler that puts Value",
       [](Placed& u) {
         u.on(EVENT_RunBlock, [&u] { u.put("Value", fm::Variant(5)); });
         u.trigger();
       },
       "RunBlock, StatusReady, " + kOk + ", ControlOut"},
      {"a handler that puts nothing declares the output valid without data",
       [](Placed& u) { u.trigger(); }, "RunBlock, ValidateGroup(1), " + kOk + ", ControlOut"},
      {"a cancelled run forgets the Value put inside it",
       [](Placed& u) {
         // The handler holds cancel by reference, so both triggers must happen before this lambda
         // returns.
         bool cancel = true;
         u.on(EVENT_RunBlock, [&u, &cancel] {
           if (!cancel) return;
           u.put("Value", fm::Variant(5));
           u.put("CancelBlock", fm::Variant(1));
         });
         u.trigger();
         cancel = false;
         // This run puts nothing. ValidateGroup(1) instead of StatusReady shows that the 5 from
         // the cancelled run was not kept.
         u.trigger();
       },
       "RunBlock, ValidateGroup(0), RunBlock, ValidateGroup(1), " + kOk + ", ControlOut"},
      {"a Value put between runs makes the next run fire StatusReady, once",
       [](Placed& u) {
         // The put alone starts no run; it only marks Value as new. The first trigger uses that
         // mark up, so the second ends in ValidateGroup(1).
         u.put("Value", fm::Variant(7));
         u.trigger();
         u.trigger();
       },
       "RunBlock, StatusReady, " + kOk + ", ControlOut, RunBlock, ValidateGroup(1), " + kOk + ", ControlOut"},
      {"an input fed back during the handler is absorbed and keeps the handler's Value",
       [](Placed& u) {
         u.on(EVENT_RunBlock, [&u] {
           u.put("Value", fm::Variant(5));
           // Outside a handler this put would run the block; here a second RunBlock in the trace
           // would mean the run was re-entered.
           u.put("InputX", fm::Variant(1));  // as a wire from the block's own output would
         });
         u.trigger();
       },
       "RunBlock, StatusReady, " + kOk + ", ControlOut"},
      {"a positive StatusCode keeps the text No Errors",
       [](Placed& u) {
         u.on(EVENT_RunBlock, [&u] { u.put("StatusCode", fm::Variant(5)); });
         u.trigger();
       },
       "RunBlock, ValidateGroup(1), ErrorOut(self,5,\"No Errors\"), ErrorOccurred(5,\"No Errors\"), ControlOut"},
      {"InputX and InputY runs: every input put runs the block",
       [](Placed& u) {
         u.on(EVENT_RunBlock, [&u] {
           fm::Variant x = u.get("InputX"), y = u.get("InputY");
           u.put("Value", fm::Variant(x.dblVal + y.dblVal));
         });
         // Two puts give two runs: the first sums 2 + 0, as an input not yet put reads as R8 0,
         // the second 2 + 3 = 5. Reading dblVal directly relies on both inputs being R8.
         u.put("InputX", fm::Variant(2.0));
         u.put("InputY", fm::Variant(3.0));
         EXPECT_EQ(fm::describe(u.get("Value")), "R8 5");
       },
       "RunBlock, StatusReady, " + kOk + ", ControlOut, RunBlock, StatusReady, " + kOk + ", ControlOut"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new scene per case keeps handlers and a pending Value from reaching the next one.
    FlowScene s;
    Placed& u = s.add("User");
    c.act(u);
    EXPECT_EQ(s.trace(), c.trace);
  }
}

TEST(User, NegativeStatusGetsTheSystemText) {
  FlowScene s;
  Placed& u = s.add("User");
  // As a signed 32-bit LONG, 0x8007000E becomes -2147024882, the number expected in the trace.
  u.on(EVENT_RunBlock, [&u] { u.put("StatusCode", fm::Variant(LONG(0x8007000E))); });
  u.trigger();
  // The text is asked from the system because it depends on the language; the line end is trimmed
  // since the block reports it without one.
  std::string text = fm::system_message(0x8007000E).value_or("?");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  EXPECT_EQ(s.trace(), "RunBlock, ValidateGroup(1), ErrorOut(self,-2147024882,\"" + text +
                           "\"), ErrorOccurred(-2147024882,\"" + text + "\"), ControlOut");
}

// Values pass as they are: a 2-D R4 array keeps its dims, bounds and type; Value is the default member.
TEST(User, ValuesPassUnchanged) {
  FlowScene s;
  Placed& u = s.add("User");
  // Four elements from bound 0 by three from bound 5, so 12 in all; describe shows this as 4x3@5.
  fm::SafeArray a = fm::SafeArray::create(VT_R4, {{4, 0}, {3, 5}});
  ASSERT_TRUE(a);
  float* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(a.get(), reinterpret_cast<void**>(&data)), S_OK);
  for (int i = 0; i < 12; ++i) data[i] = static_cast<float>(i) * 0.5f;
  // The lock has to be released before the array is moved away, as a locked SAFEARRAY cannot be
  // destroyed.
  SafeArrayUnaccessData(a.get());
  u.put("InputX", fm::Variant(std::move(a)));
  fm::Variant back = u.get("InputX");
  EXPECT_EQ(fm::describe(back), "ARRAY|R4 [4x3@5]");
  float* got = nullptr;
  ASSERT_EQ(SafeArrayAccessData(back.parray, reinterpret_cast<void**>(&got)), S_OK);
  // The last of the 12 elements: 11 * 0.5 = 5.5.
  EXPECT_EQ(got[11], 5.5f);
  SafeArrayUnaccessData(back.parray);

  fm::Variant value;
  EXPECT_EQ(u.driver.put(DISPID_VALUE, fm::Variant("text")), S_OK);
  EXPECT_EQ(u.driver.get(DISPID_VALUE, &value), S_OK);
  EXPECT_EQ(fm::describe(value), "BSTR \"text\"");
  EXPECT_EQ(fm::describe(u.get("InputY")), "R8 0");
}

// Inputs are stored as doubles; what does not convert is saved as 0.0. Value is not stored.
TEST(User, Persistence) {
  FlowScene s;
  Placed& u = s.add("User");
  u.put("InputX", fm::Variant("abc"));
  u.put("InputY", fm::Variant("2.5"));
  // The 9 must not come back: the loaded block reads R8 0.
  u.put("Value", fm::Variant(9));
  auto stream = s.save(u);
  Placed& loaded = s.add_loaded("User", stream.get());
  EXPECT_EQ(fm::describe(loaded.get("InputX")), "R8 0");
  EXPECT_EQ(fm::describe(loaded.get("InputY")), "R8 2.5");
  EXPECT_EQ(fm::describe(loaded.get("Value")), "R8 0");
}

}  // namespace
