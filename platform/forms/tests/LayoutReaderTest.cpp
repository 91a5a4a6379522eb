// The layout reader against damaged and hostile files: each is refused with a reason, none crashes or stalls.
#include "platform/forms/Layout.h"
#include "platform/com/Variant.h"
#include "platform/services/MachineRoot.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Feeds layout texts to the reader and checks that bad input comes back as false with an exact
// message and no controls, while unusual but valid input is accepted. The helpers generate texts
// nested far past the depth limit, or right at it, since those are too long to write out. The
// writer tests go the other way: a layout passes through write_layout, and where that succeeds the
// text is parsed and written once more to show that nothing changed.
std::string repeat(std::string_view s, int n) {
  std::string r;
  r.reserve(s.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// Control Fn opens on line n + 2. A depth of 2 gives Form F, Begin F0, Begin F1 and three End
// lines, the last one closing the form.
std::string nested_controls(int depth) {
  std::string t = "Form F\n";
  for (int i = 0; i < depth; ++i) t += "Begin Forms.Frame F" + std::to_string(i) + "\n";
  return t + repeat("End\n", depth) + "End\n";
}

std::string nested_arrays(int depth) { return "Form F\n X = " + repeat("Array(", depth) + repeat(")", depth) + "\nEnd\n"; }

TEST(LayoutReaderTest, BadFilesAreRefusedWithTheirReason) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // LayoutError::text()
  };
  const Case cases[] = {
      {"beyond 32 bits", "Form F\n X = 2147483648\nEnd\n", "t, line 2, F.X: the value is not valid: out of the 32-bit range"},
      {"hex beyond 32 bits", "Form F\n X = &H100000000\nEnd\n",
       "t, line 2, F.X: the value is not valid: out of the 32-bit range"},
      {"open quote", "Form F\n X = \"open\nEnd\n", "t, line 2, F.X: the value is not valid: no closing quote"},
      {"font item", "Form F\n X = Font(\"Arial\", 8, Heavy)\nEnd\n",
       "t, line 2, F.X: the value is not valid: bad font item \"Heavy\""},
      {"trailing text", "Form F\n X = 12x\nEnd\n", "t, line 2, F.X: the value is not valid: text after the value"},
      {"unknown word", "Form F\n X = Maybe\nEnd\n", "t, line 2, F.X: the value is not valid: unknown word \"Maybe\""},
      {"infinite double", "Form F\n X = 1e999\nEnd\n",
       "t, line 2, F.X: the value is not valid: out of the range of a Double"},
      {"huge placement", "Form F\n Begin Forms.Label L\n  Left = 1e300\n End\nEnd\n",
       "t, line 3, L.Left: the value is not valid: out of the range of a placement"},
      {"negative size", "Form F\n Begin Forms.Label L\n  Width = -1\n End\nEnd\n",
       "t, line 3, L.Width: the value is not valid: a size is not negative"},
      {"controls too deep", nested_controls(20000), "t, line 258, F255: controls nest deeper than 256"},
      {"arrays too deep", nested_arrays(30000), "t, line 2, F.X: the value is not valid: values nest deeper than 256"},
      {"fonts too deep", "Form F\n X = " + repeat("Font(", 30000) + "\nEnd\n",
       "t, line 2, F.X: the value is not valid: values nest deeper than 256"},
      {"element twice", "Form F\n Begin Forms.Label L(1)\n End\n Begin Forms.Label L(1)\n End\nEnd\n",
       "t, line 4, L(1): a control of this name is already on the form"},
      {"single after array", "Form F\n Begin Forms.Label l(1)\n End\n Begin Forms.Label L\n End\nEnd\n",
       "t, line 4, L: a control of this name is already on the form"},
      {"array after single", "Form F\n Begin Forms.Label L\n End\n Begin Forms.Label L(0)\n End\nEnd\n",
       "t, line 4, L(0): a control of this name is already on the form"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fm::forms::Layout layout;
    fm::forms::LayoutError error;
    EXPECT_FALSE(fm::forms::parse_layout(c.text, "t", layout, error));
    EXPECT_EQ(error.text(), c.error);
    EXPECT_TRUE(layout.controls.empty());
  }
}

// The byte-order mark has a string literal of its own because a hex escape takes every hex digit
// after it, and the F of Form is one.
TEST(LayoutReaderTest, EdgesThatValidFilesUseStillRead) {
  fm::forms::Layout layout;
  fm::forms::LayoutError error;
  // The least Long, a byte-order mark, nesting at the limit, elements of one array and many siblings.
  std::string text = "\xEF\xBB\xBF" "Form F\n X = -&H80000000\n Y = " + repeat("Array(", 256) + "1" + repeat(")", 256) +
                     "\n Begin Forms.Label A(0)\n End\n Begin Forms.Label a(1)\n End\n";
  for (int i = 0; i < 50000; ++i) text += " Begin Forms.Label S" + std::to_string(i) + "\n End\n";
  ASSERT_TRUE(fm::forms::parse_layout(text + "End\n", "t", layout, error)) << error.text();
  EXPECT_EQ(layout.form_name, "F");
  ASSERT_EQ(layout.form_items.size(), 2u);
  // The minus sign counts towards the range: 80000000 hex is too large as a positive Long but is
  // the least one when negated.
  EXPECT_EQ(fm::describe(layout.form_items[0].value), "I4 -2147483648");
  EXPECT_EQ(fm::forms::layout_value_text(layout.form_items[1].value),
            repeat("Array(", 256) + "1" + repeat(")", 256));
  EXPECT_EQ(layout.controls.size(), 50002u);
  // One level more, F256, is what the table above sees refused.
  ASSERT_TRUE(fm::forms::parse_layout(nested_controls(256), "t", layout, error)) << error.text();
}

TEST(LayoutReaderTest, AFileAboveTheBoundIsNotRead) {
  const std::filesystem::path file = fm::map_path("C:\\big.layout");
  {
    // The inner block closes the stream, so the file is complete on disk before it is read. Binary
    // mode keeps each line end at one byte: 7 + the bound + 5, twelve bytes too many.
    std::ofstream out(file, std::ios::binary);
    out << "Form F\n";
    out << std::string(fm::forms::kMaxLayoutBytes, '#') << "\nEnd\n";
  }
  fm::forms::Layout layout;
  fm::forms::LayoutError error;
  EXPECT_FALSE(fm::forms::read_layout(file, "big", layout, error));
  EXPECT_EQ(error.text(), "big: the layout file is larger than 16777216 bytes");
  EXPECT_FALSE(fm::forms::read_layout(fm::map_path("C:\\none.layout"), "none", layout, error));
  EXPECT_EQ(error.text(), "none: the layout file cannot be read");
}

}  // namespace

