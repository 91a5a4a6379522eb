// The web view stand-in: the events of a load in order, local files and their documents, refused addresses,
// cancel, stop and the history; the innerHTML it gives for the markup browsers meet; and, hosted in a window, the
// page's picture and its links.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/com/ClassRegistry.h"
#include "platform/forms/tests/Golden.h"
#include "platform/gdi/Display.h"
#include "platform/gdi/Gdi.h"
#include "platform/ole/ControlHost.h"
#include "platform/ole/Stream.h"
#include "platform/services/Process.h"
#include "platform/standins/webview/PageRenderer.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Events.h"
#include "platform/services/MachineRoot.h"
#include "platform/standins/webview/HtmlDocument.h"
#include "platform/standins/webview/HtmlSerializer.h"
#include "platform/standins/webview/WebView.h"
#include "platform/win/Messages.h"
#include "testing/Deliverables.h"

namespace {

using fm::ComPtr;
using fm::Variant;
using fmweb::IHTMLDocument2;
using fmweb::IHTMLElement;
using fmweb::IWebBrowser2;

// What a sink saw, "BeforeNavigate2(about:blank), DownloadBegin, ...".
std::string describe_event(DISPID dispid, const DISPPARAMS* p) {
  // Arguments come last first.
  const auto arg = [p](UINT i) -> const VARIANT& { return p->rgvarg[p->cArgs - 1 - i]; };
  // Looks through one level of by-reference variant, so an address passed as VT_VARIANT | VT_BYREF
  // reads as its string; a value that is no string goes to fm::describe.
  const auto text = [](const VARIANT& v) {
    const VARIANT* x = v.vt == (VT_VARIANT | VT_BYREF) ? v.pvarVal : &v;
    return x->vt == VT_BSTR ? fm::bstr_to_utf8(x->bstrVal) : fm::describe(*x);
  };
  // The navigation events carry the address as their second argument, arg(1), which lies at
  // rgvarg[cArgs - 2]; title and status text come first, at arg(0).
  switch (dispid) {
    case fmweb::event::BeforeNavigate2: return "BeforeNavigate2(" + text(arg(1)) + ")";
    case fmweb::event::NavigateComplete2: return "NavigateComplete2(" + text(arg(1)) + ")";
    case fmweb::event::DocumentComplete: return "DocumentComplete(" + text(arg(1)) + ")";
    case fmweb::event::TitleChange: return "TitleChange(" + text(arg(0)) + ")";
    case fmweb::event::StatusTextChange: return "StatusTextChange(" + text(arg(0)) + ")";
    case fmweb::event::ProgressChange:
      return "ProgressChange(" + std::to_string(arg(0).lVal) + "," + std::to_string(arg(1).lVal) + ")";
    case fmweb::event::DownloadBegin: return "DownloadBegin";
    case fmweb::event::DownloadComplete: return "DownloadComplete";
    case fmweb::event::NewWindow2: return "NewWindow2";
    // An event without a case still enters the trace by its number, so the exact comparisons of
    // the tests fail on it instead of missing it.
    default: return "#" + std::to_string(dispid);
  }
}

// The fixture gives a test a new browser whose events are written, in order, into one trace
// string. A load goes on when messages are pumped, so tests call navigate, then fm::pump_pending,
// then compare the trace. The two cancel flags are read by the sink while an event is being
// raised, so they must be set before the call that raises it.
class WebView : public ::testing::Test {
 protected:
  void SetUp() override {
    // The class has to be registered before CoCreateInstance can find it by its CLSID.
    ASSERT_EQ(fm::testing::register_deliverables({"FmWebView"}), S_OK);
    ASSERT_EQ(CoCreateInstance(fmweb::CLSID_WebView, nullptr, CLSCTX_INPROC_SERVER, IWebBrowser2::iid,
                               browser.put_void()),
              S_OK);
    listen();
    // page() opens its file with an ofstream, which makes no directories, so the folder must exist
    // first.
    std::filesystem::create_directories(fm::map_path("C:\\help"));
  }
  void TearDown() override {
    // The sink holds this fixture's address and writes to trace, so the connection is let go
    // before the browser and the window are taken down.
    connection = fm::EventConnection();
    browser = nullptr;
    if (top) DestroyWindow(top);
  }
  // Connects the sink to whatever browser currently holds; the assignment replaces the earlier
  // connection. It has to run again whenever browser is changed, or the trace stays empty.
  void listen() {
    connection = fm::connect_events(browser.get(), [this](DISPID dispid, DISPPARAMS* p) {
      trace += (trace.empty() ? "" : ", ") + describe_event(dispid, p);
      // The cancel flag is the event's last argument and therefore rgvarg[0], a pointer the sink
      // writes through. The event is traced before it is answered, so a refused navigation still
      // shows its BeforeNavigate2.
      if (dispid == fmweb::event::BeforeNavigate2 && cancel) *p->rgvarg[0].pboolVal = VARIANT_TRUE;
      if (dispid == fmweb::event::NewWindow2 && cancel_new_window) *p->rgvarg[0].pboolVal = VARIANT_TRUE;
    });
  }
  // The view hosted as control 201 of a window of width x height pixels; the browser is then the hosted one.
  HWND host(int width, int height) {
    WNDCLASS wc{};
    wc.lpfnWndProc = &DefWindowProc;
    wc.lpszClassName = "WebViewTestFrame";
    // The result is not looked at: a second hosted test in the same process finds the class
    // already registered, and CreateWindowEx works with that one.
    RegisterClass(&wc);
    // A popup without border or caption has a client area of exactly width x height, so the
    // control fills the window and the places from link_place hold in view coordinates.
    top = CreateWindowEx(0, "WebViewTestFrame", "", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                         nullptr, nullptr);
    // Starts as a failure, so a create that leaves the result unwritten fails the check below.
    HRESULT hr = E_FAIL;
    fm::ole::ControlHost* h =
        fm::ole::ControlHost::create(top, 201, fm::guid_string(fmweb::CLSID_WebView), RECT{0, 0, width, height}, &hr);
    EXPECT_EQ(hr, S_OK);
    if (!h) return nullptr;
    // The browser made in SetUp is dropped here for the one inside the control, which is why
    // listen() follows.
    browser = fm::ComPtr<IUnknown>(h->control()).query<IWebBrowser2>();
    listen();
    HWND view = nullptr;
    // The view's own window is what the clicks are sent to. It stays null when the control offers
    // no in-place object, and the callers check for that.
    if (auto w = fm::ComPtr<IUnknown>(h->control()).query<IOleInPlaceObject>()) w->GetWindow(&view);
    return view;
  }
  // Where the view put the n-th piece of a link, laid out as it lays it out.
  static RECT link_place(const std::string& html, int width, int link) {
    // Parses and lays out the same markup a second time at the given width; the result matches the
    // view only if that width is the view's own.
    const auto root = fmweb::parse_html_document(html);
    HDC dc = CreateCompatibleDC(nullptr);
    fmweb::PageRenderer r;
    r.layout(dc, *fmweb::find_element(*root, "body"), width);
    DeleteDC(dc);
    // A link that wraps has several pieces, and the first one found is returned. Links are
    // numbered from 0 in page order.
    for (const auto& p : r.pieces())
      if (p.link == link) return p.place;
    // An empty rectangle means no such link; the click helper tests left < right to catch it.
    return RECT{};
  }
  // The result tells only whether the navigation was accepted; the document is there after the
  // next pump.
  HRESULT navigate(const std::string& url) {
    fm::Bstr b(url);
    return browser->Navigate(b.get(), nullptr, nullptr, nullptr, nullptr);
  }
  static void page(const char* windows, const std::string& html) {
    // Binary mode keeps the bytes as given, and the temporary stream is closed at the end of the
    // statement, so the file is complete when page() returns.
    std::ofstream(fm::map_path(windows), std::ios::binary) << html;
  }
  ComPtr<IHTMLDocument2> document() {
    ComPtr<IDispatch> d;
    EXPECT_EQ(browser->get_Document(d.put()), S_OK);
    // Null until a first document exists. title() and body() use the result without a check, so
    // they may be called only after a load has finished.
    return d ? d.query<IHTMLDocument2>() : nullptr;
  }
  std::string title() {
    fm::Bstr t;
    document()->get_title(t.put());
    return t.utf8();
  }
  std::string body() {
    ComPtr<IHTMLElement> b;
    document()->get_body(b.put());
    fm::Bstr html;
    b->get_innerHTML(html.put());
    return html.utf8();
  }
  std::pair<bool, LONG> state() {
    VARIANT_BOOL busy = 0;
    // Starts at -1, which is none of the ready states, so a getter that writes nothing shows up in
    // the comparison.
    LONG ready = -1;
    browser->get_Busy(&busy);
    browser->get_ReadyState(&ready);
    return {busy != 0, ready};
  }

