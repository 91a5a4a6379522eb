/*
 * Pins the numeric values of the HRESULT codes, including one made from a Win32 code, and how the
 * success and failure macros sort them.
 */
#include "platform/com/HResult.h"

#include <gtest/gtest.h>

TEST(HResult, CodesHaveThePlatformValues) {
  struct Case { HRESULT hr; std::uint32_t value; };
  const Case cases[] = {
      {E_FAIL, 0x80004005}, {E_OUTOFMEMORY, 0x8007000E}, {E_INVALIDARG, 0x80070057},
      {DISP_E_TYPEMISMATCH, 0x80020005}, {DISP_E_OVERFLOW, 0x8002000A}, {SELFREG_E_TYPELIB, 0x80040200},
      {SELFREG_E_CLASS, 0x80040201}, {CTL_E_SETNOTSUPPORTED, 0x800A017F}, {CTL_E_GETNOTSUPPORTED, 0x800A018A},
      {CTL_E_INVALIDPROPERTYVALUE, 0x800A017C}, {HRESULT_FROM_WIN32(2), 0x80070002},
  };
  // HRESULT is signed, so failure codes are negative; the cast compares their bits with the
  // unsigned table.
  for (const auto& c : cases) EXPECT_EQ(static_cast<std::uint32_t>(c.hr), c.value);
  EXPECT_TRUE(FAILED(E_FAIL));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
}
