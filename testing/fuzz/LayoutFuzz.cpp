// libFuzzer entry: layout files. Any text gives a layout or an error; a layout's values write back as text that
// reads as the same value.
#include "platform/forms/Layout.h"

#include <cstdlib>

namespace {

void check_values(const std::vector<fm::forms::LayoutItem>& items) {
  for (const auto& item : items) {
    const std::string text = fm::forms::layout_value_text(item.value);
    if (text.empty()) continue;
    fm::forms::Layout again;
    fm::forms::LayoutError error;
    if (!fm::forms::parse_layout("Form F\nX = " + text + "\nEnd\n", "again", again, error)) std::abort();
    if (fm::describe(again.form_items.at(0).value) != fm::describe(item.value)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, unsigned long size) {
  fm::forms::Layout layout;
  fm::forms::LayoutError error;
  if (fm::forms::parse_layout(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz", layout, error)) {
    check_values(layout.form_items);
  } else if (error.message.empty()) {
    std::abort();  // a refusal always says why
  }
  return 0;
}
