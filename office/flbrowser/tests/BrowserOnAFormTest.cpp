// A Browser on a form: the layout gives its settings as the block's stream, so on a form it is Active, and the
// form writes the stream back as it was read.
#include <gtest/gtest.h>

#include "office/flbrowser/BrowserStream.h"
#include "platform/forms/Layout.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/tests/Fixture.h"
#include "platform/ole/Stream.h"
#include "testing/Deliverables.h"

namespace {

using formstest::joined;
using formstest::trace;
using BrowserOnAForm = formstest::FormsFixture;

TEST_F(BrowserOnAForm, ItsStreamLoadsItActiveAndIsWrittenBackByteForByte) {
  ASSERT_EQ(fm::testing::register_deliverables({"FmWebView", "FlBrowser"}), S_OK);
  fmbrowser::BrowserSettings settings;
  // A text longer than one Stream line, so the written stream spans several.
  settings.address = "C:\\help\\a page of the suite's help.htm";
  settings.show_toolbar = true;
  settings.silent = true;
  settings.tag = fm::Variant("Flow 1");
  auto stream = fm::ole::MemoryStream::create();
  ASSERT_EQ(fmbrowser::write_browser_settings(stream.get(), settings), S_OK);
  formstest::TestForm* f = declare("Form1", "Form Form1\n  Begin FlBrowser.Browser Browser1\n    Stream = " +
                                                stream->hex() + "\n  End\nEnd\n");
  f->on("Browser1_RunBlock", [](fm::forms::EventArgs&) { trace().push_back("RunBlock"); });
  f->on("Browser1_ControlOut", [](fm::forms::EventArgs&) { trace().push_back("ControlOut"); });
  ASSERT_EQ(f->Load(), S_OK) << f->load_error();
  const auto browser = f->control("Browser1");
  ASSERT_TRUE(browser);
  EXPECT_EQ(fm::forms::get(browser, "Address").to_text(), settings.address);
  EXPECT_EQ(fm::forms::get(browser, "FlowmeshInfo", 8).to_text(), "Flow 1");

  fm::forms::Layout saved;
  ASSERT_EQ(f->save_layout(saved), S_OK);
  std::string text, error;
  ASSERT_TRUE(fm::forms::write_layout(saved, text, &error)) << error;
  fm::forms::Layout again;
  fm::forms::LayoutError read_error;
  ASSERT_TRUE(fm::forms::parse_layout(text, "Form1.layout", again, read_error)) << text;
  ASSERT_EQ(again.controls.size(), 1u);
  EXPECT_TRUE(again.controls[0].has_stream);
  EXPECT_EQ(again.controls[0].stream, stream->bytes()) << text;

  // Loaded from its stream, it runs through the protocol: with ControlIn never put, an Address put runs it.
  trace().clear();
  fm::forms::put(browser, "Address", "about:blank");
  EXPECT_EQ(joined(), "RunBlock, ControlOut");
  ASSERT_EQ(f->Unload(), S_OK);
}

}  // namespace
