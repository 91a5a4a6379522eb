/*
 * Checks that message boxes are answered from a queue of prepared answers, and what a box does
 * when no answer fits. A test queues answers before showing a box; each box returns a button, adds
 * a line to dialog_log(), and reports to the unscripted hook if it had to fall back to its default
 * button. The later tests look at what goes on while a box is up: posted messages, timers, the
 * disabled owner and its focus, and boxes on other threads.
 */
#include "WinTestSupport.h"

#include <gtest/gtest-spi.h>

using namespace wintest;

namespace {

// Replaces the unscripted hook with one that collects texts, so a test can assert on a missing
// answer instead of failing because of it.
class MessageBoxTest : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    // The list is a function-local static that outlives each test, so it has to be emptied here.
    unscripted().clear();
    fm::dialog_set_unscripted_hook([](const fm::DialogRequest& r) { unscripted().push_back(r.text); });
  }
  void TearDown() override {
    fm::dialog_set_unscripted_hook(nullptr);
    WinTest::TearDown();
  }
  static std::vector<std::string>& unscripted() {
    static std::vector<std::string> u;
    return u;
  }
};

// With the per-test setup's hook in place (no fixture hook of our own), an unscripted box fails the test.
class UnscriptedDialogTest : public WinTest {};

TEST_F(UnscriptedDialogTest, FailsTheTestAtOnceWithItsText) {
  // The macro catches the expected failure, so this test passes only if the box reports one
  // containing the given text.
  EXPECT_NONFATAL_FAILURE(MessageBox(nullptr, "Not enough memory", "Flowmesh", MB_OK),
                          "unscripted MessageBox: caption \"Flowmesh\", text \"Not enough memory\"");
  EXPECT_EQ(fm::dialog_log().size(), 1u);
}

TEST_F(MessageBoxTest, QueuedAnswersAreUsedInOrderAndRecorded) {
  fm::dialog_answer_next(IDYES);
  // The optional text must occur somewhere in the box's message; here "stopped" is found in the
  // second box.
  fm::dialog_answer_next(IDCANCEL, "stopped");
  EXPECT_EQ(MessageBox(nullptr, "Save?", "Flowmesh", MB_YESNO | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(MessageBox(nullptr, "This application has been stopped.", nullptr, MB_OKCANCEL), IDCANCEL);
  const auto log = fm::dialog_log();
  ASSERT_EQ(log.size(), 2u);
  // 0x24 is MB_YESNO (4) with MB_ICONQUESTION (0x20), and 6 is IDYES. In the next line the null
  // caption is logged as "Error".
  EXPECT_EQ(log[0], "MessageBox(Flowmesh|Save?|0x24) -> 6");
  EXPECT_EQ(log[1], "MessageBox(Error|This application has been stopped.|0x1) -> 2");
  EXPECT_TRUE(unscripted().empty());
}

TEST_F(MessageBoxTest, AnUnscriptedDialogIsReportedAndGetsItsDefaultButton) {
  struct Case { UINT style; int expected; };
  const Case cases[] = {
      {MB_OK, IDOK}, {MB_YESNO, IDYES}, {MB_YESNO | MB_DEFBUTTON2, IDNO}, {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_OKCANCEL | MB_DEFBUTTON3, IDOK},  // no third button: the first
  };
  for (const auto& c : cases) EXPECT_EQ(MessageBox(nullptr, "line1\rline2", "cap", c.style), c.expected);
  ASSERT_EQ(unscripted().size(), 5u);
  EXPECT_EQ(unscripted()[0], "line1\rline2");
  // The log escapes the carriage return to keep an entry on one line, while the hook gets the raw
  // text.
  EXPECT_EQ(fm::dialog_log()[0], "MessageBox(cap|line1\\rline2|0x0) -> 1");
}

TEST_F(MessageBoxTest, AnAnswerThatDoesNotFitCountsAsUnscripted) {
  fm::dialog_answer_next(IDYES);  // not a button of an OK box
  EXPECT_EQ(MessageBox(nullptr, "Note", "cap", MB_OK), IDOK);
  EXPECT_EQ(unscripted().size(), 1u);
  fm::dialog_answer_next(IDOK, "other text");  // expected text not in this box
  EXPECT_EQ(MessageBox(nullptr, "Note", "cap", MB_OK), IDOK);
  EXPECT_EQ(unscripted().size(), 2u);
  // Answers that did not fit stay in the queue, so both are still pending.
  EXPECT_EQ(fm::dialog_pending_answers(), 2u);
}

TEST_F(MessageBoxTest, TheNestedLoopDispatchesAPostedMessage) {
  HWND hidden = make("deferred");
  PostMessage(hidden, WM_USER + 1, 0, 0);  // the deferred start, posted before the box
  handlers()[WM_USER + 1] = [](HWND, WPARAM, LPARAM) -> LRESULT {
    trace().push_back("start ran, box up");
    return 0;
  };
  fm::dialog_answer_next(IDOK);
  trace().clear();
  EXPECT_EQ(MessageBox(nullptr, "hello", "cap", MB_OK), IDOK);
  trace().push_back("box closed");
  // Three entries, not four: "start ran, box up" contains the separator itself. Its place before
  // "box closed" shows that the message ran inside MessageBox.
  EXPECT_EQ(joined(), "deferred:user1, start ran, box up, box closed");
}

TEST_F(MessageBoxTest, ABoxShownFromATimerTickPumpsOtherTimersWhileItWaits) {
  static std::vector<std::string> ev;
  ev.clear();
  SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR id, DWORD t) {
    // Killed before the box opens; otherwise this 100 ms timer could come due again during the
    // wait and open a second box.
    KillTimer(nullptr, id);
    ev.push_back("box@" + std::to_string(t));
    MessageBox(nullptr, "Timer block", "cap", MB_OK);
    ev.push_back("answered@" + std::to_string(GetTickCount()));
  });
  SetTimer(nullptr, 0, 30, [](HWND, UINT, UINT_PTR, DWORD t) { ev.push_back("tick@" + std::to_string(t)); });
  fm::dialog_answer_next(IDOK, "", 100);  // the user answers after 100 ms
  // The limit is in microseconds, so the loop covers 250 ms. The box is up from 100 to 200, and
  // the ticks at 120, 150 and 180 come from its nested loop.
  fm::run_nested_loop(nullptr, nullptr, 250000);
  std::string all;
  for (auto& e : ev) all += e + " ";
  EXPECT_EQ(all, "tick@30 tick@60 tick@90 box@100 tick@120 tick@150 tick@180 answered@200 tick@210 tick@240 ");
}

