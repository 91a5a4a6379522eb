// The property frame over a control's pages and the page framework, scripted through the responder.
#include "platform/ctl/tests/Fixture.h"
#include "platform/ole/PropertyFrame.h"

namespace ctltest {
namespace {

// Runs property pages without a user, by answering the dialog requests they raise. A test first
// stores its rounds with the script helper and then opens the frame through the extender; each
// frame request plays the next round, which edits the page and returns the button to press. A
// refused OK shows a message box, which is recorded and answered, and then the frame asks again,
// using up another round. Tests finally compare the messages, the captions and the probe's fields.
// The last test works on a page directly, with no frame.
class PageTest : public ControlFixture {
 protected:
  // The base goes first because it resets the responder; the page class is then registered so that
  // frames can create it.
  void SetUp() override {
    ControlFixture::SetUp();
    fm::ole::register_page_class(CLSID_ProbePage, [] { return fm::ComPtr<IPropertyPage>(fm::make_object<ProbePage>().get()); });
  }
  void TearDown() override {
    // Two tests drop this registration themselves, so this call also runs when the class is
    // already gone.
    fm::ole::unregister_page_class(CLSID_ProbePage);
    ControlFixture::TearDown();
  }
  // Runs the script on each frame round (the frame asks again after a refused OK) and answers message boxes OK.
  void script(std::vector<std::function<int(fm::ole::PropertyFrame&, ProbePage&)>> rounds) {
    // The round counter is not rewound here, so a test calls this once, before the frame opens.
    m_rounds = std::move(rounds);
    fm::dialog_set_handler([this](const fm::DialogRequest& r, fm::DialogAnswer& a) {
      if (r.kind == "MessageBox") {
        messages.push_back(r.text);
        a.button = IDOK;
        return true;
      }
      // A request beyond the last round is left unanswered, so a frame that asks more often than
      // scripted does not pass unnoticed.
      if (r.kind != "PropertyFrame" || m_round >= m_rounds.size()) return false;
      fm::ole::PropertyFrame* frame = fm::ole::PropertyFrame::current();
      captions.push_back(r.caption + "|" + r.text);
      // The cast is unchecked: the first framework page must be a ProbePage. The counter moves on
      // before the round runs, and the round's return value becomes the pressed button.
      a.button = m_rounds[m_round++](*frame, *static_cast<ProbePage*>(frame->framework_page(0)));
      return true;
    });
  }
  // The control must have been placed under the name P. The result says whether a frame was shown,
  // not how it was closed: it is true after Cancel as well.
  bool show(fm::testing::TestContainer& box) {
    fm::Variant shown;
    EXPECT_EQ(fm::DispatchDriver(box.extender("P")).call("ShowPages", {}, &shown), S_OK);
    return shown.boolVal != 0;
  }
  std::vector<std::string> messages, captions;

