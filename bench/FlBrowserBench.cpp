// The browser block over the web view stand-in with a 1 MB page of paragraphs, links, lists and tables: the load
// from the block's Navigate to the view's DocumentComplete (goal: under 200 ms) and the block's SourceHTML get of
// it (goal: under 50 ms), each against the HTML parser's own parse of the same bytes, which bounds what a load can
// cost here: the ratios say what the stand-in adds (reading, the nesting bound, our tree, the events) and what a
// serialisation costs beside a parse.
#include <benchmark/benchmark.h>

#include <gumbo.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/RatioReporter.h"
#include "office/flbrowser/BrowserCtrl.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/Events.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Messages.h"

namespace {

constexpr const char* kPage = "C:\\bench\\big.htm";
std::string g_html;
std::string g_setup_error;

// Sections are added until the text reaches 1,048,576 bytes, and the last one is always finished,
// so the page ends slightly above that size. A section with a four-digit number takes 194 bytes,
// which gives about 5,400 of them. The list items have no end tags, so a parser has to close them
// itself.
std::string big_page() {
  std::string html = "<html><head><title>Big</title></head><body>";
  for (int i = 0; html.size() < (1u << 20); ++i) {
    const std::string n = std::to_string(i);
    html += "<h2>Section " + n + "</h2><p>Some <b>bold</b> text &amp; a <a href=\"page" + n +
            ".htm\">link</a> in paragraph " + n + ".<br>A second line.</p><ul><li>one<li>two</ul>"
            "<table><tr><td>a</td><td>b</td></tr></table>\n";
  }
  return html + "</body></html>";
}

// One block joined to one view, with a flag that the view's event raises. The event handler
// captures this, so a Fixture must stay where it was built once set_up has run. Members are
// destroyed in reverse order, so events goes before the view it listens to.
struct Fixture {
  fm::ComPtr<fmbrowser::BrowserCtrl> block = fm::make_object<fmbrowser::BrowserCtrl>();
  fm::ComPtr<fmweb::IWebBrowser2> view;
  fm::EventConnection events;
  bool complete = false;

  // Must succeed before load is called. Creating the view by its CLSID depends on the registration
  // done in main.
  bool set_up() {
    if (FAILED(CoCreateInstance(fmweb::CLSID_WebView, nullptr, CLSCTX_INPROC_SERVER, fmweb::IWebBrowser2::iid,
                                view.put_void())))
      return false;
    events = fm::connect_events(view.get(), [this](DISPID dispid, DISPPARAMS*) {
      if (dispid == fmweb::event::DocumentComplete) complete = true;
    });
    block->AttachBrowser(view);
    return true;
  }
  bool load() {
    // Cleared before Navigate, otherwise the flag left by the previous load would end the wait at
    // once.
    complete = false;
    fm::Bstr url(kPage);
    block->Navigate(url.get());
    // The event is delivered while messages are pumped. If the pump reports nothing more before
    // the page is complete, the loop ends and load returns false instead of waiting forever.
    while (!complete && fm::pump_pending()) {
    }
    return complete;
  }
};

void BM_ParserAlone(benchmark::State& state) {
  for (auto _ : state) {
    GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, g_html.data(), g_html.size());
    // The tree is used and then destroyed inside the timed loop, so the baseline includes freeing
    // it.
    benchmark::DoNotOptimize(out->root);
    gumbo_destroy_output(&kGumboDefaultOptions, out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g_html.size()));
}
BENCHMARK(BM_ParserAlone)->Unit(benchmark::kMillisecond);

void BM_NavigateToDocumentComplete(benchmark::State& state) {
  Fixture f;
  // The recorded setup error is tested first, so no view is created when registration has already
  // failed. The fixture is made outside the loop, and all the timed loads go through the same
  // view.
  if (!g_setup_error.empty() || !f.set_up()) {
    state.SkipWithError(g_setup_error.empty() ? "no web view" : g_setup_error.c_str());
    return;
  }
  for (auto _ : state)
    if (!f.load()) state.SkipWithError("the page did not complete");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g_html.size()));
}
BENCHMARK(BM_NavigateToDocumentComplete)->Unit(benchmark::kMillisecond);

void BM_SourceHtmlOfTheLoadedPage(benchmark::State& state) {
  Fixture f;
  if (!g_setup_error.empty() || !f.set_up() || !f.load()) {
    state.SkipWithError("the page did not load");
    return;
  }
  for (auto _ : state) {
    BSTR html = nullptr;
    f.block->get_SourceHTML(&html);
    // The serialised text need not have the file's exact length, so the check only asks for
    // 524,288 characters, half the page's minimum. SysStringLen gives 0 for a null string, so a
    // get that returned nothing is caught here too.
    if (SysStringLen(html) < (1u << 19)) state.SkipWithError("the body did not come back whole");
    // The caller owns the returned string, and freeing it in each pass keeps a long run from
    // piling up copies of the page.
    SysFreeString(html);
  }
}
BENCHMARK(BM_SourceHtmlOfTheLoadedPage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const auto root = std::filesystem::temp_directory_path() / ("flbrowser_bench_" + std::to_string(getpid()));
  // Has to come before the first map_path below, since the page's C: path is resolved under this
  // root. The process id keeps two runs at the same time apart.
  fm::set_machine_root(root);
  OleInitialize(nullptr);
  char exe[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  // readlink adds no terminator, so its result serves as the length, and a failure (-1) gives an
  // empty path. From /build/bin/bench the two parent steps and "lib" lead to /build/lib.
  const auto lib = std::filesystem::path(std::string(exe, n > 0 ? n : 0)).parent_path().parent_path() / "lib";
  // A failure is recorded rather than ending the program: BM_ParserAlone needs no view and still
  // runs, while the other two benchmarks skip.
  if (FAILED(fm::register_library((lib / "FmWebView.so").string()))) g_setup_error = "FmWebView could not be registered";
  g_html = big_page();
  std::filesystem::create_directories(fm::map_path(kPage).parent_path());
  // The temporary stream is closed at the end of this statement, so the page is written out before
  // a benchmark loads it. Binary mode keeps its bytes equal to g_html, which the parser baseline
  // reads.
  std::ofstream(fm::map_path(kPage), std::ios::binary) << g_html;
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("BM_NavigateToDocumentComplete", "BM_ParserAlone",
                      "(what a load adds to the parse; goal: the load under 200 ms)");
  reporter.printRatio("BM_SourceHtmlOfTheLoadedPage", "BM_ParserAlone",
                      "(a serialisation beside a parse; goal: the get under 50 ms)");
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  benchmark::Shutdown();
  return 0;
}
