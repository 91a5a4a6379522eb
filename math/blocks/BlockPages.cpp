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
