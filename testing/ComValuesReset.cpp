// Every test starts with no allocation fault armed, the C number locale and the built-in multimedia texts.
#include "platform/com/Convert.h"
#include "platform/com/Memory.h"
#include "platform/com/SystemMessages.h"
#include "testing/PerTestSetup.h"

namespace {
const bool g_registered = (fm::testing::add_per_test_setup([] {
                             fm::clear_allocation_faults();
                             fm::set_number_locale(fm::NumberLocale::c_locale());
                             fm::set_mci_text_source({});
                           }),
                           true);
}
