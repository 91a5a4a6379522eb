// Recursive-descent compiler and stack evaluator of the formula language.
#include "math/formula/FormulaParser.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace fm::math {

namespace {

// kE and kPi are cut to twelve and eleven decimals, and results depend on that: pi * 2 gives
// 6.28318530718, not the value the nearest double to pi would give.
constexpr double kE = 2.718281828459;
constexpr double kPi = 3.14159265359;

enum class Function {
  Abs, Acos, Asin, Atan, Cos, Cosh, Cot, Exp, Ln, Log, Sin, Sinh, Tan, Tanh, Sqrt
};

struct FunctionName {
  // Must be lower case, because the comparison with a word lowers the word's letters and leaves
  // this side as it is.
  const char* name;
  Function function;
};

// Compared in this order, ignoring case, against the word at the current place.
constexpr FunctionName kFunctions[] = {
    {"abs", Function::Abs},     {"acos", Function::Acos},  {"arccos", Function::Acos}, {"arcsin", Function::Asin},
    {"arctan", Function::Atan}, {"asin", Function::Asin},  {"atan", Function::Atan},   {"cos", Function::Cos},
    {"cosh", Function::Cosh},   {"cot", Function::Cot},    {"exp", Function::Exp},     {"ln", Function::Ln},
    {"log", Function::Log},     {"sin", Function::Sin},    {"sinh", Function::Sinh},   {"tan", Function::Tan},
    {"tanh", Function::Tanh},   {"sqrt", Function::Sqrt},
};

// These character tests and lower() cover ASCII alone, so an accented letter cannot start or
// continue a name and keeps its case in comparisons.
bool is_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool is_space(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
char16_t lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool equal_ignoring_case(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Here b must already be lower case. The size test inside the loop stops at the end of a when b is
// longer, and the final test rejects a when it is longer, so "sinus" does not match "sin".
bool equal_ignoring_case(std::u16string_view a, const char* b) {
  std::size_t i = 0;
  for (; b[i] != 0; ++i)
    if (i >= a.size() || lower(a[i]) != static_cast<char16_t>(b[i])) return false;
  return i == a.size();
}

}  // namespace

// One operation or operand of the tree, owning its operands. Negation and Function use left alone,
// the binary kinds use both, and Number and Variable are leaves. The evaluator relies on left
// being set for all kinds but the leaves.
struct FormulaNode {
  enum class Kind { Number, Variable, Negation, Function, Power, Product, Quotient, Remainder, Sum, Difference };
  Kind kind = Kind::Number;
  double value = 0;
  std::u16string name;  // of a variable, or the word of a constant
  Function function = Function::Abs;
  std::unique_ptr<FormulaNode> left, right;

  FormulaNode() = default;
  FormulaNode(const FormulaNode&) = delete;
  FormulaNode& operator=(const FormulaNode&) = delete;
  // Freed without recursion: a chain like 1+1+...+1 is as deep as it is long.
  ~FormulaNode() {
    std::vector<std::unique_ptr<FormulaNode>> pending;
    if (left) pending.push_back(std::move(left));
    if (right) pending.push_back(std::move(right));
    while (!pending.empty()) {
      std::unique_ptr<FormulaNode> n = std::move(pending.back());
      pending.pop_back();
      // The children are moved out before n goes out of scope, so the destructor that runs for n
      // finds both pointers empty and goes no deeper.
      if (n->left) pending.push_back(std::move(n->left));
      if (n->right) pending.push_back(std::move(n->right));
    }
  }
};

using NodePtr = std::unique_ptr<FormulaNode>;

// ---- Compiling -----------------------------------------------------------------------------------------

class FormulaCompiler {
 public:
  FormulaCompiler(FormulaParser& parser, std::u16string_view text) : m_parser(parser), m_text(text) {}

  // Accepts the text when one expression covers all of it. In "2 3" the expression ends after the
  // 2, and the character at offset 2 is reported as unexpected.
  NodePtr formula() {
    skip_space();
    if (at_end()) error(FORMULA_ENTER_FORMULA);
    NodePtr root = expression();
    skip_space();
    if (!at_end()) error(FORMULA_UNEXPECTED_CHARACTER);
    // A missing tree has to come with an error code, because Compile takes a code of 0 as success.
    if (!root && m_parser.m_syntax_error == 0) error(FORMULA_INCOMPLETE);
    return root;
  }

  int position() const { return static_cast<int>(m_pos); }

 private:
  // Counts one level of nesting for as long as it lives.
  class Nesting {
   public:
    explicit Nesting(FormulaCompiler& c) : m_c(c) { ++m_c.m_depth; }
    ~Nesting() { --m_c.m_depth; }
    // The limit itself is still accepted: level 1100 passes and level 1101 is refused.
    bool too_deep() const { return m_c.m_depth > FormulaParser::kMaxNesting; }

   private:
    FormulaCompiler& m_c;
  };

  // Sums and differences, the loosest level. The loop folds each new term into left, which makes
  // the operators left-associative: 10 - 4 - 3 becomes (10 - 4) - 3 = 3.
  NodePtr expression() {
    NodePtr left = term();
    for (;;) {
      skip_space();
      if (at_end() || (peek() != u'+' && peek() != u'-')) return left;
      const bool plus = peek() == u'+';
      ++m_pos;
      NodePtr right = term();
      if (!right) {
        // Takes effect when the text ends after the sign, as in "2+". In "2+*3" factor() has
        // already reported the star, and the first error stands.
        error(plus ? FORMULA_ADDITION_TERM : FORMULA_SUBTRACTION_TERM);
        // The partial tree returned here does no harm, because Compile drops the root once a
        // syntax error is set.
        return left;
      }
      left = binary(plus ? FormulaNode::Kind::Sum : FormulaNode::Kind::Difference, std::move(left), std::move(right));
    }
  }

  // Product, quotient and remainder share one level and group from the left like expression().
  // Operands come from unary(), so 2 * -3 needs no parentheses.
  NodePtr term() {
    NodePtr left = unary();
    for (;;) {
      skip_space();
      if (at_end()) return left;
      FormulaNode::Kind kind;
      std::int32_t missing;
      if (peek() == u'*') {
        kind = FormulaNode::Kind::Product, missing = FORMULA_MULTIPLICATION_TERM;
        ++m_pos;
      } else if (peek() == u'/') {
        kind = FormulaNode::Kind::Quotient, missing = FORMULA_DIVISOR_TERM;
        ++m_pos;
      } else if (peek() == u'%') {
        kind = FormulaNode::Kind::Remainder, missing = FORMULA_MODULUS_TERM;
        ++m_pos;
      } else if (equal_ignoring_case(word(), "mod")) {
        kind = FormulaNode::Kind::Remainder, missing = FORMULA_MODULUS_TERM;
        m_pos += 3;
      } else {
        return left;
      }
      NodePtr right = unary();
      if (!right) {
        error(missing);
        return left;
      }
      left = binary(kind, std::move(left), std::move(right));
    }
  }

  // A sign binds looser than ^ but tighter than *: -2^2 is -(2^2) = -4, while -7 % 3 is (-7) % 3 =
  // -1. Signs may repeat, one nesting level each, and a plus leaves no node behind.
  NodePtr unary() {
    skip_space();
    if (!at_end() && (peek() == u'+' || peek() == u'-')) {
      Nesting nesting(*this);
      if (nesting.too_deep()) return out_of_memory();
      const bool minus = peek() == u'-';
      ++m_pos;
      NodePtr operand = unary();
      if (!operand) {
        // Needed for a sign at the end of the text, where factor() returns null without reporting
        // anything.
        error(FORMULA_INCOMPLETE);
        return nullptr;
      }
      if (!minus) return operand;
      NodePtr node = make(FormulaNode::Kind::Negation);
      if (node) node->left = std::move(operand);
      return node;
    }
    return power();
  }

  // The exponent is read by unary(), which leads back here, so powers group from the right: 2^3^2
  // is 2^9 = 512. It also lets the exponent carry a sign, as in 2^-1 = 0.5.
  NodePtr power() {
    NodePtr base = factor();
    skip_space();
    if (!base || at_end() || peek() != u'^') return base;
    ++m_pos;
    // Held while the exponent is parsed, so that a chain such as 1^1^1 adds one level per
    // operator.
    Nesting nesting(*this);
    if (nesting.too_deep()) return out_of_memory();
    NodePtr exponent = unary();
    if (!exponent) {
      error(FORMULA_EXPONENT_EXPECTED);
      return base;
    }
    return binary(FormulaNode::Kind::Power, std::move(base), std::move(exponent));
  }

  // Tries function names, then the constants, then primary(). The word tested here has letters
  // only, so "log10" is taken as log without its parenthesis and "e1" as the constant e followed
  // by a stray 1. Function names are therefore reserved, whatever variables are set.
  NodePtr factor() {
    skip_space();
    const std::u16string_view w = word();
    if (!w.empty()) {
      for (const auto& f : kFunctions) {
        if (!equal_ignoring_case(w, f.name)) continue;
        m_pos += w.size();
        return call(f.function);
      }
      if (equal_ignoring_case(w, "e") || equal_ignoring_case(w, "pi")) {
        m_pos += w.size();
        NodePtr node = make(FormulaNode::Kind::Number);
        if (node) {
          // Only "e" and "pi" get this far, so the length tells them apart.
          node->value = w.size() == 1 ? kE : kPi;
          // Keeping the word lets the evaluator prefer a variable of the same name over the
          // built-in value.
          node->name = std::u16string(w);
        }
        return node;
      }
    }
    NodePtr node = primary();
    // At the end of the text the caller names what is missing; elsewhere this character starts nothing.
    if (!node && !at_end()) error(FORMULA_INCOMPLETE);
    return node;
  }

  // Entered with the position just after the function's name. Spaces may precede the parenthesis,
  // but the parenthesis is required: "sin 0" fails at offset 4.
  NodePtr call(Function function) {
    skip_space();
    if (at_end() || peek() != u'(') {
      error(FORMULA_OPENING_PARENTHESIS);
      return nullptr;
    }
    ++m_pos;
    Nesting nesting(*this);
    if (nesting.too_deep()) return out_of_memory();
    NodePtr argument = expression();
    // This is the reported error for "sin(", where the text has ended. For "sin()" factor() has
    // already reported FORMULA_INCOMPLETE at the closing parenthesis.
    if (!argument) error(FORMULA_PARAMETER_REQUIRED);
    skip_space();
    if (at_end() || peek() != u')') {
      error(FORMULA_CLOSING_PARENTHESIS);
      return nullptr;
    }
    ++m_pos;
    if (!argument) return nullptr;
    NodePtr node = make(FormulaNode::Kind::Function);
    if (node) {
      node->function = function;
      node->left = std::move(argument);
    }
    return node;
  }

  // Null without an error means that nothing here starts an operand; factor() or its callers then
  // choose the code.
  NodePtr primary() {
    skip_space();
    if (at_end()) return nullptr;
    const char16_t c = peek();
    if (c == u'(') {
      ++m_pos;
      Nesting nesting(*this);
      if (nesting.too_deep()) return out_of_memory();
      NodePtr inner = expression();
      skip_space();
      if (at_end() || peek() != u')') {
        error(FORMULA_CLOSING_PARENTHESIS);
        return nullptr;
      }
      ++m_pos;
      // Parentheses shape the tree but add no node, so they cost neither node count nor evaluation
      // stack.
      return inner;
    }
    if (is_digit(c) || c == u'.') return number();
    if (is_letter(c) || c == u'_') {
      // Reads the name again from its first character, now with digits and underscores: for
      // "Input1" factor() saw just "Input".
      const std::size_t start = m_pos;
      while (!at_end() && (is_letter(peek()) || is_digit(peek()) || peek() == u'_')) ++m_pos;
      NodePtr node = make(FormulaNode::Kind::Variable);
      if (node) node->name = std::u16string(m_text.substr(start, m_pos - start));
      return node;
    }
    return nullptr;
  }

  // Digits, an optional point and more digits; the value is their C-locale reading.
  NodePtr number() {
    // There is no exponent form and one point at most. "1e5" stops before the e and "1.5.3" before
    // the second point, and formula() reports what is left over.
    const std::size_t start = m_pos;
    while (!at_end() && is_digit(peek())) ++m_pos;
    if (!at_end() && peek() == u'.') {
      ++m_pos;
      while (!at_end() && is_digit(peek())) ++m_pos;
    }
    std::string digits;
    // The narrowing loses nothing, as the scan let through just ASCII digits and the point.
    for (std::size_t i = start; i < m_pos; ++i) digits += static_cast<char>(m_text[i]);
    double value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    NodePtr node = make(FormulaNode::Kind::Number);
    if (node) node->value = value;
    return node;
  }

  // Takes ownership of both operands. If one is missing or no node can be made, they are freed and
  // the result is null, which callers pass on.
  NodePtr binary(FormulaNode::Kind kind, NodePtr left, NodePtr right) {
    if (!left || !right) return nullptr;
    NodePtr node = make(kind);
    if (!node) return nullptr;
    node->left = std::move(left);
    node->right = std::move(right);
    return node;
  }

  // All nodes of a compile are made here, so the count bounds its memory. It is not lowered when a
  // node is freed. The 100000th node is granted and the next refused.
  NodePtr make(FormulaNode::Kind kind) {
    if (++m_nodes > FormulaParser::kMaxNodes) return out_of_memory();
    // The nothrow form turns a failed node allocation into an error code instead of an exception.
    NodePtr node(new (std::nothrow) FormulaNode);
    if (!node) {
      error(FORMULA_OUT_OF_MEMORY);
      return nullptr;
    }
    node->kind = kind;
    return node;
  }

  NodePtr out_of_memory() {
    error(FORMULA_OUT_OF_MEMORY);
    return nullptr;
  }

  // The run of ASCII letters at the current place, possibly empty. It does not move the position;
  // callers advance once they accept the word.
  std::u16string_view word() const {
    std::size_t end = m_pos;
    while (end < m_text.size() && is_letter(m_text[end])) ++end;
    return m_text.substr(m_pos, end - m_pos);
  }

  void skip_space() {
    while (!at_end() && is_space(peek())) ++m_pos;
  }
  bool at_end() const { return m_pos >= m_text.size(); }
  // Requires !at_end(); callers test that first.
  char16_t peek() const { return m_text[m_pos]; }
  // Reports the place where parsing stands now. For text that ends too early this is one past its
  // last character, such as 2 for "2+".
  void error(std::int32_t code) { m_parser.syntax_error(code, static_cast<int>(m_pos)); }

  FormulaParser& m_parser;
  // A view into the parser's own m_text, which must stay unchanged while the compiler is in use.
  std::u16string_view m_text;
  std::size_t m_pos = 0;
  int m_depth = 0;
  std::size_t m_nodes = 0;
};

// ---- Evaluating ----------------------------------------------------------------------------------------

class FormulaEvaluator {
 public:
  explicit FormulaEvaluator(FormulaParser& parser) : m_parser(parser) {}

  // Walks the tree with an explicit list. An operator is met twice: first it queues itself and its
  // operands, then, with operands_done set, it is computed from their values.
  double run(const FormulaNode& root) {
    // Operands first, then their operator, as a recursive walk would; the tree may be deeper than the C++ stack.
    struct Step {
      const FormulaNode* node;
      bool operands_done;
    };
    static thread_local std::vector<Step> todo;  // kept between runs: an evaluation allocates nothing
    todo.assign(1, Step{&root, false});
    while (!todo.empty()) {
      // Copied, because the push_back calls below may move the vector's storage.
      const Step step = todo.back();
      todo.pop_back();
      const FormulaNode& n = *step.node;
      if (n.kind == FormulaNode::Kind::Number || n.kind == FormulaNode::Kind::Variable || step.operands_done) {
        visit(n);
        continue;
      }
      // The last one pushed is taken first, so the order is left, right, operator. For 7 - 2 the
      // stack receives 7, then 2, and the difference then finds both.
      todo.push_back({&n, true});
      if (n.right) todo.push_back({n.right.get(), false});
      todo.push_back({n.left.get(), false});
    }
    return pop();
  }

 private:
  // One node whose operands are already on the stack.
  void visit(const FormulaNode& n) {
    using Kind = FormulaNode::Kind;
    switch (n.kind) {
      case Kind::Number: {
        // A name on a number marks a constant, so a variable called pi replaces the built-in value
        // from the next evaluation on, without compiling again.
        const FormulaVariable* v = n.name.empty() ? nullptr : m_parser.FindVariable(n.name);
        push(v ? v->value : n.value);
        return;
      }
      case Kind::Variable: {
        const FormulaVariable* v = m_parser.FindVariable(n.name);
        if (!v) m_parser.evaluation_error(FORMULA_UNDEFINED_VARIABLE, nullptr);
        // A value is pushed even for an unknown name, since the operator above still pops its
        // operands. The error code is the reliable sign: x^0 gives 1 even when x is NaN.
        push(v ? v->value : std::numeric_limits<double>::quiet_NaN());
        return;
      }
      case Kind::Negation:
        push(-pop());
        return;
      case Kind::Function:
        push(apply(n.function, pop()));
        return;
      default:
        break;
    }
    // The right operand was pushed last and so comes off first; swapping these two lines would
    // reverse quotients, differences, remainders and powers.
    const double b = pop();
    const double a = pop();
    switch (n.kind) {
      case Kind::Power: push(std::pow(a, b)); break;
      case Kind::Product: push(a * b); break;
      // A zero divisor gives positive infinity whatever the sign of the dividend, so -1/0 is
      // +infinity, along with the error code.
      case Kind::Quotient: push(b == 0 ? divide_by_zero() : a / b); break;
      // fmod keeps the sign of the dividend: -7 % 3 is -1, and 7.5 % 2 is 1.5.
      case Kind::Remainder: push(b == 0 ? divide_by_zero() : std::fmod(a, b)); break;
      case Kind::Sum: push(a + b); break;
      case Kind::Difference: push(a - b); break;
      default: break;
    }
  }

  // Angles are in radians. Arguments outside a function's domain set no error code: sqrt(-1) is
  // just NaN. Cot is the one function here that reports an error, when the tangent is 0.
  double apply(Function f, double a) {
    switch (f) {
      case Function::Abs: return std::fabs(a);
      case Function::Acos: return std::acos(a);
      case Function::Asin: return std::asin(a);
      case Function::Atan: return std::atan(a);
      case Function::Cos: return std::cos(a);
      case Function::Cosh: return std::cosh(a);
      case Function::Cot: {
        const double t = std::tan(a);
        return t == 0 ? divide_by_zero() : 1.0 / t;
      }
      case Function::Exp: return std::exp(a);
      // Ln is the natural logarithm; Log below is base 10.
      case Function::Ln: return std::log(a);
      case Function::Log: return std::log10(a);
      case Function::Sin: return std::sin(a);
      case Function::Sinh: return std::sinh(a);
      case Function::Tan: return std::tan(a);
      case Function::Tanh: return std::tanh(a);
      case Function::Sqrt: return std::sqrt(a);
    }
    return a;
  }

  double divide_by_zero() {
    m_parser.evaluation_error(FORMULA_DIVIDE_BY_ZERO, nullptr);
    return std::numeric_limits<double>::infinity();
  }

  // When the stack is full the value is dropped and evaluation goes on. Later pops may then run
  // out of values too, but the overflow stays the reported error because the first one is kept.
  void push(double v) {
    if (m_top == m_stack.size()) {
      m_parser.evaluation_error(FORMULA_STACK_FAULT, "Evaluation stack overflow occurred!!!");
      return;
    }
    m_stack[m_top++] = v;
  }

  double pop() {
    if (m_top == 0) {
      m_parser.evaluation_error(FORMULA_STACK_FAULT, "Evaluation stack underflow occurred!!!");
      // Slot 0 exists and starts as 0, so the read is valid even if nothing was pushed.
      return m_stack[0];
    }
    return m_stack[--m_top];
  }

  FormulaParser& m_parser;
  std::array<double, FormulaParser::kStackSize> m_stack{};
  // Number of values held, and so the index of the next free slot.
  std::size_t m_top = 0;
};

// ---- The parser ----------------------------------------------------------------------------------------

FormulaParser::FormulaParser() = default;
// Defined here because deleting the tree needs the full FormulaNode, which the header only
// declares.
FormulaParser::~FormulaParser() = default;

// FORMULA_STACK_FAULT has no entry and yields an empty text, which is why push() and pop() bring
// their own messages.
const char* FormulaParser::MessageFor(std::int32_t code) {
  switch (code) {
    case FORMULA_NO_ERROR: return "No errors.";
    case FORMULA_UNEXPECTED_CHARACTER: return "Unexpected character found in math formula.";
    case FORMULA_CLOSING_PARENTHESIS: return "Closing parenthesis expected in math formula.";
    case FORMULA_INCOMPLETE: return "Incomplete math formula.";
    case FORMULA_EXPONENT_EXPECTED: return "Exponent term expected in math formula.";
    case FORMULA_MULTIPLICATION_TERM: return "Multiplication term expected in math formula.";
    case FORMULA_DIVISOR_TERM: return "Divisor term expected in math formula.";
    case FORMULA_MODULUS_TERM: return "Modulus divisor term expected in math formula.";
    case FORMULA_ADDITION_TERM: return "Addition term expected in math formula.";
    case FORMULA_SUBTRACTION_TERM: return "Subtraction term expected in math formula.";
    case FORMULA_PARAMETER_REQUIRED: return "Parameter required for intrinsic function in math formula.";
    case FORMULA_OPENING_PARENTHESIS: return "Opening parenthesis expected in math formula.";
    case FORMULA_ENTER_FORMULA: return "Enter a formula to evaluate.";
    case FORMULA_DIVIDE_BY_ZERO: return "Divide by zero error occurred during formula evaluation.";
    case FORMULA_UNDEFINED_VARIABLE: return "Reference to undefined variable name in math formula.";
    case FORMULA_OUT_OF_MEMORY: return "Out of memory.";
    default: return "";
  }
}

// Replaces the tree, text and error state but keeps the variables. The returned position is where
// parsing stopped, also after an error.
int FormulaParser::Compile(std::u16string_view text) {
  m_root.reset();
  // The copy is complete before m_text is replaced, so text may itself be a view of m_text.
  m_text = std::u16string(text);
  m_syntax_error = 0;
  m_evaluation_error = 0;
  m_message = "No errors.";
  m_error_start = 0;
  m_error_end = 0;
  FormulaCompiler compiler(*this, m_text);
  NodePtr root = compiler.formula();
  // The test is needed because a failed parse can still return a partial tree.
  if (m_syntax_error == 0) m_root = std::move(root);
  return compiler.position();
}

int FormulaParser::Compile(std::string_view ascii) {
  std::u16string text;
  text.reserve(ascii.size());
  // Going through unsigned char maps bytes from 0x80 up to U+0080..U+00FF instead of
  // sign-extending them.
  for (unsigned char c : ascii) text += static_cast<char16_t>(c);
  return Compile(std::u16string_view(text));
}

double FormulaParser::Evaluate() {
  if (!m_root || m_syntax_error != 0) return std::numeric_limits<double>::quiet_NaN();
  // Clears the error of the previous evaluation; a formula that once divided by zero can succeed
  // after its variables change.
  m_evaluation_error = 0;
  m_message = "No errors.";
  FormulaEvaluator evaluator(*this);
  return evaluator.run(*m_root);
}

// Names are unique apart from ASCII case. Setting an existing one changes its value and keeps its
// first spelling.
void FormulaParser::SetVariable(std::u16string_view name, double value) {
  for (auto& v : m_variables) {
    if (equal_ignoring_case(v.name, name)) {
      v.value = value;
      return;
    }
  }
  m_variables.push_back({std::u16string(name), value});
}

// Null if the name is not set. The pointer goes into m_variables, so adding or clearing variables
// can invalidate it.
const FormulaVariable* FormulaParser::FindVariable(std::u16string_view name) const {
  for (const auto& v : m_variables)
    if (equal_ignoring_case(v.name, name)) return &v;
  return nullptr;
}

// The innermost method that notices a problem reports first, so its code and place win over the
// more general ones its callers add while returning.
void FormulaParser::syntax_error(std::int32_t code, int offset) {
  if (m_syntax_error != 0) return;  // the first error of a compile is the one reported
  m_syntax_error = code;
  m_message = MessageFor(code);
  m_error_start = offset;
  m_error_end = offset + 1;
}

// A null message selects the fixed text of the code. As with syntax errors, the first one of a run
// is kept.
void FormulaParser::evaluation_error(std::int32_t code, const char* message) {
  if (m_evaluation_error != 0) return;
  m_evaluation_error = code;
  m_message = message ? message : MessageFor(code);
}

}  // namespace fm::math
