// Every test starts with an empty window manager: no windows, classes, timers, queued messages or scripted input,
// the virtual clock at 0, and a dialog responder with no answers queued. A dialog that nothing answers fails the
// test at once.
#include "platform/win/MessageBox.h"
#include "platform/win/Messages.h"
#include "testing/PerTestSetup.h"

#include <gtest/gtest.h>

namespace {

const bool g_registered = (fm::testing::add_per_test_setup([] {
                             fm::win_reset_for_test();
                             fm::dialog_set_unscripted_hook([](const fm::DialogRequest& r) {
                               ADD_FAILURE() << "unscripted " << r.kind << ": caption \"" << r.caption
                                             << "\", text \"" << r.text << "\"";
                             });
                           }),
                           true);

}  // namespace
