// Every test starts without page classes of an earlier test and without a module main window.
#include "platform/ctl/Control.h"
#include "platform/ole/DragDrop.h"
#include "platform/ole/PropertyFrame.h"
#include "testing/PerTestSetup.h"

namespace {
const bool g_registered = (fm::testing::add_per_test_setup([] {
                             fm::ole::reset_page_classes();
                             fm::ctl::set_main_window(nullptr);
                             fm::ole::reset_drag_drop();
                           }),
                           true);
}
