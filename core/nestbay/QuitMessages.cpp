// The quit-message rows and their test.
#include "core/nestbay/QuitMessages.h"

#include <string>

#include "platform/com/Dispatch.h"
#include "platform/win/Window.h"

namespace nestbay {

namespace {
// The last row ignores lParam because WM_SYSCOMMAND can carry the cursor position there: SC_CLOSE
// with lParam 1234 still matches.
const QuitMessage kRows[] = {
    {0x1044, 51, 0, "wndclass_desked_gsk", true},  // the IDE's end-of-run request (Stop block, debugger)
    {0x1069, 0, 0, "ThunderMain", true},
    {0x1069, 0, 0, "ThunderRT6Main", true},
    {WM_SYSCOMMAND, SC_CLOSE, 0, "ThunderMain", false},
};
constexpr int kClassNameChars = 256;
}  // namespace

std::span<const QuitMessage> QuitMessageTable() { return kRows; }

// WM_QUIT belongs to no window, so it is decided before the rows. In a row the numbers are
// compared first, and the class name is fetched only when they match.
bool IsQuitMessage(const MSG& msg) {
  if (msg.message == WM_QUIT) return true;
  for (const QuitMessage& row : kRows) {
    if (msg.message != row.message || msg.wParam != row.wParam) continue;
    if (row.compare_lparam && msg.lParam != row.lParam) continue;
    std::string name(kClassNameChars + 1, '\0');
    const int n = msg.hwnd ? GetClassName(msg.hwnd, name.data(), kClassNameChars + 1) : 0;
    // No window or a failed lookup leaves an empty name, which equals no row's class.
    name.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (fm::fold_name(std::string_view(name)) == fm::fold_name(std::string_view(row.window_class))) return true;
  }
  return false;
}

}  // namespace nestbay
