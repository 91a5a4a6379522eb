/*
 * Checks the formula language through the public interface of FormulaParser: compile a text,
 * evaluate it, then compare value, error code, message and error range. A table covers precedence,
 * spelling and the error codes of single formulas. The other tests keep one parser across several
 * calls to see what is reset and what stays, such as variables that outlive a compile. Some build
 * very long or deeply nested texts to reach the limits on stack, nesting and nodes.
 */
#include "math/formula/FormulaParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace fm::math {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Case {
  const char* text;
  double value;        // NaN: expect NaN
  // 0 for success; otherwise the syntax or evaluation error that ErrorCode() must return.
  std::int32_t code;
  int start = 0;       // error range [start, start + 1) when code is a syntax error
};

// The rows pin down choices that are easy to change by accident, such as -2^2 = -4, 2^3^2 = 512
// and which error wins when several apply.
TEST(FormulaLanguage, ExpressionsGiveTheirValueCodeAndErrorRange) {
  const Case cases[] = {
      {"2 + 3 * 4", 14, 0},
      {"(2 + 3) * 4", 20, 0},
      {"2 * 3 + 4", 10, 0},
      {"12 / 3 - 1", 3, 0},
      {"7 % 4 + 1", 4, 0},
      {"2^3^2", 512, 0},
      {"-2^2", -4, 0},
      {"2^-1", 0.5, 0},
      {"--3", 3, 0},
      {"+3", 3, 0},
      {"10 - 4 - 3", 3, 0},
      {"7 % 3", 1, 0},
      {"7 mod 3", 1, 0},
      {"7MOD3", 1, 0},
      {"7mod3", 1, 0},
      {"-7 % 3", -1, 0},
      {"7.5 % 2", 1.5, 0},
      {".5 + 1.", 1.5, 0},
      {"1/0", kInf, FORMULA_DIVIDE_BY_ZERO},
      {"-1/0", kInf, FORMULA_DIVIDE_BY_ZERO},
      {"5 % 0", kInf, FORMULA_DIVIDE_BY_ZERO},
      {"cot(0)", kInf, FORMULA_DIVIDE_BY_ZERO},
      {"sqrt(-1)", kNaN, 0},
      {"SIN(0)", 0, 0},
      {"Sin (0)", 0, 0},
      {"sin(0)", 0, 0},
      {"arccos(1) + acos(1)", 0, 0},
      {"PI", 3.14159265359, 0},
      {"pi", 3.14159265359, 0},
      {"e", 2.718281828459, 0},
      {"sin 0", kNaN, FORMULA_OPENING_PARENTHESIS, 4},
      {"sin(0", kNaN, FORMULA_CLOSING_PARENTHESIS, 5},
      {"sin()", kNaN, FORMULA_INCOMPLETE, 4},   // the first error wins over the missing parameter
      {"sin(", kNaN, FORMULA_PARAMETER_REQUIRED, 4},
      {"2 3", kNaN, FORMULA_UNEXPECTED_CHARACTER, 2},
      {"1e5", kNaN, FORMULA_UNEXPECTED_CHARACTER, 1},
      {"1.5.3", kNaN, FORMULA_UNEXPECTED_CHARACTER, 3},
      {"7 modulo 3", kNaN, FORMULA_UNEXPECTED_CHARACTER, 2},
      {"2+*3", kNaN, FORMULA_INCOMPLETE, 2},
      {"()", kNaN, FORMULA_INCOMPLETE, 1},
      {"(2", kNaN, FORMULA_CLOSING_PARENTHESIS, 2},
      {"2+", kNaN, FORMULA_ADDITION_TERM, 2},
      {"2-", kNaN, FORMULA_SUBTRACTION_TERM, 2},
      {"2*", kNaN, FORMULA_MULTIPLICATION_TERM, 2},
      {"2/", kNaN, FORMULA_DIVISOR_TERM, 2},
      {"2%", kNaN, FORMULA_MODULUS_TERM, 2},
      {"2 mod", kNaN, FORMULA_MODULUS_TERM, 5},
      {"2^", kNaN, FORMULA_EXPONENT_EXPECTED, 2},
      {"", kNaN, FORMULA_ENTER_FORMULA, 0},
      {"   ", kNaN, FORMULA_ENTER_FORMULA, 3},
      {"log10", kNaN, FORMULA_OPENING_PARENTHESIS, 3},
      {"e1", kNaN, FORMULA_UNEXPECTED_CHARACTER, 1},
      {"pi_x", kNaN, FORMULA_UNEXPECTED_CHARACTER, 2},
      {"#", kNaN, FORMULA_INCOMPLETE, 0},
      {"Input1 * 2", kNaN, FORMULA_UNDEFINED_VARIABLE},
      {"sinus", kNaN, FORMULA_UNDEFINED_VARIABLE},
      {"_x", kNaN, FORMULA_UNDEFINED_VARIABLE},
  };
  for (const auto& c : cases) {
    // A new parser for each row, so no variable is defined and names like "sinus" must end as
    // undefined.
    FormulaParser p;
    p.Compile(c.text);
    const double v = p.Evaluate();
    // NaN compares unequal to itself, so it needs its own check.
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(v)) << c.text << " gave " << v;
    } else {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
    EXPECT_EQ(p.ErrorCode(), c.code) << c.text;
    EXPECT_EQ(p.Message(), FormulaParser::MessageFor(c.code)) << c.text;
    const bool syntax = p.SyntaxErrorCode() != 0;
    // Evaluation errors have no place in the text, so the range stays 0 to 0 as Compile left it.
    EXPECT_EQ(p.ErrorStart(), syntax ? c.start : 0) << c.text;
    EXPECT_EQ(p.ErrorEnd(), syntax ? c.start + 1 : 0) << c.text;
  }
}