  ComPtr<IWebBrowser2> browser;
  fm::EventConnection connection;
  std::string trace;
  bool cancel = false;
  bool cancel_new_window = false;
  HWND top = nullptr;
};

TEST_F(WebView, ALoadTellsItsStepsAtTheNextPump) {
  EXPECT_EQ(state(), std::make_pair(false, LONG{0}));
  ASSERT_EQ(navigate("about:blank"), S_OK);
  // BeforeNavigate2 is raised inside the Navigate call itself, and the view is already busy with
  // ready state 1 when it returns; the other events wait for the pump.
  EXPECT_EQ(trace, "BeforeNavigate2(about:blank)");
  EXPECT_EQ(state(), std::make_pair(true, LONG{1}));
  trace.clear();
  fm::pump_pending();
  EXPECT_EQ(trace,
            "DownloadBegin, ProgressChange(0,100), NavigateComplete2(about:blank), TitleChange(about:blank), "
            "ProgressChange(100,100), DownloadComplete, DocumentComplete(about:blank), StatusTextChange(Done)");
  EXPECT_EQ(state(), std::make_pair(false, LONG{4}));
  // The page has no title of its own. TitleChange carried the address in its place, but the
  // document still reports an empty title.
  EXPECT_EQ(title(), "");
  EXPECT_EQ(body(), "");
}

TEST_F(WebView, ALocalFileIsParsedAsBrowsersReadIt) {
  page("C:\\help\\page.htm", "<TITLE>Help</TITLE><P>Hello <B>you</B>&amp;");
  // Three spellings of one file: a plain path, a file address with forward slashes, and one in
  // other letter case whose %2E stands for the dot.
  for (const char* address : {"C:\\help\\page.htm", "file:///C:/help/page.htm", "file:///c:/HELP/page%2Ehtm"}) {
    trace.clear();
    ASSERT_EQ(navigate(address), S_OK) << address;
    fm::pump_pending();
    EXPECT_NE(trace.find("TitleChange(Help)"), std::string::npos) << trace;
    EXPECT_EQ(title(), "Help");
    // The parser lower-cases the tag names and closes the open paragraph, and the ampersand is
    // escaped again on the way out.
    EXPECT_EQ(body(), "<p>Hello <b>you</b>&amp;</p>");
  }
  ComPtr<IHTMLElement> b;
  document()->get_body(b.put());
  // Markup put into the body goes through the same reading: the open P gains its end tag, while BR
  // has none to gain.
  fm::Bstr fragment("<P>x<BR>y");
  ASSERT_EQ(b->put_innerHTML(fragment.get()), S_OK);
  EXPECT_EQ(body(), "<p>x<br>y</p>");
  fm::Bstr t("Renamed");
  ASSERT_EQ(document()->put_title(t.get()), S_OK);
  EXPECT_EQ(title(), "Renamed");
}

TEST_F(WebView, OtherAddressesFailAtOnce) {
  struct Case {
    const char* address;
    HRESULT code;
  } cases[] = {{"http://example.org", E_NOTIMPL}, {"about:home", E_NOTIMPL}, {"C:\\help\\none.htm", HRESULT(0x80070002)}};
  for (const Case& c : cases) {
    trace.clear();
    EXPECT_EQ(navigate(c.address), c.code) << c.address;
    // The error text must name the address asked for; the description is taken once for each case
    // so that the next case reads its own.
    EXPECT_NE(fm::take_error_description().find(c.address), std::string::npos) << c.address;
    fm::pump_pending();
    // A refused address is still announced first, and the pump adds nothing after it.
    EXPECT_EQ(trace, "BeforeNavigate2(" + std::string(c.address) + ")");
    EXPECT_EQ(state().first, false);
  }
}

TEST_F(WebView, CancelStopAndTheHistory) {
  cancel = true;
  // A cancelled navigation is no error: Navigate returns S_OK, and the ready state falls back to 0
  // because no document was there before.
  ASSERT_EQ(navigate("about:blank"), S_OK);
  fm::pump_pending();
  EXPECT_EQ(trace, "BeforeNavigate2(about:blank)");
  EXPECT_EQ(state(), std::make_pair(false, LONG{0}));
  cancel = false;

  page("C:\\help\\one.htm", "<title>One</title>");
  page("C:\\help\\two.htm", "<title>Two</title>");
  // The cancelled about:blank left no history entry, so there is nothing to go back to.
  EXPECT_EQ(browser->GoBack(), E_FAIL);
  ASSERT_EQ(navigate("C:\\help\\one.htm"), S_OK);
  fm::pump_pending();
  ASSERT_EQ(navigate("C:\\help\\two.htm"), S_OK);
  fm::pump_pending();
  EXPECT_EQ(browser->GoForward(), E_FAIL);
  // A history step is a load like any other and shows its page after the pump.
  ASSERT_EQ(browser->GoBack(), S_OK);
  fm::pump_pending();
  EXPECT_EQ(title(), "One");
  ASSERT_EQ(browser->GoForward(), S_OK);
  fm::pump_pending();
  EXPECT_EQ(title(), "Two");

  // A stopped load only ends; the page shown stays.
  ASSERT_EQ(navigate("C:\\help\\one.htm"), S_OK);
  // Cleared after Navigate, so its BeforeNavigate2 is out of the way and the trace holds just what
  // Stop causes.
  trace.clear();
  ASSERT_EQ(browser->Stop(), S_OK);
  fm::pump_pending();
  EXPECT_EQ(trace, "DownloadComplete");
  EXPECT_EQ(title(), "Two");
  // The ready state is 4 again, since page two is still shown; after the cancelled first
  // navigation it was 0.
  EXPECT_EQ(state(), std::make_pair(false, LONG{4}));
}

// The link numbers used by the click test follow this order: 0 is the plain link, 1 the one with
// target _blank, 2 the program and 3 the script. The relative two.htm is resolved against the
// page's folder, C:\help.
const char kLinkPage[] =
    "<title>Links</title><h1>Contents</h1><p>Read <a href=\"two.htm\">the next page</a> or "
    "<a href=\"two.htm\" target=\"_blank\">a new one</a>.</p>"
    "<p><img src=\"c:\\FM\\Flowmesh\\flowmesh20.gif\" width=\"120\" height=\"40\"> and a text long enough to "
    "wrap onto the next line of the page</p><ul><li><a href=\"C:\\Windows\\calc.exe\">calc</a>"
    "<li><a href=\"javascript:run()\">script</a></ul>";

TEST_F(WebView, TheHostedPagesPictureMatchesItsPng) {
  // Fixed before the window is made and drawn, since the picture is compared with a stored one.
  fm::gdi::set_display_colours(0);
  page("C:\\help\\links.htm", kLinkPage);
  ASSERT_NE(host(300, 150), nullptr);
  ASSERT_EQ(navigate("C:\\help\\links.htm"), S_OK);
  fm::pump_pending();
  EXPECT_TRUE(formstest::matches_golden(formstest::shot_of(top), "webview-links"));
}

TEST_F(WebView, AClickedLinkNavigatesAndNothingElse) {
  page("C:\\help\\links.htm", kLinkPage);
  page("C:\\help\\two.htm", "<title>Two</title>");
  HWND view = host(300, 150);
  ASSERT_NE(view, nullptr);
  const auto click = [&](int link) {
    // Every click starts from the links page again, because a followed link leaves the view on
    // page two. A failed ASSERT in here leaves only the lambda, and the test itself goes on.
    ASSERT_EQ(navigate("C:\\help\\links.htm"), S_OK);
    fm::pump_pending();
    UpdateWindow(view);
    const RECT at = link_place(kLinkPage, 300, link);
    ASSERT_LT(at.left, at.right) << link;
    trace.clear();
    fm::input::click(view, (at.left + at.right) / 2, (at.top + at.bottom) / 2);
    fm::pump_pending();
  };
  const std::string two =
      "BeforeNavigate2(C:\\help\\two.htm), DownloadBegin, ProgressChange(0,100), NavigateComplete2(C:\\help\\two.htm), "
      "TitleChange(Two), ProgressChange(100,100), DownloadComplete, DocumentComplete(C:\\help\\two.htm), "
      "StatusTextChange(Done)";
  click(0);
  EXPECT_EQ(trace, two);
  click(1);
  // A new window that nobody refuses opens in this same view, so the events of a plain click
  // follow NewWindow2.
  EXPECT_EQ(trace, "NewWindow2, " + two);
  cancel_new_window = true;
  click(1);
  // Once the sink refuses the new window, not even BeforeNavigate2 is raised.
  EXPECT_EQ(trace, "NewWindow2");
  // A program or a script behind a link is never started: the one is no page, the other no address here.
  fm::started_processes_reset();
  click(2);
  EXPECT_EQ(trace, "BeforeNavigate2(C:\\Windows\\calc.exe)");
  click(3);
  EXPECT_EQ(trace, "BeforeNavigate2(javascript:run())");
  EXPECT_TRUE(fm::started_processes().empty());
}

// What a host's template hands the view as its first state: the extent, then Offline and Silent, 32 bits each.
TEST_F(WebView, ItsSettingsAreTheExtentThenOfflineAndSilent) {
  struct Case {
    bool offline, silent;
    const char* tail;
  } cases[] = {{true, false, "0100000000000000"}, {false, true, "0000000001000000"}};
  // The flags are stored as 32-bit little-endian 1 or 0, so a set flag reads 01000000 in hex and
  // not as the all-ones bits of VARIANT_TRUE.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    ComPtr<IWebBrowser2> saved, loaded;
    ASSERT_EQ(CoCreateInstance(fmweb::CLSID_WebView, nullptr, CLSCTX_INPROC_SERVER, IWebBrowser2::iid, saved.put_void()), S_OK);
    ASSERT_EQ(CoCreateInstance(fmweb::CLSID_WebView, nullptr, CLSCTX_INPROC_SERVER, IWebBrowser2::iid, loaded.put_void()), S_OK);
    saved->put_Offline(c.offline ? VARIANT_TRUE : VARIANT_FALSE);
    saved->put_Silent(c.silent ? VARIANT_TRUE : VARIANT_FALSE);
    auto out = fm::ole::MemoryStream::create();
    ASSERT_EQ(saved.query<IPersistStreamInit>()->Save(out.get(), TRUE), S_OK);
    // 32 hex digits are 16 bytes: 8 for the extent and 4 for each flag. substr(16) below skips the
    // extent.
    ASSERT_EQ(out->hex().size(), 32u) << out->hex();
    EXPECT_EQ(out->hex().substr(16), c.tail);
    auto in = fm::ole::MemoryStream::create(out->bytes());
    ASSERT_EQ(loaded.query<IPersistStreamInit>()->Load(in.get()), S_OK);
    // 7 counts as true, so a getter that writes nothing fails the one flag that each case expects
    // to be false.
    VARIANT_BOOL offline = 7, silent = 7;
    loaded->get_Offline(&offline);
    loaded->get_Silent(&silent);
    EXPECT_EQ(offline != 0, c.offline);
    EXPECT_EQ(silent != 0, c.silent);
  }
}

