// Every test starts on the default 16-colour display with the default printer, no text recording, no
// injected bitmap failures and every font face.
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
                             fm::gdi::hide_font_face_for_test(nullptr);
                           }),
                           true);
}