TEST(FormulaLanguage, VariablesMatchWithoutCaseAndOverrideConstants) {
  FormulaParser p;
  p.SetVariable(u"Input1", 2);
  p.SetVariable(u"input2", 3);
  p.Compile("INPUT1 + Input2");
  EXPECT_EQ(p.Evaluate(), 5);
  p.SetVariable(u"INPUT1", 10);  // replaces, does not append
  EXPECT_EQ(p.Variables().size(), 2u);
  EXPECT_EQ(p.Evaluate(), 13);   // looked up at evaluation, no new compile

  p.Compile("pi * 2");
  EXPECT_DOUBLE_EQ(p.Evaluate(), 6.28318530718);
  // Set after the compile on purpose: the tree keeps the word "pi", so 3 * 2 = 6 without compiling
  // again.
  p.SetVariable(u"PI", 3);
  EXPECT_EQ(p.Evaluate(), 6);
  // With the variable gone the same tree falls back to the built-in constant.
  p.ClearVariables();
  EXPECT_DOUBLE_EQ(p.Evaluate(), 6.28318530718);
}

TEST(FormulaLanguage, EvaluationErrorsResetOnEachEvaluation) {
  FormulaParser p;
  // Compiles before x and y exist, which is allowed because names are resolved during evaluation.
  p.Compile("x / y");
  p.SetVariable(u"x", 1);
  p.SetVariable(u"y", 0);
  EXPECT_EQ(p.Evaluate(), kInf);
  EXPECT_EQ(p.ErrorCode(), FORMULA_DIVIDE_BY_ZERO);
  p.SetVariable(u"y", 4);
  EXPECT_EQ(p.Evaluate(), 0.25);
  EXPECT_EQ(p.ErrorCode(), 0);
  EXPECT_EQ(p.Message(), "No errors.");
}

// Gives count operators and count + 1 ones: for 2 the text is "1^1^1", grouped as 1^(1^1).
std::string right_nested_powers(int count) {
  std::string s = "1";
  for (int i = 0; i < count; ++i) s += "^1";
  return s;
}