TEST(HtmlSerializer, InnerHtmlIsDeterministic) {
  // The cases cover unquoted and mixed-case attributes, escaping in text and in attribute values,
  // elements without end tag, script text kept as it stands, comments, left-out end tags and
  // unknown tags.
  struct Case {
    const char* markup;
    const char* inner;
  } cases[] = {
      {"<DIV Class=a ID='x\"y'>a&nbsp;b &lt; c</DIV>", "<div class=\"a\" id=\"x&quot;y\">a&nbsp;b &lt; c</div>"},
      {"<img src=\"a&b.gif\"><hr><input type=text>", "<img src=\"a&amp;b.gif\"><hr><input type=\"text\">"},
      {"<p>t</p><script>if (a < b) x();</script><!-- note -->", "<p>t</p><script>if (a < b) x();</script><!-- note -->"},
      {"<ul><li>one<li>two</ul><p>unclosed", "<ul><li>one</li><li>two</li></ul><p>unclosed</p>"},
      {"<custom-tag data-x=1>t</custom-tag>", "<custom-tag data-x=\"1\">t</custom-tag>"},
      {"", ""},
  };
  for (const Case& c : cases) {
    const auto root = fmweb::parse_html_document(c.markup);
    // The parser supplies a body even for empty markup, so the check holds for the last case too.
    fmweb::HtmlNode* body = fmweb::find_element(*root, "body");
    ASSERT_NE(body, nullptr) << c.markup;
    EXPECT_EQ(fmweb::inner_html(*body), c.inner) << c.markup;
  }
}

