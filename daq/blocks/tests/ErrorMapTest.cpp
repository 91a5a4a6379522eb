// DVErrorMap: the texts of each code family, the families that keep the previous text, and its run's events.
#include <gtest/gtest.h>

#include "daq/blocks/DVErrorMapCtrl.h"
#include "daq/blocks/tests/DaqScene.h"
#include "platform/devlib/Simulator.h"

namespace fmdaq {
namespace {

using testing::kOk;
using testing::Scene;

// Puts the code first, then runs the block through Operate and returns its result as UTF-8. The
// result is read through bstrVal with no type check, so Operate has to return a string here.
std::string text_of(Scene<DVErrorMapCtrl>& s, LONG code) {
  s.put("ErrorCode", fm::Variant(static_cast<std::int32_t>(code)));
  const fm::Variant v = s.call("Operate");
  return fm::bstr_to_utf8(v.bstrVal);
}

// The buffer starts zeroed, so the result is an empty string if the library writes nothing into
// it.
std::string library_text(LONG code) {
  char text[128] = {};
  fmGetErrMsg(code, text, sizeof text);
  return text;
}

TEST(DVErrorMap, Texts) {
  struct Case {
    LONG code;
    std::string text;  // "=" keeps the previous text
  };
  const std::string x10 = "X-10 module is not accepting ";
  // Codes with the top bit set don't fit a signed LONG as literals, hence the casts. The code 7 is
  // tried plain, as 0x0F000007 and as 0x8F000007, and all three must give the library's text for
  // 7.
  const Case cases[] = {
      {0, "No error has occurred"},
      {static_cast<LONG>(0x80071F40), "Divide by zero error"},
      {static_cast<LONG>(0x8C000001), "Error opening and setting up serial com port."},
      {static_cast<LONG>(0x8C000002), "Selected module is not responding. Verify house/unit codes"},
      {static_cast<LONG>(0x8C000003), x10 + "on/off command."},
      {static_cast<LONG>(0x8C000004), x10 + "repetition register value for dim/bright command."},
      {static_cast<LONG>(0x8C000005), x10 + "dim/bright command."},
      {static_cast<LONG>(0x8C00000A), "Could not write to serial com port."},
      {static_cast<LONG>(0x8C00000B), "Could not read from serial com port."},
      {static_cast<LONG>(0x8C000007), "="},
      {static_cast<LONG>(0x8E000001), "="},
      {7, library_text(7)},
      {7 | 0x0F000000, library_text(7)},
      {static_cast<LONG>(0x8F000007), library_text(7)},
      {static_cast<LONG>(0x8C010003), "Unknown error"},  // bits 16-27 0x0C01: not the serial family
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // A new block for each case, so no text is carried over from the case before.
    Scene<DVErrorMapCtrl> s;
    text_of(s, 1);
    // Code 1 is run a second time and its text kept as the baseline. For a "=" case such as
    // 0x8C000007, the block must still return this text afterwards.
    const std::string before = text_of(s, 1);
    EXPECT_EQ(text_of(s, c.code), c.text == "=" ? before : c.text);
  }
}

TEST(DVErrorMap, MissingConfiguration) {
  // With this scenario, code 7 no longer gives its own library text but the message about the
  // configuration.
  ASSERT_EQ(fm::devlib::use_scenario_text("config.missing = yes\n"), "");
  Scene<DVErrorMapCtrl> s;
  EXPECT_EQ(text_of(s, 7), "fm.cfg is missing");
}

TEST(DVErrorMap, RunsAndCancel) {
  Scene<DVErrorMapCtrl> s;
  // Once the block is wired, the put of ErrorCode alone runs it, so the trace below shows a full
  // run without any call of Operate.
  s.wire();
  s.put("ErrorCode", fm::Variant(0));
  EXPECT_EQ(s.trace(), "RunBlock, " + kOk);
  EXPECT_EQ(fm::bstr_to_utf8(s.get("ErrorMessage").bstrVal), "No error has occurred");
  s.box.clear_trace();
  // Cancels from inside the block's own RunBlock event, before the run has reported anything.
  s.on(EVENT_RunBlock, [&s] { s.put("CancelBlock", fm::Variant(true)); });
  EXPECT_EQ(text_of(s, static_cast<LONG>(0x8C000003)), "X-10 module is not accepting on/off command.");
  // One RunBlock comes from the put of ErrorCode and one from Operate. Both runs are cancelled, so
  // no status, error or control event follows, yet the text returned above is already that of the
  // new code.
  EXPECT_EQ(s.trace(), "RunBlock, RunBlock");
}

}  // namespace
}  // namespace fmdaq
