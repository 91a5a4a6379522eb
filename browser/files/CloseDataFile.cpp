/*
 * Puts the browser back into its state without a file; only the plot's width and height outlive
 * the reset, carried over into a fresh ViewState.
 */
#include "browser/files/CloseDataFile.h"

#include "browser/commands/MenuRules.h"
#include "browser/files/DataFileAccess.h"
#include "browser/state/Browser.h"
#include "browser/view/ViewUpdates.h"
#include "platform/win/Menu.h"

namespace kestraex {

void CloseDataFile(Browser& b) {
  CheckMenuItem(b.Win.Menu, FormatItem(b), MF_BYCOMMAND | MF_UNCHECKED);
  CloseDataHandle(b);
  CloseView(b);
  b.File.FileOpen = false;
  ViewState view;
  view.PlotWidth = b.View.PlotWidth;
  view.PlotHeight = b.View.PlotHeight;
  b.View = view;
}

}  // namespace kestraex
