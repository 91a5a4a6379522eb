// The "General" pages of the arithmetic and comparison blocks.
#pragma once

#include "platform/ole/PropertyFrame.h"

namespace fmmath {

inline constexpr const char* kZeroInputYMessage = "You must enter a value besides zero for Input Y";

// "Input X" and "Input Y" as doubles (FMModulus: 32-bit integers). FMDivide's and FMModulus's pages refuse a zero
// Input Y on every exchange, also when the page fills its fields.
class CArithmeticPropPage : public fm::ole::PropertyPage {
 public:
  enum Control : int { IDC_INPUTX = 1, IDC_INPUTY };
  enum class Kind { Plain, Divide, Modulus };
  explicit CArithmeticPropPage(Kind kind);

 protected:
  void OnInitPage() override;
  bool OnValidate() override;

 private:
  bool zero_input_y();
  Kind m_kind;
};

template <CArithmeticPropPage::Kind K>
class ArithmeticPage final : public CArithmeticPropPage {
 public:
  ArithmeticPage() : CArithmeticPropPage(K) {}
};
using CFMAddPropPage = ArithmeticPage<CArithmeticPropPage::Kind::Plain>;
using CFMDividePropPage = ArithmeticPage<CArithmeticPropPage::Kind::Divide>;
using CFMModulusPropPage = ArithmeticPage<CArithmeticPropPage::Kind::Modulus>;

// The comparison blocks' page: both inputs as text and the two text options; it checks nothing.
class CComparisonPropPage : public fm::ole::PropertyPage {
 public:
  enum Control : int { IDC_CAPTION = 1, IDC_INPUTX, IDC_INPUTY, IDC_GROUP, IDC_CASE, IDC_WHITESPACE };
  // caption: "Compare X = Y?" and so on.
  explicit CComparisonPropPage(const char* caption);
};

}  // namespace fmmath

namespace fmmath {
inline constexpr const char* kComparisonCaptions[] = {"Compare X = Y?", "Compare X NOT = Y?", "Compare X > Y?",
                                                      "Compare X >= Y?", "Compare X < Y?",    "Compare X <= Y?"};
template <int N>
class ComparisonPage final : public CComparisonPropPage {
 public:
  ComparisonPage() : CComparisonPropPage(kComparisonCaptions[N]) {}
};
}  // namespace fmmath

namespace fmmath {

class CIfThenElsePropPage final : public fm::ole::PropertyPage {
 public:
  enum Control : int { IDC_INPUTX = 1, IDC_INPUTY, IDC_COMPARE, IDC_GROUP, IDC_CASE, IDC_WHITESPACE };
  CIfThenElsePropPage();
};

class CSubStringPropPage final : public fm::ole::PropertyPage {
 public:
  enum Control : int {
    IDC_DOES = 1, IDC_STRING, IDC_CONTAIN, IDC_SUBSTRING, IDC_THE, IDC_GROUP, IDC_CASE, IDC_WHITESPACE,
  };
  CSubStringPropPage();
};

}  // namespace fmmath
