// The web view stand-in: the events of a load in order, local files and their documents, refused addresses,
// cancel, stop and the history; and the innerHTML it gives for the markup browsers meet.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/com/ClassRegistry.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Events.h"
#include "platform/services/MachineRoot.h"
#include "platform/standins/webview/HtmlDocument.h"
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
  const auto text = [](const VARIANT& v) {
    const VARIANT* x = v.vt == (VT_VARIANT | VT_BYREF) ? v.pvarVal : &v;
    return x->vt == VT_BSTR ? fm::bstr_to_utf8(x->bstrVal) : fm::describe(*x);
  };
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
    default: return "#" + std::to_string(dispid);
  }
}

class WebView : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(fm::testing::register_deliverables({"FmWebView"}), S_OK);
    ASSERT_EQ(CoCreateInstance(fmweb::CLSID_WebView, nullptr, CLSCTX_INPROC_SERVER, IWebBrowser2::iid,
                               browser.put_void()),
              S_OK);
    connection = fm::connect_events(browser.get(), [this](DISPID dispid, DISPPARAMS* p) {
      trace += (trace.empty() ? "" : ", ") + describe_event(dispid, p);
      if (dispid == fmweb::event::BeforeNavigate2 && cancel) *p->rgvarg[0].pboolVal = VARIANT_TRUE;
    });
    std::filesystem::create_directories(fm::map_path("C:\\help"));
  }
  HRESULT navigate(const std::string& url) {
    fm::Bstr b(url);
    return browser->Navigate(b.get(), nullptr, nullptr, nullptr, nullptr);
  }
  static void page(const char* windows, const std::string& html) {
    std::ofstream(fm::map_path(windows), std::ios::binary) << html;
  }
  ComPtr<IHTMLDocument2> document() {
    ComPtr<IDispatch> d;
    EXPECT_EQ(browser->get_Document(d.put()), S_OK);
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
    LONG ready = -1;
    browser->get_Busy(&busy);
    browser->get_ReadyState(&ready);
    return {busy != 0, ready};
  }

  ComPtr<IWebBrowser2> browser;
  fm::EventConnection connection;
  std::string trace;
  bool cancel = false;
};

TEST_F(WebView, ALoadTellsItsStepsAtTheNextPump) {
  EXPECT_EQ(state(), std::make_pair(false, LONG{0}));
  ASSERT_EQ(navigate("about:blank"), S_OK);
  EXPECT_EQ(trace, "BeforeNavigate2(about:blank)");
  EXPECT_EQ(state(), std::make_pair(true, LONG{1}));
  trace.clear();
  fm::pump_pending();
  EXPECT_EQ(trace,
            "DownloadBegin, ProgressChange(0,100), NavigateComplete2(about:blank), TitleChange(about:blank), "
            "ProgressChange(100,100), DownloadComplete, DocumentComplete(about:blank), StatusTextChange(Done)");
  EXPECT_EQ(state(), std::make_pair(false, LONG{4}));
  EXPECT_EQ(title(), "");
  EXPECT_EQ(body(), "");
}

TEST_F(WebView, ALocalFileIsParsedAsBrowsersReadIt) {
  page("C:\\help\\page.htm", "<TITLE>Help</TITLE><P>Hello <B>you</B>&amp;");
  for (const char* address : {"C:\\help\\page.htm", "file:///C:/help/page.htm", "file:///c:/HELP/page%2Ehtm"}) {
    trace.clear();
    ASSERT_EQ(navigate(address), S_OK) << address;
    fm::pump_pending();
    EXPECT_NE(trace.find("TitleChange(Help)"), std::string::npos) << trace;
    EXPECT_EQ(title(), "Help");
    EXPECT_EQ(body(), "<p>Hello <b>you</b>&amp;</p>");
  }
  ComPtr<IHTMLElement> b;
  document()->get_body(b.put());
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
    EXPECT_NE(fm::take_error_description().find(c.address), std::string::npos) << c.address;
    fm::pump_pending();
    EXPECT_EQ(trace, "BeforeNavigate2(" + std::string(c.address) + ")");
    EXPECT_EQ(state().first, false);
  }
}

TEST_F(WebView, CancelStopAndTheHistory) {
  cancel = true;
  ASSERT_EQ(navigate("about:blank"), S_OK);
  fm::pump_pending();
  EXPECT_EQ(trace, "BeforeNavigate2(about:blank)");
  EXPECT_EQ(state(), std::make_pair(false, LONG{0}));
  cancel = false;

  page("C:\\help\\one.htm", "<title>One</title>");
  page("C:\\help\\two.htm", "<title>Two</title>");
  EXPECT_EQ(browser->GoBack(), E_FAIL);
  ASSERT_EQ(navigate("C:\\help\\one.htm"), S_OK);
  fm::pump_pending();
  ASSERT_EQ(navigate("C:\\help\\two.htm"), S_OK);
  fm::pump_pending();
  EXPECT_EQ(browser->GoForward(), E_FAIL);
  ASSERT_EQ(browser->GoBack(), S_OK);
  fm::pump_pending();
  EXPECT_EQ(title(), "One");
  ASSERT_EQ(browser->GoForward(), S_OK);
  fm::pump_pending();
  EXPECT_EQ(title(), "Two");

  // A stopped load only ends; the page shown stays.
  ASSERT_EQ(navigate("C:\\help\\one.htm"), S_OK);
  trace.clear();
  ASSERT_EQ(browser->Stop(), S_OK);
  fm::pump_pending();
  EXPECT_EQ(trace, "DownloadComplete");
  EXPECT_EQ(title(), "Two");
  EXPECT_EQ(state(), std::make_pair(false, LONG{4}));
}

TEST(HtmlSerializer, InnerHtmlIsDeterministic) {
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
    fmweb::HtmlNode* body = fmweb::find_element(*root, "body");
    ASSERT_NE(body, nullptr) << c.markup;
    EXPECT_EQ(fmweb::inner_html(*body), c.inner) << c.markup;
  }
}

}  // namespace
