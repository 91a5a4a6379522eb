// The Formula block's arithmetic language: compiled once into a tree, evaluated as often as needed on a
// bounded stack, with names looked up at evaluation time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fm::math {

// Status codes of the language; the message of each is fixed English text.
enum FormulaErrorCode : std::int32_t {
  FORMULA_NO_ERROR = 0,
  FORMULA_STACK_FAULT = 20,
  FORMULA_UNEXPECTED_CHARACTER = static_cast<std::int32_t>(0x8D000002),
  FORMULA_CLOSING_PARENTHESIS = static_cast<std::int32_t>(0x8D000003),
  FORMULA_INCOMPLETE = static_cast<std::int32_t>(0x8D000005),
  FORMULA_EXPONENT_EXPECTED = static_cast<std::int32_t>(0x8D000007),
  FORMULA_MULTIPLICATION_TERM = static_cast<std::int32_t>(0x8D000008),
  FORMULA_DIVISOR_TERM = static_cast<std::int32_t>(0x8D000009),
  FORMULA_MODULUS_TERM = static_cast<std::int32_t>(0x8D00000A),
  FORMULA_ADDITION_TERM = static_cast<std::int32_t>(0x8D00000B),
  FORMULA_SUBTRACTION_TERM = static_cast<std::int32_t>(0x8D00000C),
  FORMULA_PARAMETER_REQUIRED = static_cast<std::int32_t>(0x8D00000F),
  FORMULA_OPENING_PARENTHESIS = static_cast<std::int32_t>(0x8D000010),
  FORMULA_ENTER_FORMULA = static_cast<std::int32_t>(0x8D000011),
  FORMULA_DIVIDE_BY_ZERO = static_cast<std::int32_t>(0x8D000012),
  FORMULA_UNDEFINED_VARIABLE = static_cast<std::int32_t>(0x8D000013),
  FORMULA_OUT_OF_MEMORY = static_cast<std::int32_t>(0x8007000E),
};

struct FormulaNode;

struct FormulaVariable {
  std::u16string name;
  double value = 0;
};

class FormulaParser {
 public:
  FormulaParser();
  ~FormulaParser();
  FormulaParser(const FormulaParser&) = delete;
  FormulaParser& operator=(const FormulaParser&) = delete;

  // Parses text into a new tree; returns the number of characters consumed.
  int Compile(std::u16string_view text);
  int Compile(std::string_view ascii);
  // Quiet NaN without a tree or with a syntax error pending.
  double Evaluate();

  void SetVariable(std::u16string_view name, double value);
  const FormulaVariable* FindVariable(std::u16string_view name) const;
  void ClearVariables() { m_variables.clear(); }
  const std::vector<FormulaVariable>& Variables() const { return m_variables; }

  // The current error: the syntax error if any, else the evaluation error.
  std::int32_t ErrorCode() const { return m_syntax_error != 0 ? m_syntax_error : m_evaluation_error; }
  std::int32_t SyntaxErrorCode() const { return m_syntax_error; }
  std::int32_t EvaluationErrorCode() const { return m_evaluation_error; }
  const std::string& Message() const { return m_message; }
  int ErrorStart() const { return m_error_start; }
  int ErrorEnd() const { return m_error_end; }
  const std::u16string& Text() const { return m_text; }
  bool HasTree() const { return m_root != nullptr; }

  static const char* MessageFor(std::int32_t code);

  // Nesting depth the parser accepts: far above what any 1024-character text can reach, low enough that a
  // long text set through the property cannot exhaust the thread's stack.
  static constexpr int kMaxNesting = 1100;
  static constexpr int kStackSize = 256;
  // Nodes of one tree at most: beyond, the compile fails with FORMULA_OUT_OF_MEMORY.
  static constexpr std::size_t kMaxNodes = 100000;

 private:
  friend class FormulaCompiler;
  friend class FormulaEvaluator;
  void syntax_error(std::int32_t code, int offset);
  void evaluation_error(std::int32_t code, const char* message);

  std::u16string m_text;
  std::unique_ptr<FormulaNode> m_root;
  std::vector<FormulaVariable> m_variables;
  std::int32_t m_syntax_error = 0;
  std::int32_t m_evaluation_error = 0;
  std::string m_message = "No errors.";
  int m_error_start = 0;
  int m_error_end = 0;
};

}  // namespace fm::math