namespace {

// What the writer gives reads back to the same layout: written again, the text is the same.
TEST(LayoutWriterTest, AWrittenLayoutReadsBackTheSame) {
  // Covers what is easily lost in writing: doubled quotes, the type marks % and !, an array
  // element's index, a nested control, False settings and a byte stream.
  const std::string text =
      "Form Form1\n"
      "  Caption = \"Gain \"\"A\"\"\"\n"
      "  Width = 9600\n"
      "  Font = Font(\"Arial\", 9.75, Bold)\n"
      "  Begin Forms.Frame Frame1\n"
      "    Left = 120\n    Top = 240\n    Width = 3000\n"
      "    Begin Forms.CheckBox Check1(2)\n      Left = 10\n      Top = 20\n      Visible = False\n"
      "      TabStop = False\n      Value = 1\n    End\n"
      "  End\n"
      "  Begin WIRE.WireCtrl.1 Wire1\n    ToolTipText = \"a wire\"\n    Stream = 0001ff\n  End\n"
      "  Begin Forms.ListBox List1\n    List(0) = \"x\"\n    ItemData(0) = 7%\n    X = Array(1, \"y\", 2.5!)\n  End\n"
      "End\n";
  fm::forms::Layout first, second;
  fm::forms::LayoutError error;
  ASSERT_TRUE(fm::forms::parse_layout(text, "in", first, error)) << error.text();
  std::string written, again;
  ASSERT_TRUE(fm::forms::write_layout(first, written));
  ASSERT_TRUE(fm::forms::parse_layout(written, "out", second, error)) << error.text() << "\n" << written;
  ASSERT_TRUE(fm::forms::write_layout(second, again));
  // Two written texts are compared, so the input need not be in the writer's own form. A setting
  // lost in the first write would be missing from both, which is why the checks below look into
  // the second layout.
  EXPECT_EQ(written, again);
  ASSERT_EQ(second.controls.size(), 3u);
  const auto& check = second.controls[0].children.at(0);
  EXPECT_EQ(check.placement.name + "(" + std::to_string(check.placement.index) + ")", "Check1(2)");
  EXPECT_FALSE(check.placement.visible);
  EXPECT_FALSE(check.placement.tab_stop);
  EXPECT_EQ(second.controls[1].stream, (std::vector<BYTE>{0x00, 0x01, 0xff}));
  EXPECT_EQ(second.controls[1].placement.tooltip, "a wire");
  // Item 2 is X: List(0) and ItemData(0) come before it as items of their own.
  EXPECT_EQ(fm::forms::layout_value_text(second.controls[2].items[2].value), "Array(1, \"y\", 2.5!)");
  EXPECT_EQ(fm::forms::layout_value_text(second.form_items[0].value), "\"Gain \"\"A\"\"\"");
}

// A setting takes one line of text, so a string with a line break in it is refused, and the error
// names the control and the setting.
TEST(LayoutWriterTest, AValueWithoutATextFormIsNamed) {
  fm::forms::Layout layout;
  layout.form_name = "Form1";
  fm::forms::LayoutControl c;
  c.kind = "Forms.Label";
  c.placement.name = "Label1";
  c.items.push_back({"Caption", fm::Variant("two\nlines"), 0});
  layout.controls.push_back(c);
  std::string out, error;
  EXPECT_FALSE(fm::forms::write_layout(layout, out, &error));
  EXPECT_EQ(error, "Label1.Caption: the value has no text form");
}

}  // namespace
