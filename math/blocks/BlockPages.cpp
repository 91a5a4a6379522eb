// The arithmetic and comparison pages.
#include "math/blocks/BlockPages.h"

#include "platform/com/Convert.h"

namespace fmmath {

namespace {
std::vector<fm::ole::PageControl> arithmetic_controls(CArithmeticPropPage::Kind kind) {
  using P = CArithmeticPropPage;
  if (kind == P::Kind::Modulus)
    return {fm::ole::integer_edit(P::IDC_INPUTX, "Input X", "InputX"),
            fm::ole::integer_edit(P::IDC_INPUTY, "Input Y", "InputY")};
  return {fm::ole::number_edit(P::IDC_INPUTX, "Input X", "InputX"),
          fm::ole::number_edit(P::IDC_INPUTY, "Input Y", "InputY")};
}
}  // namespace

CArithmeticPropPage::CArithmeticPropPage(Kind kind) : PropertyPage("General", arithmetic_controls(kind)), m_kind(kind) {}

// The box's text is read as the edit box reads numbers; text that is no number is left to the box's own check.
bool CArithmeticPropPage::zero_input_y() {
  if (m_kind == Kind::Plain) return false;
  const fm::Variant shown(text(IDC_INPUTY));
  const auto y = shown.to_r8();
  if (!y || *y != 0.0) return false;
  message_box(kZeroInputYMessage);
  return true;
}

void CArithmeticPropPage::OnInitPage() { zero_input_y(); }

bool CArithmeticPropPage::OnValidate() { return !zero_input_y(); }

CComparisonPropPage::CComparisonPropPage(const char* caption)
    : PropertyPage("General",
                   {
                       fm::ole::static_text(IDC_CAPTION, caption),
                       fm::ole::edit(IDC_INPUTX, "Input X", "InputX"),
                       fm::ole::edit(IDC_INPUTY, "Input Y", "InputY"),
                       fm::ole::static_text(IDC_GROUP, "Options for String Comparisons"),
                       fm::ole::check_box(IDC_CASE, "Check here for comparison to be case sensitive", "CaseSensitive"),
                       fm::ole::check_box(IDC_WHITESPACE, "Check here to ignore leading and trailing whitespace",
                                          "IgnoreWhiteSpace"),
                   }) {}

}  // namespace fmmath

namespace fmmath {

namespace {
fm::ole::PageControl compare_list(int id) {
  fm::ole::PageControl c = fm::ole::drop_down(
      id, "Comparison options", "Compare",
      {"0 - X = Y", "1 - X not = Y", "2 - X > Y", "3 - X > or = Y", "4 - X < Y ", "5 - X < or = Y", "6 - X and Y",
       "7 - X or Y", "8 - X xor Y", "9 - X contains Y"});
  c.vt = VT_I2;
  return c;
}
}  // namespace

CIfThenElsePropPage::CIfThenElsePropPage()
    : PropertyPage("General",
                   {
                       fm::ole::edit(IDC_INPUTX, "Input X", "InputX"),
                       fm::ole::edit(IDC_INPUTY, "Input Y", "InputY"),
                       compare_list(IDC_COMPARE),
                       fm::ole::static_text(IDC_GROUP, "Options for String Comparisons"),
                       fm::ole::check_box(IDC_CASE, "Check here for comparison to be case sensitive", "CaseSensitive"),
                       fm::ole::check_box(IDC_WHITESPACE, "Check here to ignore leading and trailing whitespace",
                                          "IgnoreWhiteSpace"),
                   }) {}

CSubStringPropPage::CSubStringPropPage()
    : PropertyPage("General",
                   {
                       fm::ole::static_text(IDC_DOES, "Does the String"),
                       fm::ole::edit(IDC_STRING, "", "InputString"),
                       fm::ole::static_text(IDC_CONTAIN, "contain"),
                       fm::ole::edit(IDC_SUBSTRING, "", "InputSubString"),
                       fm::ole::static_text(IDC_THE, "the SubString?"),
                       fm::ole::static_text(IDC_GROUP, "Options for String Comparisons"),
                       fm::ole::check_box(IDC_CASE, "Check here for comparison to be case sensitive", "CaseSensitive"),
                       fm::ole::check_box(IDC_WHITESPACE, "Check here to ignore leading and trailing whitespace",
                                          "IgnoreWhiteSpace"),
                   }) {}

}  // namespace fmmath
