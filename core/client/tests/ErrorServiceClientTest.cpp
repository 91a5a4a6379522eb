/*
 * Drives the client against the platform's error service and reads back the log of what arrived.
 * One test registers the service before the first client, the other only after it, because the
 * lookup happens once, when the connection is made. The registration is global, so the fixture
 * removes it after each test.
 */
#include <gtest/gtest.h>

#include "core/client/ErrorServiceClient.h"
#include "platform/services/ErrorService.h"

namespace {

class ErrorServiceClientTest : public ::testing::Test {
 protected:
  // The check lets a test end with or without the service registered.
  void TearDown() override {
    if (fm::error_service_registered()) fm::unregister_error_service();
  }
};

TEST_F(ErrorServiceClientTest, OneConnectionPerDeliverableReportsReachTheService) {
  fm::register_error_service();
  // Empties the log so that the exact count below covers this test's reports alone.
  fm::clear_error_service_log();
  {
    fm::ErrorServiceClient first;
    fm::ErrorServiceClient second;
    EXPECT_EQ(fm::error_service_client_state().uses, 2);
    EXPECT_TRUE(fm::error_service_client_state().service);
    second.Report(nullptr, -2147024882, "Not enough memory resources are available to complete this operation.");
    first.Report(nullptr, 5, "");
  }
  // Both clients left with the scope, second first, and the last one took the connection with it.
  EXPECT_EQ(fm::error_service_client_state().uses, 0);
  EXPECT_FALSE(fm::error_service_client_state().service);
  const auto reports = fm::error_service_reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].code, -2147024882);
  EXPECT_EQ(reports[0].text, "Not enough memory resources are available to complete this operation.");
  EXPECT_EQ(reports[1].code, 5);
  EXPECT_EQ(reports[1].text, "");
}

TEST_F(ErrorServiceClientTest, WithoutTheServiceReportsAreSkipped) {
  fm::ErrorServiceClient client;
  EXPECT_EQ(fm::error_service_client_state().uses, 1);
  EXPECT_FALSE(fm::error_service_client_state().service);
  client.Report(nullptr, -1, "ignored");
  // A service registered later is not picked up by a connection made without it.
  fm::register_error_service();
  // Still skipped: this client has kept the count at 1, so no new connection was tried.
  client.Report(nullptr, -1, "ignored");
  EXPECT_TRUE(fm::error_service_reports().empty());
}

}  // namespace
