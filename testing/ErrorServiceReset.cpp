// Every test starts with the error service unregistered, without handlers and with an empty log.
#include "platform/services/ErrorService.h"
#include "testing/PerTestSetup.h"

namespace {
const bool g_registered = (fm::testing::add_per_test_setup([] { fm::unregister_error_service(); }), true);
}
