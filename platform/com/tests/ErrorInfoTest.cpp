/*
 * Follows the thread's COM error slot through empty, set, taken and replaced: an empty slot
 * answers S_FALSE, and taking the description empties it again.
 */
#include <gtest/gtest.h>

#include "platform/com/ErrorInfo.h"

namespace {

TEST(ErrorInfo, TheThreadKeepsOneErrorObjectUntilItIsTaken) {
  fm::ComPtr<IErrorInfo> none;
  EXPECT_EQ(GetErrorInfo(0, none.put()), S_FALSE);
  EXPECT_FALSE(none);

  EXPECT_EQ(fm::set_error_info(E_FAIL, "Navigation refused", "Browser"), E_FAIL);
  EXPECT_EQ(fm::take_error_description(), "Navigation refused");
  EXPECT_EQ(fm::take_error_description(), "");  // taken

  fm::ComPtr<ICreateErrorInfo> create;
  ASSERT_EQ(CreateErrorInfo(create.put()), S_OK);
  create->SetDescription(u"first");
  create->SetHelpContext(7);
  auto info = create.query<IErrorInfo>();
  ASSERT_TRUE(info);
  SetErrorInfo(0, info.get());
  fm::set_error_info(S_OK, "second");  // replaces the first
  fm::ComPtr<IErrorInfo> got;
  ASSERT_EQ(GetErrorInfo(0, got.put()), S_OK);
  BSTR text = nullptr;
  got->GetDescription(&text);
  EXPECT_EQ(fm::bstr_to_utf8(text), "second");
  SysFreeString(text);
  // Replacing the slot's object does not alter the old one: info still holds it, and its help
  // context is still 7.
  DWORD context = 0;
  info->GetHelpContext(&context);
  EXPECT_EQ(context, 7u);
}

}  // namespace
