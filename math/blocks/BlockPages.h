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

namespace fmmath {

// The logic blocks' page: the inputs as booleans (check boxes) or as 32-bit integers (edit boxes), as the first
// check box says at the time of each exchange. FMNot's page has one input.
class CLogicPropPage : public fm::ole::PropertyPage {
 public:
  enum Control : int { IDC_BOOLEANTYPE = 1, IDC_CHECKX, IDC_CHECKY, IDC_NOTE, IDC_INTEGERS, IDC_EDITX, IDC_EDITY };
  explicit CLogicPropPage(bool single);

 protected:
  void OnInitPage() override { update(false); }
  void OnControlChanged(int id) override {
    if (id == IDC_BOOLEANTYPE) update(true);
  }
  HRESULT OnApply() override;

 private:
  // Enables the pair the first check box selects; mark: the newly enabled fields are to be written.
  void update(bool mark);
  bool m_single;
};

template <bool Single>
class LogicPage final : public CLogicPropPage {
 public:
  LogicPage() : CLogicPropPage(Single) {}
};
using CFMAndPropPage = LogicPage<false>;
using CFMNotPropPage = LogicPage<true>;

class CFMBitPackPropPage final : public fm::ole::PropertyPage {
 public:
  // Input 0 to Input 7 are the controls 1 to 8.
  static constexpr int IDC_NOTE = 9;
  CFMBitPackPropPage();
};

class CFMBitUnpackPropPage final : public fm::ole::PropertyPage {
 public:
  static constexpr int IDC_INPUT = 1;
  CFMBitUnpackPropPage();
};

}  // namespace fmmath