 private:
  std::vector<std::function<int(fm::ole::PropertyFrame&, ProbePage&)>> m_rounds;
  std::size_t m_round = 0;
};

TEST_F(PageTest, ARefusedValueKeepsThePageOpenUntilAValidOne) {
  fm::testing::TestContainer box;
  box.container().set_locale(0x0407);
  box.add(probe.get(), "P");
  probe->m_mode = 44;
  probe->m_bound = 1;
  script({
      [](fm::ole::PropertyFrame& frame, ProbePage& page) {
        EXPECT_EQ(frame.locale(), 0x0407u);
        EXPECT_EQ(page.text(ProbePage::kCountEdit), "1");       // read from the control when the page opened
        EXPECT_EQ(page.text(ProbePage::kModeList), "Comma");    // by the value map
        EXPECT_TRUE(page.checked(ProbePage::kArmedBox));
        EXPECT_EQ(page.bits(ProbePage::kBoundBits), 1);
        page.type(ProbePage::kCountEdit, "300");
        // This choice is not repeated in the second round. The page keeps it across the refusal,
        // and the accepted OK writes it, which is why the mode ends as 9.
        page.select_text(ProbePage::kModeList, "Tab");
        return IDOK;
      },
      [this](fm::ole::PropertyFrame&, ProbePage& page) {
        EXPECT_EQ(probe->m_mode, 44);  // nothing was written by the refused OK
        page.type(ProbePage::kCountEdit, "200");
        // Bit 2 is added to the starting value 1, giving 1 + 4 = 5 below.
        page.check_bit(ProbePage::kBoundBits, 2, true);
        page.check(ProbePage::kArmedBox, false);
        return IDOK;
      },
  });
  EXPECT_TRUE(show(box));
  EXPECT_EQ(messages, (std::vector<std::string>{"Please enter an integer between 0 and 255."}));
  EXPECT_EQ(captions, (std::vector<std::string>{"Probe Control|General", "Probe Control|General"}));
  EXPECT_EQ(probe->m_count, 200);
  EXPECT_EQ(probe->m_mode, 9);
  EXPECT_EQ(probe->m_bound, 5);
  EXPECT_EQ(probe->m_armed, FALSE);
}

TEST_F(PageTest, CancelWritesNothingAndApplyWritesAtOnce) {
  fm::testing::TestContainer box;
  box.add(probe.get(), "P");
  script({[](fm::ole::PropertyFrame& frame, ProbePage& page) {
    page.type(ProbePage::kLabelEdit, "applied");
    // The first apply writes the label at once, and the later Cancel does not undo it. The second
    // text has 15 characters against a limit of 8, so that apply fails and the label stays.
    EXPECT_TRUE(frame.apply());
    page.type(ProbePage::kLabelEdit, "too long for it");
    EXPECT_FALSE(frame.apply());
    page.spin(ProbePage::kCountSpin, 300);  // clamped to the range
    return IDCANCEL;
  }});
  EXPECT_TRUE(show(box));
  EXPECT_EQ(probe->m_label, "applied");
  // The spin was never applied, so Cancel drops it and the count keeps its load default of 1.
  EXPECT_EQ(probe->m_count, 1);
  EXPECT_EQ(messages, (std::vector<std::string>{"Enter no more than 8 characters."}));
}

TEST_F(PageTest, AControlBoundByDispid) {
  fm::testing::TestContainer box;
  box.add(probe.get(), "P");
  script({[](fm::ole::PropertyFrame&, ProbePage& page) {
            EXPECT_EQ(page.text(ProbePage::kStepEdit), "7");
            // 11 is just above the upper limit of 10 and is refused; -4 in the next round shows
            // that negative input is parsed and written.
            page.type(ProbePage::kStepEdit, "11");
            return IDOK;
          },
          [](fm::ole::PropertyFrame&, ProbePage& page) {
            page.type(ProbePage::kStepEdit, "-4");
            return IDOK;
          }});
  EXPECT_TRUE(show(box));
  EXPECT_EQ(messages, (std::vector<std::string>{"Please enter an integer between -10 and 10."}));
  EXPECT_EQ(probe->m_step, -4);
}

TEST_F(PageTest, TheControlsOwnRefusalKeepsThePageOpen) {
  fm::testing::TestContainer box;
  box.add(probe.get(), "P");
  script({[](fm::ole::PropertyFrame&, ProbePage& page) {
            // The page itself lets -1 through; the message comes from the control's refusal of the
            // put, and the frame must treat it like a failed page check.
            page.type(ProbePage::kRatioEdit, "-1");
            page.spin(ProbePage::kCountSpin, 300);  // clamped to the edit's range
            EXPECT_EQ(page.text(ProbePage::kCountEdit), "255");
            return IDOK;
          },
          [](fm::ole::PropertyFrame&, ProbePage& page) {
            page.type(ProbePage::kRatioEdit, "3.5");
            return IDOK;
          }});
  EXPECT_TRUE(show(box));
  EXPECT_EQ(messages, (std::vector<std::string>{"Ratio must not be negative."}));
  EXPECT_EQ(probe->m_ratio, 3.5);
  // The spin from the first round still counts: 300 was clamped to 255 in the edit, and that value
  // is in the control after the second OK.
  EXPECT_EQ(probe->m_count, 255);
}

TEST_F(PageTest, NoFrameWithoutOwnerOrPages) {
  // No site and no main window: no owner.
  fm::Variant shown;
  // Called on the control itself, as an unsited control has no extender to go through. A missing
  // owner is not an error: the call succeeds and reports that nothing was shown.
  ASSERT_EQ(fm::DispatchDriver(fm::ComPtr<IDispatch>(probe->self_dispatch())).call("ShowPages", {}, &shown), S_OK);
  EXPECT_EQ(shown.boolVal, 0);
  // With no page class that can be created there is no frame.
  fm::ole::unregister_page_class(CLSID_ProbePage);
  fm::testing::TestContainer box;
  box.add(probe.get(), "P");
  EXPECT_FALSE(show(box));
  IUnknown* objects[] = {probe->self_dispatch()};
  // An empty page list is a bad argument, unlike a list whose classes cannot be created, which
  // gives REGDB_E_CLASSNOTREG in the next test.
  EXPECT_EQ(OleCreatePropertyFrame(box.window(), 0, 0, u"x", 1, objects, 0, nullptr, 0, 0, nullptr), E_INVALIDARG);
}

// A page class that is not here (the standard colour page) is left out; the frame opens with the others.
TEST_F(PageTest, APageClassThatCannotBeCreatedIsLeftOut) {
  constexpr CLSID kColourPage = fm::guid("{0BE35201-8F91-11CE-9DE3-00AA004BB851}");
  fm::testing::TestContainer box;
  box.add(probe.get(), "P");
  script({[](fm::ole::PropertyFrame& frame, ProbePage& page) {
    // Indexes count only the pages that were created. ProbePage is second of three in the list,
    // yet it is page 0 here and there is no page 1.
    EXPECT_EQ(frame.framework_page(1), nullptr);
    page.type(ProbePage::kCountEdit, "9");
    return IDOK;
  }});
  IUnknown* objects[] = {probe->self_dispatch()};
  const CLSID pages[] = {kColourPage, CLSID_ProbePage, kColourPage};
  EXPECT_EQ(OleCreatePropertyFrame(box.window(), 0, 0, u"Probe", 1, objects, 3, pages, 0, 0, nullptr), S_OK);
  EXPECT_EQ(captions, (std::vector<std::string>{"Probe|General"}));
  EXPECT_EQ(probe->m_count, 9);
  const CLSID none[] = {kColourPage};
  EXPECT_EQ(OleCreatePropertyFrame(box.window(), 0, 0, u"Probe", 1, objects, 1, none, 0, 0, nullptr),
            REGDB_E_CLASSNOTREG);
  // Still one caption: the failed call must not have opened a frame.
  EXPECT_EQ(captions.size(), 1u);
}

TEST_F(PageTest, APageClassOfADeliverableIsCreatedByItsClsid) {
  // With the direct registration gone, the page can only come from the class object added below.
  fm::ole::unregister_page_class(CLSID_ProbePage);
  const fm::ClassDecl decl = fm::ctl::page_decl<ProbePage>(CLSID_ProbePage, "CtlTest.ProbePropPage.1", "Probe Property Page");
  // The declaration must mark the class as a page, not a control.
  EXPECT_FALSE(decl.control);
  const DWORD cookie = fm::add_class_object(CLSID_ProbePage, decl.create);
  fm::testing::TestContainer box;
  box.add(probe.get(), "P");
  script({[](fm::ole::PropertyFrame&, ProbePage& page) {
    page.type(ProbePage::kCountEdit, "9");
    return IDOK;
  }});
  EXPECT_TRUE(show(box));
  EXPECT_EQ(probe->m_count, 9);
  fm::revoke_class_object(cookie);
}

TEST_F(PageTest, BrowseFillsItsEditFromTheFileDialog) {
  class BrowsePage final : public fm::ole::PropertyPage {
   public:
    // The browse button, id 2, names edit 1 as its target. This edit sets no length limit, so the
    // 16-character path is accepted.
    BrowsePage() : PropertyPage("General", {fm::ole::edit(1, "File:", "Label"), fm::ole::browse(2, 1)}) {}
  };
  auto page = fm::make_object<BrowsePage>();
  IUnknown* objects[] = {probe->self_dispatch()};
  // With no frame, the test does the frame's work: it hands over the objects here and calls Apply
  // itself.
  page->SetObjects(1, objects);
  fm::DialogAnswer answer;
  answer.button = IDOK;
  answer.text = "c:\\data\\run1.ktq";
  // The answer is queued first because the click opens the file dialog and needs it at once.
  fm::dialog_answer_next(answer);
  ASSERT_EQ(page->click(2), S_OK);
  EXPECT_EQ(page->text(1), "C:\\data\\run1.ktq");  // the file dialog's full path
  // S_OK means dirty and S_FALSE unchanged, so filling the edit from the dialog must count as an
  // edit by the user.
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(probe->m_label, "C:\\data\\run1.ktq");
}

}  // namespace
}  // namespace ctltest