// In a right-nested chain the left operands all wait on the stack until the innermost operator
// runs. 255 operators need 256 slots, exactly kStackSize; one more needs 257 and overflows during
// evaluation, while the compile still succeeds.
TEST(FormulaLanguage, TheEvaluationStackHolds255RightNestedOperators) {
  FormulaParser p;
  p.Compile(right_nested_powers(255));
  EXPECT_EQ(p.Evaluate(), 1);
  EXPECT_EQ(p.ErrorCode(), 0);

  p.Compile(right_nested_powers(256));
  EXPECT_EQ(p.SyntaxErrorCode(), 0);
  p.Evaluate();
  EXPECT_EQ(p.ErrorCode(), FORMULA_STACK_FAULT);
  EXPECT_EQ(p.Message(), "Evaluation stack overflow occurred!!!");

  std::string parens(256, '(');
  // 256 levels stay below the nesting limit and add no nodes, so evaluation needs just two slots.
  parens = "1+" + parens + "1" + std::string(256, ')');
  p.Compile(parens);
  EXPECT_EQ(p.SyntaxErrorCode(), 0);
  EXPECT_EQ(p.Evaluate(), 2);  // left operands of nested parentheses do not hold the stack
}

TEST(FormulaLanguage, NestingBeyondTheLimitFailsCleanly) {
  FormulaParser p;
  // Each ^ holds one nesting level, so this text reaches exactly kMaxNesting, which is still
  // accepted.
  p.Compile(right_nested_powers(FormulaParser::kMaxNesting));
  EXPECT_EQ(p.SyntaxErrorCode(), 0);
  // Far more levels than the thread's stack should have to carry; parsing gives up at level 1101.
  p.Compile(std::string(100000, '(') + "1" + std::string(100000, ')'));
  EXPECT_EQ(p.ErrorCode(), FORMULA_OUT_OF_MEMORY);
  EXPECT_EQ(p.Message(), "Out of memory.");
  EXPECT_TRUE(std::isnan(p.Evaluate()));
  // Signs recurse through a different method than parentheses and need their own count.
  p.Compile(std::string(50000, '-') + "1");
  EXPECT_EQ(p.ErrorCode(), FORMULA_OUT_OF_MEMORY);
}

// A chain of n terms takes n numbers and n - 1 operators. 50000 terms make 99999 nodes, just
// within the limit of 100000, while 200000 terms would need 399999.
TEST(FormulaLanguage, LongChainsEvaluateAndTooManyNodesFailCleanly) {
  auto chain = [](std::size_t terms, const char* op) {
    std::string s = "1";
    for (std::size_t i = 1; i < terms; ++i) s += op;
    return s;
  };
  FormulaParser p;
  // Up to the node limit a chain compiles and evaluates (it is as deep as it is long).
  p.Compile(chain(FormulaParser::kMaxNodes / 2, "+1"));
  EXPECT_EQ(p.SyntaxErrorCode(), 0);
  EXPECT_EQ(p.Evaluate(), static_cast<double>(FormulaParser::kMaxNodes / 2));
  for (const char* op : {"+1", "*1", "-1"}) {
    for (std::size_t terms : {std::size_t{200000}, std::size_t{1000000}}) {
      SCOPED_TRACE(std::string(op) + " x " + std::to_string(terms));
      p.Compile(chain(terms, op));
      EXPECT_EQ(p.ErrorCode(), FORMULA_OUT_OF_MEMORY);
      EXPECT_EQ(p.Message(), "Out of memory.");
      // The parser held a valid tree from the first compile, so this also shows that a failed
      // compile does not leave the old one in place.
      EXPECT_FALSE(p.HasTree());
    }
  }
}

// The consumed count equals the text length on success. For "1 +" the operand 1 was parsed, yet no
// tree may remain and evaluation gives NaN.
TEST(FormulaLanguage, CompileReportsCharactersConsumedAndKeepsTheText) {
  FormulaParser p;
  EXPECT_EQ(p.Compile("1 + 2"), 5);
  EXPECT_EQ(p.Text(), u"1 + 2");
  EXPECT_TRUE(p.HasTree());
  p.Compile("1 +");
  EXPECT_FALSE(p.HasTree());
  EXPECT_TRUE(std::isnan(p.Evaluate()));
}

}  // namespace
}  // namespace fm::math