TEST_F(MessageBoxTest, TheOwnerIsDisabledWhileTheBoxIsUp) {
  HWND owner = make("owner");
  // Static, because the callback below captures nothing.
  static HWND s_owner;
  s_owner = owner;
  static BOOL enabled_inside;
  enabled_inside = TRUE;
  // Runs at 5 ms, within the 10 ms that the box stays up.
  fm::input::at_ms(5, [] { enabled_inside = IsWindowEnabled(s_owner); });
  fm::dialog_answer_next(IDOK, "", 10);
  HWND field = make("field", WS_CHILD | WS_VISIBLE, owner, 1);
  SetFocus(field);
  trace().clear();
  MessageBox(owner, "modal", "cap", MB_OK);
  EXPECT_FALSE(enabled_inside);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(joined(), "field:killfocus, field:setfocus");  // the focus comes back
  EXPECT_EQ(GetFocus(), field);
}

TEST_F(MessageBoxTest, BeepsAreRecorded) {
  for (UINT t : {0u, 0xFFFFFFFFu, MB_ICONEXCLAMATION, MB_ICONHAND, MB_ICONASTERISK, MB_ICONQUESTION}) MessageBeep(t);
  Beep(440, 100);
  const auto log = fm::beep_log();
  std::string all;
  for (auto& b : log) all += b + " ";
  EXPECT_EQ(all,
            "MessageBeep(0x0) MessageBeep(0xFFFFFFFF) MessageBeep(0x30) MessageBeep(0x10) MessageBeep(0x40) "
            "MessageBeep(0x20) Beep(440,100) ");
}

TEST_F(MessageBoxTest, BoxesFromWorkerThreadsAreAnsweredToo) {
  fm::dialog_answer_next(IDCANCEL, "worker");
  int result = 0;
  // This thread blocks in join() and pumps nothing, so the box has to finish on the worker alone,
  // with an answer queued from here.
  std::thread t([&] { result = MessageBox(nullptr, "from the worker", "cap", MB_OKCANCEL); });
  t.join();
  EXPECT_EQ(result, IDCANCEL);
}

}  // namespace
