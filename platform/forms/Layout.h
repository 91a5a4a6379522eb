// Layout files: a window's settings and its controls (kind, name, index, position, settings), in our own text
// format (docs/layout-files.md). Parsing checks everything it can before anything is created: the syntax, the
// values, the hex of the streams, and names that appear twice.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/Variant.h"
#include "platform/ole/Container.h"

namespace fm::forms {

struct LayoutItem {
  std::string name;  // "Caption", "List(0)"
  Variant value;
  int line = 0;
};

struct LayoutControl {
  std::string kind;  // a ProgID or "Library.Coclass", as written
  int line = 0;      // of its Begin
  ole::Placement placement;   // name, index, Left/Top/Width/Height, Visible, ToolTipText
  std::vector<LayoutItem> items;  // settings for a property bag, in file order
  bool has_stream = false;        // settings as the unnamed stream
  std::vector<BYTE> stream;
  int stream_line = 0;
  std::vector<LayoutControl> children;  // controls inside this one (a frame, a picture box)
};

struct Layout {
  std::string file;  // the name errors give
  std::string form_name;
  int form_line = 0;
  std::vector<LayoutItem> form_items;  // Caption, Left, Top, Width, Height, Enabled, Font, BackColor ...
  std::vector<LayoutControl> controls;  // in creation order
};

// What went wrong, and where: "C:\Pulsara\Form1.layout, line 12, Command1.Caption: the value is not valid: no closing quote".
struct LayoutError {
  std::string file;
  int line = 0;
  std::string item;
  std::string message;
  std::string text() const;
};

// A layout file above this size is refused before it is parsed.
constexpr std::uint64_t kMaxLayoutBytes = 16u << 20;

// False with the error filled when the text is not a valid layout.
bool parse_layout(std::string_view text, std::string file, Layout& out, LayoutError& error);
// The same from a host file (file names it in errors).
bool read_layout(const std::filesystem::path& path, std::string file, Layout& out, LayoutError& error);

// A value as a layout file writes it (True, 12, 1.5!, "a ""b""", &H8000000F&, Font("Arial", 9.75, Bold),
// Array(1, "x")); empty when it cannot be written.
std::string layout_value_text(const VARIANT& value);

// The layout file's text of a layout (docs/layout-files.md): the form's items, then each control with its
// placement (Left, Top, Width, Height, and Visible, ToolTipText, TabIndex, TabStop when they differ from the
// defaults), its named items or its stream, and the controls inside it. False with error naming the first item
// that has no text form.
bool write_layout(const Layout& layout, std::string& out, std::string* error = nullptr);

}  // namespace fm::forms