// Pages are outside input: nesting past any stack, broken bytes and stray markup are read without harm.
TEST(HtmlSerializer, HostilePagesAreReadWithoutHarm) {
  std::string deep;
  // 200000 rounds of two tags open 400000 elements, so parsing, serializing, text gathering and
  // layout must not recurse once per level of the markup.
  for (int i = 0; i < 200000; ++i) deep += "<div><b>";
  deep += "bottom";
  const auto root = fmweb::parse_html_document(deep);
  fmweb::HtmlNode* body = fmweb::find_element(*root, "body");
  ASSERT_NE(body, nullptr);
  EXPECT_NE(fmweb::inner_html(*body).find("bottom"), std::string::npos);
  EXPECT_EQ(fmweb::text_content(*body), "bottom");
  HDC dc = CreateCompatibleDC(nullptr);
  fmweb::PageRenderer r;
  r.layout(dc, *body, 300);
  DeleteDC(dc);
  ASSERT_FALSE(r.pieces().empty());
  EXPECT_EQ(r.pieces().back().text, "bottom");

  // The end tags of what was taken out go too: what follows the deep part stays as deep as the page put it.
  std::string closed;
  // 300 divs are opened and 100 closed, so the paragraph belongs at depth 200. If the end tags of
  // divs that were taken out closed kept ones instead, it would land higher up.
  for (int i = 0; i < 300; ++i) closed += "<div>";
  closed += "x";
  for (int i = 0; i < 100; ++i) closed += "</div>";
  closed += "<p>after</p>";
  const auto tree = fmweb::parse_html_document(closed);
  const fmweb::HtmlNode* at = fmweb::find_element(*tree, "body");
  // The walk follows the last child while it is a div; it stops at the 200th, whose last child is
  // the paragraph.
  int divs = 0;
  while (at->children.back()->name == "div") at = at->children.back().get(), ++divs;
  EXPECT_EQ(divs, 200);
  EXPECT_EQ(at->children.back()->name, "p");

  // Broken UTF-8, crossed end tags, an unclosed cell, a comment and a tag that run to the end, and
  // numbers out of range. The check is that reading finishes with a body in the tree.
  for (const char* markup : {"<p>\xff\xfe<b>\x80</p></b></i>", "<table><tr><td>a</table></td>b", "<!--", "<a href=",
                             "<img width=99999999999 height=-4 src=>", "&#xFFFFFFFF;&#0;&bogus;"}) {
    const auto page = fmweb::parse_html_document(markup);
    ASSERT_NE(fmweb::find_element(*page, "body"), nullptr) << markup;
  }
}

}  // namespace
