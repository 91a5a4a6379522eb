#include "browser/files/OpenFileDialog.h"

#include "browser/state/Browser.h"
#include "platform/forms/CommonDialogs.h"

#include <algorithm>
#include <vector>

namespace kestraex {

bool AskFileToOpen(Browser& b, const std::string& title, std::string initial, std::string& chosen) {
  const std::string& last = b.Params.LastExtensions[0];
  // The platform's dialog takes no wildcards in its name box: a pattern becomes the input filter instead, and
  // its folder the dialog's folder.
  std::string pattern = "*." + (last.empty() ? std::string("*") : last);
  std::string folder;
  if (initial.find_first_of("*?") != std::string::npos) {
    const std::size_t cut = initial.find_last_of("\\:");
    pattern = cut == std::string::npos ? initial : initial.substr(cut + 1);
    if (cut != std::string::npos) folder = initial.substr(0, cut + 1);
    initial.clear();
  }
  const std::string filter = std::string("All Files (*.*)") + '\0' + "*.*" + '\0' + "Input Files (" + pattern +
                             ")" + '\0' + pattern + '\0' + '\0';
  std::vector<char> file(std::max<std::size_t>(initial.size() + 1, 4096), '\0');
  std::copy(initial.begin(), initial.end(), file.begin());
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = b.MainWindow;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 2;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  ofn.lpstrTitle = title.c_str();
  ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetOpenFileNameA(&ofn)) return false;
  chosen = file.data();
  return true;
}

}  // namespace kestraex
