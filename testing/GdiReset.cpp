// Every test starts on the default 16-colour display with the default printer, no text recording and no
// injected bitmap failures.
#include "platform/gdi/Display.h"
#include "platform/gdi/FaultSeams.h"
#include "platform/gdi/Printer.h"
#include "platform/gdi/Text.h"
#include "testing/PerTestSetup.h"

namespace {
const bool g_registered = (fm::testing::add_per_test_setup([] {
                             fm::gdi::reset_display();
                             fm::gdi::reset_printer();
                             fm::gdi::stop_text_recording();
                             fm::gdi::fail_bitmap_creation(0);
                           }),
                           true);
}
