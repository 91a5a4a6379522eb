// The arithmetic and comparison pages.
#include "math/blocks/BlockPages.h"

#include "platform/com/Convert.h"

namespace fmmath {

namespace {
// Modulus gets whole-number boxes, the other kinds get boxes for doubles. Ids and property names
// are the same either way, so zero_input_y() can read IDC_INPUTY whatever the kind.
std::vector<fm::ole::PageControl> arithmetic_controls(CArithmeticPropPage::Kind kind) {
  using P = CArithmeticPropPage;
  if (kind == P::Kind::Modulus)
    return {fm::ole::integer_edit(P::IDC_INPUTX, "Input X", "InputX"),
            fm::ole::integer_edit(P::IDC_INPUTY, "Input Y", "InputY")};
  return {fm::ole::number_edit(P::IDC_INPUTX, "Input X", "InputX"),
          fm::ole::number_edit(P::IDC_INPUTY, "Input Y", "InputY")};
}
}  // namespace

// The parameter is passed on, not m_kind, because the base class is built before the member is
// set.
CArithmeticPropPage::CArithmeticPropPage(Kind kind)
    : PropertyPage("General", arithmetic_controls(kind)), m_kind(kind) {}

// The box's text is read as the edit box reads numbers; text that is no number is left to the box's own check.
bool CArithmeticPropPage::zero_input_y() {
  // Zero is an ordinary Input Y for the plain pages, so they leave before the box is read.
  if (m_kind == Kind::Plain) return false;
  const fm::Variant shown(text(IDC_INPUTY));
  const auto y = shown.to_r8();
  // The number is compared, not the text, so "0.0" counts as zero just as "0" does.
  if (!y || *y != 0.0) return false;
  // The function reports as well as tests: each call that finds a zero shows the message again.
  message_box(kZeroInputYMessage);
  return true;
}

// The result is dropped on purpose: a zero already stored brings up the message when the page
// opens, but nothing is refused at this point.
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
// The digit at the start of each entry equals its position in the list, from 0 to 9. Reordering or
// inserting entries would break that match with the Compare values.
fm::ole::PageControl compare_list(int id) {
  fm::ole::PageControl c = fm::ole::drop_down(
      id, "Comparison options", "Compare",
      {"0 - X = Y", "1 - X not = Y", "2 - X > Y", "3 - X > or = Y", "4 - X < Y ", "5 - X < or = Y", "6 - X and Y",
       "7 - X or Y", "8 - X xor Y", "9 - X contains Y"});
  // Compare is exchanged as a 16-bit integer; the type is set on the finished control because the
  // call above doesn't pass one.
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

// The empty labels are intended: the static texts and the two edit boxes read in order as one
// sentence, "Does the String ... contain ... the SubString?", so the order of the list matters.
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

namespace fmmath {

namespace {
// Each input has two controls bound to the same property, a check box and an integer box.
// CLogicPropPage keeps one of them enabled and writes only that one.
std::vector<fm::ole::PageControl> logic_controls(bool single) {
  using P = CLogicPropPage;
  // Marks the check box as VT_BOOL, which sets it apart from the integer box bound to the same
  // property.
  auto box = [](int id, const char* label, const char* property) {
    fm::ole::PageControl c = fm::ole::check_box(id, label, property);
    c.vt = VT_BOOL;
    return c;
  };
  std::vector<fm::ole::PageControl> c;
  // The single page has no IDC_CHECKY or IDC_EDITY, so update() and OnApply() must test m_single
  // before they touch those ids.
  if (single) {
    c.push_back(fm::ole::check_box(P::IDC_BOOLEANTYPE, "Check to use boolean for initial value", "BooleanType"));
    c.push_back(box(P::IDC_CHECKX, "Input", "Input"));
    c.push_back(fm::ole::static_text(P::IDC_NOTE, "Note: Check for the initial input to be \"True\". Uncheck for it to "
                                                  "be \"False\"."));
    c.push_back(fm::ole::static_text(P::IDC_INTEGERS, "If not using boolean, enter integer value below:"));
    c.push_back(fm::ole::integer_edit(P::IDC_EDITX, "Input", "Input"));
  } else {
    c.push_back(fm::ole::check_box(P::IDC_BOOLEANTYPE, "Check to use booleans for initial values", "BooleanType"));
    c.push_back(box(P::IDC_CHECKX, "Input X", "InputX"));
    c.push_back(box(P::IDC_CHECKY, "Input Y", "InputY"));
    c.push_back(fm::ole::static_text(P::IDC_NOTE, "Note: Check for the initial input to be \"True\". Uncheck for it to "
                                                  "be \"False\"."));
    c.push_back(fm::ole::static_text(P::IDC_INTEGERS, "If not using booleans, enter integer values below:"));
    c.push_back(fm::ole::integer_edit(P::IDC_EDITX, "Input X", "InputX"));
    c.push_back(fm::ole::integer_edit(P::IDC_EDITY, "Input Y", "InputY"));
  }
  return c;
}
}  // namespace

CLogicPropPage::CLogicPropPage(bool single) : PropertyPage("General", logic_controls(single)), m_single(single) {}

// With the first box checked on a two-input page, the check boxes for X and Y are enabled and both
// edit boxes disabled; unchecked, it is the reverse.
void CLogicPropPage::update(bool mark) {
  const bool booleans = checked(IDC_BOOLEANTYPE);
  std::vector<int> on = {booleans ? IDC_CHECKX : IDC_EDITX};
  std::vector<int> off = {booleans ? IDC_EDITX : IDC_CHECKX};
  if (!m_single) {
    on.push_back(booleans ? IDC_CHECKY : IDC_EDITY);
    off.push_back(booleans ? IDC_EDITY : IDC_CHECKY);
  }
  for (int id : off) enable(id, false);
  for (int id : on) {
    // Must be read before enable(), after which every field would look as if it had been enabled
    // all along.
    const bool newly = !enabled(id);
    enable(id, true);
    // OnApply() skips unchanged fields, so without the mark a switch of type would leave the
    // input's old value in the block. On opening, mark is false, and merely showing the page
    // changes nothing.
    if (mark && newly) mark_changed(id);
  }
}

// BooleanType first, then the inputs through the fields it selects.
HRESULT CLogicPropPage::OnApply() {
  // An unchanged field counts as written. find(id) is dereferenced unchecked, so id must be a
  // control this page has.
  auto write = [this](int id) { return !changed(id) || write_control(*find(id)); };
  if (!write(IDC_BOOLEANTYPE)) return E_FAIL;
  // Read from the box on the page, so it is the choice just applied. Edits left in the disabled
  // pair are not written.
  const bool booleans = checked(IDC_BOOLEANTYPE);
  // A failure ends the apply at once; whatever was written before it stays written.
  if (!write(booleans ? IDC_CHECKX : IDC_EDITX)) return E_FAIL;
  if (!m_single && !write(booleans ? IDC_CHECKY : IDC_EDITY)) return E_FAIL;
  return S_OK;
}

namespace {
std::vector<fm::ole::PageControl> pack_controls() {
  std::vector<fm::ole::PageControl> c;
  // Names count from 0 but ids from 1: i = 0 gives control 1 for Input0 and i = 7 gives control 8
  // for Input7, which leaves 9 free for IDC_NOTE.
  for (int i = 0; i < 8; ++i)
    c.push_back(fm::ole::integer_edit(i + 1, "Input " + std::to_string(i), "Input" + std::to_string(i),
                                      std::pair<LONG, LONG>{0, 1}, VT_I2));
  c.push_back(fm::ole::static_text(CFMBitPackPropPage::IDC_NOTE, "Note: Input values must be 0 or 1"));
  return c;
}
}  // namespace

CFMBitPackPropPage::CFMBitPackPropPage() : PropertyPage("General", pack_controls()) {}

// The limits are those of one unsigned byte. VT_I2 holds the full range, while a signed byte would
// end at 127.
CFMBitUnpackPropPage::CFMBitUnpackPropPage()
    : PropertyPage("General",
                   {fm::ole::integer_edit(IDC_INPUT, "Input Byte", "Input", std::pair<LONG, LONG>{0, 255}, VT_I2)}) {}

}  // namespace fmmath
