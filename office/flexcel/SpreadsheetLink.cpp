#include "office/flexcel/SpreadsheetLink.h"

#include <memory>

namespace fmexcel {

namespace {

constexpr DISPID kVisible = 558;
constexpr DISPID kWindowState = 396;
constexpr DISPID kQuit = 302;
constexpr LONG kNormalWindow = -4143;

std::unique_ptr<SpreadsheetLink>& the_link() {
  static std::unique_ptr<SpreadsheetLink> link;
  return link;
}

}  // namespace

SpreadsheetLink* spreadsheet_link() { return the_link().get(); }

void join_spreadsheet_link() {
  auto& link = the_link();
  if (!link) link = std::make_unique<SpreadsheetLink>();
  ++link->BlockCount;
}

void leave_spreadsheet_link() {
  auto& link = the_link();
  if (!link) return;
  // Failures at the end are of no use to anyone: the calls are made and their results dropped.
  if (link->ApplicationRef && link->BlockCount <= 1) {
    fm::DispatchDriver app(link->ApplicationRef);
    if (link->KeepOpenCount > 0) {
      app.put(kVisible, fm::Variant(true));
      app.put(kWindowState, fm::Variant(static_cast<std::int32_t>(kNormalWindow)));
    } else {
      app.call(kQuit);
    }
  }
  const SHORT was = link->BlockCount--;
  if (was <= 1) link.reset();
}

}  // namespace fmexcel
