// The browser block's window: the design-time page, the controls' places, dropped files, Enter and the buttons,
// the container's back colour and the status line; and the page.
#include <gtest/gtest.h>

#include "office/flbrowser/FlBrowserPpg.h"
#include "office/flbrowser/tests/BrowserScene.h"
#include "platform/gdi/Display.h"
#include "platform/gdi/Surface.h"
#include "platform/gdi/WindowSurfaces.h"
#include "platform/ole/ControlHost.h"
#include "platform/win/Dialog.h"
#include "platform/win/DropFiles.h"
#include "platform/win/Input.h"

namespace {

using fm::Variant;
using fmbrowser::testing::BrowserScene;
namespace id = fmbrowser::id;

// Reads the control's own style bit. IsWindowVisible would also ask about the parents, and the
// container's window need not be on screen in these tests.
bool shown(HWND hwnd) { return (GetWindowLongPtr(hwnd, GWL_STYLE) & static_cast<LONG_PTR>(WS_VISIBLE)) != 0; }

// The last two numbers are width and height, not the right and bottom edges: left 277 and right
// 301 print as 277 and 24.
std::string rect_text(const RECT& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right - r.left) + ", " +
         std::to_string(r.bottom - r.top) + ")";
}

TEST_F(BrowserScene, AtDesignTimeThePageShowsTheProductPicture) {
  // The mode is set before the block is loaded, so the block already finds it while it loads and
  // makes its window.
  box.set_user_mode(false);
  add_loaded();
  fm::pump_pending();
  EXPECT_EQ(text("SourceHTML"), "<img src=\"c:\\FM\\Flowmesh\\flowmesh20.gif\">");
  EXPECT_NE(box.trace().find(R"(DocumentComplete("about:blank"), DocumentComplete("about:blank"))"), std::string::npos)
      << box.trace();
  remove();

  // The same load in run mode is the counterpart: no page source and not a single event, even
  // after the pending messages have run.
  box.set_user_mode(true);
  add_loaded();
  fm::pump_pending();
  EXPECT_EQ(text("SourceHTML"), "");
  EXPECT_EQ(box.trace(), "");
}

TEST_F(BrowserScene, TheControlsArePlacedForTheShowFlags) {
  add_loaded();
  struct Case {
    bool toolbar, status;
    const char* view;
  } cases[] = {{false, false, "(0, 0, 301, 153)"},
               {true, false, "(0, 27, 301, 126)"},
               {false, true, "(0, 0, 301, 140)"},
               {true, true, "(0, 27, 301, 113)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.toolbar) + std::to_string(c.status));
    put("ShowToolbar", Variant(c.toolbar));
    put("ShowStatusbar", Variant(c.status));
    EXPECT_EQ(rect_text(place(id::View)), c.view);
    const auto ex = static_cast<DWORD>(GetWindowLongPtr(item(id::View), GWL_EXSTYLE));
    // The view has its sunken edge as soon as either bar is shown, and loses it when it fills the
    // block alone.
    EXPECT_EQ((ex & WS_EX_CLIENTEDGE) != 0, c.toolbar || c.status);
    for (int control : {id::Back, id::Forward, id::Stop, id::Refresh, id::Home, id::Search, id::Address, id::Go})
      EXPECT_EQ(shown(item(control)), c.toolbar) << control;
    EXPECT_EQ(shown(item(id::Status)), c.status);
  }
  // These places belong to the last case, with both bars shown. Go ends at the right edge (277 +
  // 24 = 301), the address box stops two pixels before it (146 + 129 = 275), and the status line
  // ends at the bottom (140 + 13 = 153).
  EXPECT_EQ(rect_text(place(id::Go)), "(277, 0, 24, 26)");
  EXPECT_EQ(rect_text(place(id::Address)), "(146, 0, 129, 26)");
  EXPECT_EQ(rect_text(place(id::Status)), "(2, 140, 299, 13)");

  // Narrower than 301: Go and the address box stay where the template put them.
  remove();
  // The size is given at 15 units to the pixel, so this is 280 x 153 pixels. Go's expected left of
  // 394 then lies outside the block, while the view still follows the block's width.
  box.sized(280 * 15, 153 * 15);
  add_loaded();
  put("ShowToolbar", Variant(true));
  EXPECT_EQ(rect_text(place(id::Go)), "(394, 0, 24, 26)");
  EXPECT_EQ(rect_text(place(id::Address)), "(145, 0, 246, 26)");
  EXPECT_EQ(rect_text(place(id::View)), "(0, 27, 280, 126)");
}

TEST_F(BrowserScene, ADroppedFileRunsTheBlockOnceEvenWhenControlInIsWired) {
  page("C:\\docs\\a.htm", "<title>Dropped</title>");
  add_loaded();
  put("ControlIn", Variant(0));  // runs once, and wires ControlIn
  put("Address", Variant("about:blank"));  // waits for a ControlIn that does not come
  fm::pump_pending();
  box.clear_trace();
  // Two files are dropped, but only the first becomes the address and is navigated to; the trace
  // below holds a single RunBlock.
  ASSERT_TRUE(fm::input::drop_files(item(id::View), POINT{10, 10}, {"C:\\docs\\a.htm", "C:\\docs\\b.htm"}));
  fm::pump_pending();
  EXPECT_EQ(text("Address"), "C:\\docs\\a.htm");
  EXPECT_EQ(box.trace(), std::string(R"(OnChanged(1), RunBlock, BeforeNavigate("C:\docs\a.htm",Empty,Empty,&False), )"
                                     R"(ErrorOut(self,0,""), ValidateGroup(1), ValidateGroup(3), ValidateGroup(4), ControlOut, )") +
                             R"(DownloadBegin, ProgressChange(0,100), NavigateComplete("C:\docs\a.htm"), TitleChange("Dropped"), )"
                             R"(ProgressChange(100,100), DownloadComplete, DocumentComplete("C:\docs\a.htm"), StatusTextChange("Done"))");
  // The drop's handle must have been released by the time the run is over.
  EXPECT_EQ(fm::input::open_drops(), 0u);

  // With the property off the view no longer accepts the drop at all, so the helper reports false.
  put("RegisterAsDropTarget", Variant(false));
  EXPECT_FALSE(fm::input::drop_files(item(id::View), POINT{10, 10}, {"C:\\docs\\a.htm"}));
}

TEST_F(BrowserScene, EnterAndTheButtonsDriveTheView) {
  page("C:\\docs\\a.htm", "<title>A</title>");
  page("C:\\docs\\b.htm", "<title>B</title>");
  add_loaded();
  put("ShowToolbar", Variant(true));
  // Collects the addresses navigated to since the last call, joined by spaces so that a double
  // navigation would show. The text BeforeNavigate, its bracket and the opening quote take 16
  // characters, so the address starts at 16 and runs to the next quote. Clearing the trace makes
  // the next call start afresh.
  const auto navigations = [this] {
    std::string seen;
    for (const std::string& e : box.entries())
      if (e.rfind("BeforeNavigate(", 0) == 0) seen += (seen.empty() ? "" : " ") + e.substr(16, e.find('"', 16) - 16);
    box.clear_trace();
    return seen;
  };
  // Enter in the address box: one navigation to its text.
  SetFocus(item(id::Address));
  SetDlgItemText(dialog(), id::Address, "C:\\docs\\a.htm");
  fm::input::key_press(VK_RETURN);
  fm::pump_pending();
  EXPECT_EQ(navigations(), "C:\\docs\\a.htm");
  SetDlgItemText(dialog(), id::Address, "C:\\docs\\b.htm");
  fm::dialog::press(dialog(), id::Go);
  fm::pump_pending();
  EXPECT_EQ(navigations(), "C:\\docs\\b.htm");

  // The order of the cases matters, because each click starts from the history the one before
  // left. After a.htm and b.htm, Back returns to a.htm, Forward goes to b.htm again, and Refresh
  // reloads that page.
  struct Case {
    int button;
    const char* goes_to;
  } cases[] = {{id::Back, "C:\\docs\\a.htm"},   {id::Forward, "C:\\docs\\b.htm"}, {id::Refresh, "C:\\docs\\b.htm"},
               {id::Home, "about:blank"},       {id::Search, "about:blank"}};
  for (const Case& c : cases) {
    SendMessage(item(c.button), BM_CLICK, 0, 0);
    fm::pump_pending();
    EXPECT_EQ(navigations(), c.goes_to) << c.button;
  }
  // No messages are pumped between Navigate and the click on Stop, so the load is still under way
  // when it is stopped. Pumping here would let it finish first.
  ASSERT_EQ(call("Navigate", Variant("C:\\docs\\a.htm")), S_OK);
  box.clear_trace();
  SendMessage(item(id::Stop), BM_CLICK, 0, 0);
  fm::pump_pending();
  EXPECT_EQ(box.trace(), "DownloadComplete");
  // At the history's end Forward fails: the block keeps the code.
  SendMessage(item(id::Forward), BM_CLICK, 0, 0);
  EXPECT_EQ(get("StatusCode").lVal, E_FAIL);
}

TEST_F(BrowserScene, ThePreTranslationTakesEnterOnlyInTheAddressBox) {
  page("C:\\docs\\a.htm", "<title>A</title>");
  add_loaded();
  put("ShowToolbar", Variant(true));
  fm::pump_pending();
  // The address is filled in before the cases run, so the empty results for Go and the view come
  // from where the focus is and not from an empty box.
  SetDlgItemText(dialog(), id::Address, "C:\\docs\\a.htm");
  struct Case {
    int focus;
    int taken;  // key messages the block took from the loop
    const char* navigations;
  } cases[] = {{id::Address, 2, "C:\\docs\\a.htm"}, {id::Go, 0, ""}, {id::View, 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focus);
    box.clear_trace();
    SetFocus(item(c.focus));
    fm::input::key_press(VK_RETURN);
    // The host's loop: each key message is offered to the block before it is translated and dispatched.
    int taken = 0;
    MSG m{};
    // Only key messages are taken out here; anything else the block posts waits for pump_pending
    // below. A message the block takes skips TranslateMessage, so a taken key-down produces no
    // WM_CHAR.
    while (PeekMessage(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
      if (block->PreTranslateAccelerator(&m)) {
        ++taken;
        continue;
      }
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    fm::pump_pending();
    EXPECT_EQ(taken, c.taken);
    std::string seen;
    for (const std::string& e : box.entries())
      if (e.rfind("BeforeNavigate(", 0) == 0) seen += (seen.empty() ? "" : " ") + e.substr(16, e.find('"', 16) - 16);
    EXPECT_EQ(seen, c.navigations);
  }
}

TEST_F(BrowserScene, TheViewStartsFromTheTemplatesStateThenTheBlocksSettings) {
  // Asks the control inside the host window to save itself and returns the bytes as hex. FALSE
  // leaves the control's dirty flag as it was, so looking at the state does not alter it.
  const auto view_state = [this] {
    const fm::ole::ControlHost* host = fm::ole::ControlHost::from_window(item(id::View));
    auto out = fm::ole::MemoryStream::create();
    EXPECT_NE(host, nullptr);
    if (host) {
      EXPECT_EQ(fm::ComPtr<IUnknown>(host->control()).query<IPersistStreamInit>()->Save(out.get(), FALSE), S_OK);
    }
    return out->hex();
  };
  // The template's place, 375 x 187 pixels, in 1/100 mm; Offline and Silent off.
  add_loaded();
  // The numbers are little-endian: c2260000 is 0x26C2, or 9922, and 375 pixels at 96 to the inch
  // are 375 * 2540 / 96 = 9921.9. Likewise 54130000 is 4948, from 187 pixels. The last two are the
  // flags.
  EXPECT_EQ(view_state(), "c2260000" "54130000" "00000000" "00000000");
  remove();

  fmbrowser::BrowserSettings settings;
  settings.offline = true;
  settings.silent = true;
  auto s = fm::ole::MemoryStream::create();
  ASSERT_EQ(fmbrowser::write_browser_settings(s.get(), settings), S_OK);
  add_from_stream(s->bytes());
  // The size is still the template's; the block's settings have changed only the two flags.
  EXPECT_EQ(view_state(), "c2260000" "54130000" "01000000" "01000000");
}

TEST_F(BrowserScene, TheBlocksHandlersGetTheViewsCancelFlags) {
  // A picture as a link to a new window covers a known place of the view.
  page("C:\\docs\\links.htm", "<a href=\"b.htm\" target=\"_blank\"><img src=\"x.gif\" width=200 height=100></a>");
  page("C:\\docs\\b.htm", "<title>B</title>");
  add_loaded();
  bool cancel_navigation = false, cancel_window = false;
  // COM passes arguments in reverse order, so rgvarg[0] is the last one, the cancel flag, passed
  // by reference. The lambda captures both switches by reference, which lets the test flip them
  // between clicks without connecting again.
  const auto handler = fm::connect_events(block->unknown(), [&](DISPID dispid, DISPPARAMS* p) {
    if (dispid == fmbrowser::ev::BeforeNavigate && cancel_navigation) *p->rgvarg[0].pboolVal = VARIANT_TRUE;
    if (dispid == fmbrowser::ev::NewWindow && cancel_window) *p->rgvarg[0].pboolVal = VARIANT_TRUE;
  });
  ASSERT_EQ(call("Navigate", Variant("C:\\docs\\links.htm")), S_OK);
  fm::pump_pending();
  const HWND view = GetWindow(item(id::View), GW_CHILD);
  UpdateWindow(view);
  box.clear_trace();
  cancel_window = true;
  // The point lies inside the picture's 200 x 100 pixels, so the click lands on the link.
  fm::input::click(view, 50, 50);
  fm::pump_pending();
  // The trace's recorder saw the flags before the handler set them; what follows shows they took.
  EXPECT_EQ(box.trace(), "NewWindow(&Nothing,&False)");

  cancel_window = false;
  cancel_navigation = true;
  box.clear_trace();
  fm::input::click(view, 50, 50);
  fm::pump_pending();
  // With the new window allowed, the navigation to b.htm is announced and then cancelled: no
  // download event follows, and the address stays that of the first page.
  EXPECT_EQ(box.trace(), R"(NewWindow(&Nothing,&False), BeforeNavigate("C:\docs\b.htm",Empty,Empty,&False))");
  EXPECT_EQ(text("ActualAddress"), "C:\\docs\\links.htm");
}

TEST_F(BrowserScene, TheBackColourTheButtonsPicturesAndTheStatusLine) {
  fm::gdi::set_display_colours(0);
  add_loaded();
  put("ShowToolbar", Variant(true));
  put("ShowStatusbar", Variant(true));
  ShowWindow(box.window(), SW_SHOW);
  // The colour is set after the block is loaded and shown, so the test covers a change the
  // container makes at run time, not just the value found at the start.
  box.container().set_back_color(0x00C0FFC0);
  fm::pump_pending();
  UpdateWindow(dialog());
  // Between the Search button and the address box the dialog's own ground shows.
  EXPECT_EQ(fm::gdi::window_surface(dialog())->rgb_at(145, 5), COLORREF(0x00C0FFC0));
  // The navigation buttons show their pictures on the button face: Back's arrow, Stop's red sign.
  for (int b : {id::Back, id::Stop}) UpdateWindow(item(b));
  // Positions are relative to each button's own window: (13, 13) falls on the arrow, (6, 6) on the
  // bare face beside it.
  EXPECT_EQ(fm::gdi::window_surface(item(id::Back))->rgb_at(13, 13), COLORREF(GetSysColor(COLOR_BTNTEXT)));
  EXPECT_EQ(fm::gdi::window_surface(item(id::Back))->rgb_at(6, 6), COLORREF(GetSysColor(COLOR_BTNFACE)));
  EXPECT_EQ(fm::gdi::window_surface(item(id::Stop))->rgb_at(12, 13), RGB(192, 0, 0));

  call("Navigate", Variant("about:blank"));
  fm::pump_pending();
  char shown[32] = {};
  GetWindowText(item(id::Status), shown, sizeof shown);
  EXPECT_STREQ(shown, "Done");
  EXPECT_EQ(text("StatusText"), "Done");
}

// A block stand-in for the page: it records the puts and refuses the one named.
class RefusingBlock final : public fm::DispatchObject<RefusingBlock> {
 public:
  static const fm::DispatchTable& dispatch_table();
  // The log is held by reference and shared by several objects, so it must outlive them; the test
  // declares it before it makes them.
  explicit RefusingBlock(std::string refuse, std::string& log) : m_refuse(std::move(refuse)), m_log(log) {}
  // N is the property's place in kNames, and the dispatch table must use the same order. The name
  // is logged before the refusal is decided, so a refused put is in the log too. An empty refuse
  // text matches no name, and such an object accepts everything.
  template <int N>
  HRESULT put(const VARIANT&) {
    static const char* const kNames[] = {"Address", "RegisterAsDropTarget", "ShowStatusbar", "ShowToolbar", "Offline",
                                         "Silent"};
    m_log += std::string(m_log.empty() ? "" : ", ") + kNames[N];
    return m_refuse == kNames[N] ? E_FAIL : S_OK;
  }
  template <int N>
  HRESULT get(VARIANT* out) {
    *out = N == 0 ? Variant("C:\\x.htm").detach() : Variant(false).detach();
    return S_OK;
  }

 private:
  std::string m_refuse;
  std::string& m_log;
};

const fm::DispatchTable& RefusingBlock::dispatch_table() {
  using M = fm::Members<RefusingBlock>;
  using C = RefusingBlock;
  static const fm::DispatchTable table(
      fm::guid("{7D3A1C52-0E44-4B7A-9C1D-2B5E8F903A61}"), "Refusing",
      {M::prop<&C::get<0>, &C::put<0>, VT_VARIANT>("Address", 1),
       M::prop<&C::get<1>, &C::put<1>, VT_VARIANT>("RegisterAsDropTarget", 5),
       M::prop<&C::get<2>, &C::put<2>, VT_VARIANT>("ShowStatusbar", 22),
       M::prop<&C::get<3>, &C::put<3>, VT_VARIANT>("ShowToolbar", 21),
       M::prop<&C::get<4>, &C::put<4>, VT_VARIANT>("Offline", 3),
       M::prop<&C::get<5>, &C::put<5>, VT_VARIANT>("Silent", 6)});
  return table;
}

TEST_F(BrowserScene, ThePageShowsTheFirstBlockAndPutsToEach) {
  add_loaded(false);
  put("Address", Variant("C:\\docs\\a.htm"));
  put("ShowToolbar", Variant(true));
  put("Silent", Variant(true));
  std::string log;
  auto other = fm::make_object<RefusingBlock>("", log);
  auto page = fm::make_object<fmbrowser::FlBrowserPpg>();
  // The two objects differ in Address, RegisterAsDropTarget, ShowToolbar and Silent, so the checks
  // below can tell that the page shows the first one's values.
  IUnknown* objects[] = {block->unknown(), other->unknown()};
  ASSERT_EQ(page->SetObjects(2, objects), S_OK);
  ASSERT_EQ(page->Activate(nullptr, nullptr, TRUE), S_OK);
  namespace p = fmbrowser::page_id;
  EXPECT_EQ(page->text(p::Address), "C:\\docs\\a.htm");
  EXPECT_TRUE(page->checked(p::RegisterAsDropTarget));
  EXPECT_TRUE(page->checked(p::ShowToolbar));
  EXPECT_FALSE(page->checked(p::ShowStatusbar));
  EXPECT_TRUE(page->checked(p::Silent));
  EXPECT_FALSE(page->checked(p::Offline));
  page->check(p::Offline, true);
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  EXPECT_EQ(get("Offline").boolVal, VARIANT_TRUE);
  // Only Offline was changed on the page, yet Apply puts all six properties, in this order.
  EXPECT_EQ(log, "Address, RegisterAsDropTarget, ShowStatusbar, ShowToolbar, Offline, Silent");

  // A refused put ends the Apply there, and the page stays dirty.
  log.clear();
  auto refusing = fm::make_object<RefusingBlock>("ShowStatusbar", log);
  IUnknown* refused[] = {refusing->unknown()};
  ASSERT_EQ(page->SetObjects(1, refused), S_OK);
  page->check(p::Offline, false);
  EXPECT_EQ(page->Apply(), E_FAIL);
  // The refused property is the last one logged: Offline and Silent are not tried once a put has
  // failed.
  EXPECT_EQ(log, "Address, RegisterAsDropTarget, ShowStatusbar");
  EXPECT_EQ(page->IsPageDirty(), S_OK);
}

}  // namespace
