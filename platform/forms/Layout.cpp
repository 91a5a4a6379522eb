// The layout file reader: one pass over the lines, a small value parser, and checks of names and streams.
#include "platform/forms/Layout.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <unordered_map>

#include "platform/com/Bstr.h"
#include "platform/com/SafeArray.h"
#include "platform/ole/Font.h"
#include "platform/services/Files.h"

namespace fm::forms {

std::string LayoutError::text() const {
  std::string t = file;
  if (line > 0) t += ", line " + std::to_string(line);
  if (!item.empty()) t += ", " + item;
  return t + ": " + message;
}

namespace {

// Uses the same folding that keys m_names in Reader, so keywords, item names and control names all
// compare by one rule.
bool iequals(std::string_view a, std::string_view b) { return fold_name(a) == fold_name(b); }

// Returns a view into the same buffer. A carriage return is cut only at the end, which lets files
// with CRLF line ends read like those with LF.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Plain range tests keep this to ASCII whatever the locale; bytes of a UTF-8 sequence are not name
// characters.
bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Stricter than word(), which accepts a leading digit: "Text1" passes, while "1Text" and an empty
// name do not.
bool valid_name(std::string_view s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s)
    if (!is_name_char(c)) return false;
  return true;
}

// ---- values ------------------------------------------------------------------------------------------------

// Nesting deeper than this (controls in controls, arrays in arrays) is refused: the reader recurses.
constexpr int kMaxDepth = 256;

// A recursive descent parser for the text right of one "=". The methods share m_pos and move it
// forward only; each returns false through bad(), which stops the whole parse. Used for one value
// and then dropped.
class ValueParser {
 public:
  explicit ValueParser(std::string_view text) : m_s(text) {}

  // The whole text must be used up: "5 x" reads 5 and then fails on the x. out may already be set
  // by then, so use it only when this returns true.
  bool parse(Variant& out) {
    if (!value(out)) return false;
    skip_blanks();
    if (m_pos != m_s.size()) return bad("text after the value");
    return true;
  }
  // Why parse failed.
  const std::string& why() const { return m_why; }

 private:
  // The first reason is kept, so a later failure on the way out cannot hide it. Returning false
  // lets callers write "return bad(...)".
  bool bad(std::string why) {
    if (m_why.empty()) m_why = std::move(why);
    return false;
  }
  void skip_blanks() {
    while (m_pos < m_s.size() && (m_s[m_pos] == ' ' || m_s[m_pos] == '\t')) ++m_pos;
  }
  // Blanks are skipped even when c is not there, so a failed eat may still move m_pos; this does
  // no harm, as blanks between tokens carry no meaning.
  bool eat(char c) {
    skip_blanks();
    if (m_pos < m_s.size() && m_s[m_pos] == c) {
      ++m_pos;
      return true;
    }
    return false;
  }
  // Empty when the next character is not a name character; nothing but blanks is consumed then.
  std::string word() {
    skip_blanks();
    const std::size_t start = m_pos;
    while (m_pos < m_s.size() && is_name_char(m_s[m_pos])) ++m_pos;
    return std::string(m_s.substr(start, m_pos - start));
  }

  // The first character decides the kind: a quote starts a text, a sign, digit, point or & starts
  // a number, and anything else must be a known word.
  bool value(Variant& out) {
    skip_blanks();
    if (m_pos >= m_s.size()) return bad("a value is missing");
    const char c = m_s[m_pos];
    if (c == '"') return text(out);
    if (c == '&' || c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9')) return number(out);
    const std::string w = word();
    if (iequals(w, "True")) { out = Variant(true); return true; }
    if (iequals(w, "False")) { out = Variant(false); return true; }
    if (iequals(w, "Empty")) { out = Variant(); return true; }
    if (iequals(w, "Nothing")) { out = Variant(static_cast<IDispatch*>(nullptr)); return true; }
    if (iequals(w, "Font") || iequals(w, "Array")) {
      // Font and Array are the values that contain values, so the depth is counted here alone. 256
      // may be open at once; the next one is refused before it recurses.
      if (m_depth >= kMaxDepth) return bad("values nest deeper than " + std::to_string(kMaxDepth));
      ++m_depth;
      const bool ok = iequals(w, "Font") ? font(out) : array(out);
      --m_depth;
      return ok;
    }
    return bad(w.empty() ? "a value is missing" : "unknown word \"" + w + "\"");
  }

  // Reads up to the closing quote; a doubled quote inside stands for one. "a""b" gives a"b, which
  // is how layout_value_text writes it.
  bool text(Variant& out) {
    ++m_pos;  // the opening quote
    std::string t;
    while (m_pos < m_s.size()) {
      const char c = m_s[m_pos++];
      if (c != '"') {
        t += c;
        continue;
      }
      // A quote followed by another is part of the text; m_pos is already past the first, so only
      // the second is left to skip.
      if (m_pos < m_s.size() && m_s[m_pos] == '"') {
        t += '"';
        ++m_pos;
        continue;
      }
      out = Variant(t);
      return true;
    }
    return bad("no closing quote");
  }

  // The suffix picks the type: 5 and 5& are a Long, 5% an Integer, 5! a Single, 5# a Double.
  // Without a suffix a point or an exponent makes a Double, so 5.0 is not a Long. Out-of-range
  // numbers are refused, never widened or wrapped.
  bool number(Variant& out) {
    std::size_t start = m_pos;
    bool negative = false;
    if (m_s[m_pos] == '-' || m_s[m_pos] == '+') negative = m_s[m_pos++] == '-';
    // An & without H falls through to the decimal branch, finds no digits there and is refused as
    // not a number.
    if (m_pos + 1 < m_s.size() && m_s[m_pos] == '&' && (m_s[m_pos + 1] == 'H' || m_s[m_pos + 1] == 'h')) {
      m_pos += 2;
      const std::size_t digits = m_pos;
      unsigned long long v = 0;
      while (m_pos < m_s.size() && std::isxdigit(static_cast<unsigned char>(m_s[m_pos]))) {
        v = v * 16 + static_cast<unsigned>(std::stoi(std::string(1, m_s[m_pos]), nullptr, 16));
        // Tested after each digit, so v stays within 32 bits before the next multiplication by 16
        // and a long run of digits cannot overflow it. Leading zeros do no harm.
        if (v > 0xFFFFFFFFull) return bad("out of the 32-bit range");
        ++m_pos;
      }
      if (m_pos == digits) return bad("no hex digits after &H");
      const char suffix = m_pos < m_s.size() ? m_s[m_pos] : '\0';
      // Negated as 32 bits, so that -&H80000000 is the least Long rather than an overflow.
      std::uint32_t bits = static_cast<std::uint32_t>(v);
      if (negative) bits = 0u - bits;
      // The digits are a bit pattern, not a magnitude: &HFFFF% is the Integer -1, while &HFFFF
      // without the suffix is the Long 65535.
      if (suffix == '%') {
        ++m_pos;
        if (v > 0xFFFF) return bad("out of the 16-bit range");
        out = Variant(static_cast<std::int16_t>(static_cast<std::uint16_t>(v)));
      } else {
        if (suffix == '&') ++m_pos;
        out = Variant(static_cast<std::int32_t>(bits));
      }
      return true;
    }
    // This loop only collects characters that may belong to a number; whether they form one is
    // left to strtod. A sign inside is taken just after e or E, as in 1.5e-3.
    bool real = false;
    while (m_pos < m_s.size()) {
      const char c = m_s[m_pos];
      if (c >= '0' && c <= '9') { ++m_pos; continue; }
      if (c == '.' || c == 'e' || c == 'E') {
        real = true;
        ++m_pos;
        if ((c == 'e' || c == 'E') && m_pos < m_s.size() && (m_s[m_pos] == '-' || m_s[m_pos] == '+')) ++m_pos;
        continue;
      }
      break;
    }
    const std::string digits(m_s.substr(start, m_pos - start));
    // The empty case needs its own test: strtod would stop at once on the terminating zero and so
    // look like a full match.
    if (digits.empty() || digits == "-" || digits == "+") return bad("not a number");
    const char suffix = m_pos < m_s.size() ? m_s[m_pos] : '\0';
    char* end = nullptr;
    const double d = std::strtod(digits.c_str(), &end);
    // strtod must reach the end of the collected text. For "1.2.3" it stops at the second point,
    // and for "1e" at the e.
    if (!end || *end != '\0') return bad("not a number");
    if (!std::isfinite(d)) return bad("out of the range of a Double");
    switch (suffix) {
      case '!':
        ++m_pos;
        // A finite Double can still be too large for a Single: 1e39! is refused here.
        if (!std::isfinite(static_cast<float>(d))) return bad("out of the range of a Single");
        out = Variant(static_cast<float>(d));
        return true;
      case '#': ++m_pos; out = Variant(d); return true;
      case '%':
        ++m_pos;
        if (real) return bad("an Integer has no fraction or exponent");
        if (d < -32768 || d > 32767) return bad("out of the 16-bit range");
        out = Variant(static_cast<std::int16_t>(d));
        return true;
      case '&':
        ++m_pos;
        [[fallthrough]];
      default:
        // A whole number without a suffix is a Long and has to fit one: 3000000000 is refused,
        // while 3000000000.0 and 3000000000# are Doubles.
        if (real) {
          if (suffix == '&') return bad("a Long has no fraction or exponent");
          out = Variant(d);
          return true;
        }
        if (d < -2147483648.0 || d > 2147483647.0) return bad("out of the 32-bit range");
        out = Variant(static_cast<std::int32_t>(d));
        return true;
    }
  }

  // Font("Arial", 9.75, Bold, Italic, Underline, Strikethrough)
  bool font(Variant& out) {
    // Name and size go through value(), so any value may stand there syntactically; the checks
    // that follow narrow it to a text and a number.
    if (!eat('(')) return bad("no ( after Font");
    Variant name, size;
    if (!value(name)) return false;
    if (name.vt != VT_BSTR) return bad("a font's name is a text");
    if (!eat(',')) return bad("a font needs a name and a size");
    if (!value(size)) return false;
    const auto sz = size.to_r8();
    // Written as a range test on the Double, so the cast to float further down always gets a small
    // positive number.
    if (!sz || *sz <= 0 || *sz > 2048) return bad("a font's size is a number above 0 and up to 2048");
    ole::FontDesc desc;
    desc.name = bstr_to_utf8(name.bstrVal);
    desc.size = static_cast<float>(*sz);
    // The style words may come in any order and may repeat, as each only sets a flag. Bold sets
    // the weight too, to keep the two in step.
    while (eat(',')) {
      const std::string w = word();
      if (iequals(w, "Bold")) { desc.bold = true; desc.weight = 700; }
      else if (iequals(w, "Italic")) desc.italic = true;
      else if (iequals(w, "Underline")) desc.underline = true;
      else if (iequals(w, "Strikethrough")) desc.strikethrough = true;
      else return bad("bad font item \"" + w + "\"");
    }
    if (!eat(')')) return bad("no ) after the font");
    out = Variant(static_cast<IDispatch*>(ole::Font::create(desc).get()));
    return true;
  }

  // Array(1, "x", 2.5)
  bool array(Variant& out) {
    if (!eat('(')) return bad("no ( after Array");
    std::vector<Variant> items;
    // "Array()" is a valid empty array. After the opening parenthesis at least one value is needed
    // otherwise, and a trailing comma is refused because value() finds none behind it.
    if (!eat(')')) {
      do {
        Variant v;
        if (!value(v)) return false;
        items.push_back(std::move(v));
      } while (eat(','));
      if (!eat(')')) return bad("no ) after the array");
    }
    SafeArray a = SafeArray::create_vector(VT_VARIANT, static_cast<ULONG>(items.size()));
    if (!a.get()) return bad("out of memory");
    // Moved in, not copied: a copy would copy every nested array again at each level.
    const std::span<VARIANT> slots = a.elements<VARIANT>();
    // detach gives up ownership, so each value is then released by the array and no longer by the
    // vector.
    for (std::size_t i = 0; i < items.size(); ++i) slots[i] = items[i].detach();
    out = Variant(std::move(a));
    return true;
  }

  std::string_view m_s;
  // Position of the next unread character. It is at most m_s.size(), and each read of m_s checks
  // it first or follows such a check.
  std::size_t m_pos = 0;
  int m_depth = 0;
  std::string m_why;
};

// Appends to out without clearing it, which lets several Stream lines build one stream. "0a FF"
// adds the bytes 10 and 255. On failure the pairs before the bad one have already been added.
bool parse_hex(std::string_view text, std::vector<BYTE>& out) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string compact;
  for (char c : text)
    if (c != ' ' && c != '\t') compact += c;
  // Counted after the blanks are gone, so blanks may stand anywhere, even inside a pair, but every
  // line has to hold whole bytes.
  if (compact.size() % 2) return false;
  for (std::size_t i = 0; i < compact.size(); i += 2) {
    const int hi = digit(compact[i]), lo = digit(compact[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<BYTE>(hi * 16 + lo));
  }
  return true;
}

// ---- lines ---------------------------------------------------------------------------------------------------

class Reader {
 public:
  // Splits the text into views without copying, so the caller's text must outlive the reader. The
  // error object is held by reference and written by fail().
  Reader(std::string_view text, std::string file, LayoutError& error) : m_file(std::move(file)), m_error(error) {
    // Editors may start a UTF-8 file with a byte-order mark.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::size_t start = 0;
    // The bound includes text.size(), so text that ends in a line break gives one last empty line,
    // which next() skips; empty text gives one empty line.
    while (start <= text.size()) {
      const std::size_t nl = text.find('\n', start);
      if (nl == std::string_view::npos) {
        m_lines.push_back(text.substr(start));
        break;
      }
      m_lines.push_back(text.substr(start, nl - start));
      start = nl + 1;
    }
  }

  // Reads the Form header, then its body down to the matching End. Only blank lines and lines
  // starting with # may follow that End.
  bool read(Layout& out) {
    out.file = m_file;
    std::string_view line;
    if (!next(line)) return fail(m_lines.size(), "", "the file holds no form");
    std::string_view rest;
    if (!keyword(line, "Form", rest) || !valid_name(trim(rest)))
      return fail(m_line, "", "expected \"Form <name>\"");
    out.form_name = std::string(trim(rest));
    out.form_line = m_line;
    if (!body(out.form_items, out.controls, nullptr, out.form_name, 0)) return false;
    if (next(line)) return fail(m_line, out.form_name, "text after the form's End");
    return true;
  }

 private:
  // The one place that moves forward through the lines. m_line becomes the 1-based number of the
  // line returned, and skipped lines still count, so errors point at the right line of the file.
  bool next(std::string_view& line) {
    while (m_next < m_lines.size()) {
      m_line = static_cast<int>(++m_next);
      line = trim(m_lines[m_next - 1]);
      if (line.empty() || line.front() == '#') continue;
      return true;
    }
    return false;
  }

  // The word must end at a blank or at the end of the line, so "Formula" is not taken for "Form".
  // rest keeps its leading blanks; callers trim it.
  static bool keyword(std::string_view line, std::string_view word, std::string_view& rest) {
    if (line.size() < word.size() || !iequals(line.substr(0, word.size()), word)) return false;
    if (line.size() > word.size() && line[word.size()] != ' ' && line[word.size()] != '\t') return false;
    rest = line.substr(word.size());
    return true;
  }

  // Fills the error and returns false, which every caller passes straight up, so the first failure
  // is the one reported.
  bool fail(std::size_t line, std::string item, std::string message) {
    m_error.file = m_file;
    m_error.line = static_cast<int>(line);
    m_error.item = std::move(item);
    m_error.message = std::move(message);
    return false;
  }

  // Items and controls up to the matching End. control: the control whose body this is (null for the form).
  bool body(std::vector<LayoutItem>& items, std::vector<LayoutControl>& controls, LayoutControl* control,
            const std::string& owner, int depth) {
    // Kept because m_line moves on with each line: a missing End is noticed only at the end of the
    // file but is reported at the Begin or Form that lacks it.
    const int begin_line = m_line;
    std::string_view line, rest;
    while (next(line)) {
      if (iequals(line, "End")) return true;
      if (keyword(line, "Begin", rest)) {
        // The form's body has depth 0 and a control's body one more than its parent's, so controls
        // may nest 256 deep and the next Begin is refused.
        if (depth >= kMaxDepth)
          return fail(m_line, owner, "controls nest deeper than " + std::to_string(kMaxDepth));
        LayoutControl child;
        if (!begin(trim(rest), child)) return false;
        // The nested call consumes the child's own End, so an End seen by this loop closes this
        // body.
        if (!body(child.items, child.children, &child, label_of(child), depth + 1)) return false;
        // Checked once the child is complete, since either sort may come first. Placement items
        // such as Left never reach child.items and so may stand beside a stream.
        if (child.has_stream && !child.items.empty())
          return fail(child.items.front().line, label_of(child) + "." + child.items.front().name,
                      "a control's settings are either named items or a stream, not both");
        controls.push_back(std::move(child));
        continue;
      }
      // The first = splits the line, so a value may contain more of them: in Caption = "a=b" the
      // name is Caption.
      const std::size_t eq = line.find('=');
      if (eq == std::string_view::npos)
        return fail(m_line, owner, "expected \"<item> = <value>\", \"Begin\" or \"End\"");
      const std::string name(trim(line.substr(0, eq)));
      const std::string_view value_text = trim(line.substr(eq + 1));
      const std::string where = owner + "." + name;
      if (name.empty() || name.find_first_of(" \t\"") != std::string::npos) return fail(m_line, where, "bad item name");
      // Only a control has a stream; in the form's own body Stream is an item like any other and
      // goes through the value parser.
      if (control && iequals(name, "Stream")) {
        if (!parse_hex(value_text, control->stream))
          return fail(m_line, where, "the stream is not pairs of hex digits");
        // A stream may run over several lines, each appended to the last; the number kept is that
        // of the first.
        if (!control->has_stream) control->stream_line = m_line;
        control->has_stream = true;
        continue;
      }
      Variant value;
      ValueParser parser(value_text);
      if (!parser.parse(value)) return fail(m_line, where, "the value is not valid: " + parser.why());
      // A control's placement items go to its placement and are not stored as items. For the form,
      // control is null, so its Width or Left stays an ordinary item.
      if (control) {
        std::string why;
        const int placed = place(*control, name, value, why);
        if (placed < 0) return fail(m_line, where, "the value is not valid: " + why);
        if (placed > 0) continue;
      }
      items.push_back(LayoutItem{name, std::move(value), m_line});
    }
    return fail(begin_line, owner, "no End for this Begin");
  }

  // An array element is shown with its index, "Opt(2)", which is also the form begin() reads and
  // write_control writes.
  static std::string label_of(const LayoutControl& c) {
    return c.placement.index >= 0 ? c.placement.name + "(" + std::to_string(c.placement.index) + ")"
                                  : c.placement.name;
  }

  // "Begin <kind> <name>[(<index>)]"
  bool begin(std::string_view rest, LayoutControl& out) {
    // Blanks separate kind and name; the rest after the kind is the name with its optional index.
    // The kind is stored as written and not checked here.
    out.line = m_line;
    const std::size_t blank = rest.find_first_of(" \t");
    if (blank == std::string_view::npos) return fail(m_line, "", "expected \"Begin <kind> <name>\"");
    out.kind = std::string(rest.substr(0, blank));
    std::string_view name = trim(rest.substr(blank));
    int index = -1;
    // For "Opt (2)" the digits are "2" and the name becomes "Opt", since both are trimmed. The
    // closing parenthesis must be the last character.
    if (const std::size_t paren = name.find('('); paren != std::string_view::npos) {
      if (name.back() != ')') return fail(m_line, std::string(name), "bad control-array index");
      const std::string digits(trim(name.substr(paren + 1, name.size() - paren - 2)));
      char* end = nullptr;
      const long v = std::strtol(digits.c_str(), &end, 10);
      // The end pointer catches trailing characters as in "3x", and the empty test is needed
      // because strtol reports no error for an empty text. The upper bound also refuses values
      // that strtol cut to the largest long.
      if (digits.empty() || *end != '\0' || v < 0 || v > 32767)
        return fail(m_line, std::string(name), "bad control-array index");
      index = static_cast<int>(v);
      name = trim(name.substr(0, paren));
    }
    if (!valid_name(name)) return fail(m_line, std::string(name), "bad control name");
    out.placement.name = std::string(name);
    out.placement.index = index;
    // A name is a single control or an array, never both, and an element appears once.
    const auto [it, first] = m_names.try_emplace(fold_name(name), index < 0);
    // The order of the tests matters: the element is entered only when the name is an array and
    // this one has an index. After Opt(0) and Opt(1), both a plain Opt and a second Opt(0) are
    // refused.
    if (!first && (it->second || index < 0 || !m_elements.emplace(it->first, index).second))
      return fail(m_line, label_of(out), "a control of this name is already on the form");
    // The first element of a new array is entered here, because the test above stops at first and
    // never reaches its emplace.
    if (first && index >= 0) m_elements.emplace(it->first, index);
    return true;
  }

  // Extender items: 1 taken, 0 not one, -1 a bad value.
  static int place(LayoutControl& c, const std::string& name, const Variant& value, std::string& why) {
    float* target = nullptr;
    if (iequals(name, "Left")) target = &c.placement.left;
    else if (iequals(name, "Top")) target = &c.placement.top;
    else if (iequals(name, "Width")) target = &c.placement.width;
    else if (iequals(name, "Height")) target = &c.placement.height;
    // why is set before each check, so a plain return -1 carries the right reason. It means
    // nothing when the result is 0 or 1.
    why = "a placement is a number";
    if (target) {
      const auto v = value.to_r8();
      if (!v) return -1;
      if ((target == &c.placement.width || target == &c.placement.height) && *v < 0) {
        why = "a size is not negative";
        return -1;
      }
      // Twips are kept as floats: a value beyond their range would place the control at infinity.
      if (!std::isfinite(static_cast<float>(*v))) {
        why = "out of the range of a placement";
        return -1;
      }
      *target = static_cast<float>(*v);
      // The flags record that a size was given at all, which the value cannot tell; write_control
      // writes Width and Height only when they are set.
      if (target == &c.placement.width) c.placement.sized_width = true;
      if (target == &c.placement.height) c.placement.sized_height = true;
      return 1;
    }
    why = "a Boolean is True or False";
    if (iequals(name, "Visible")) {
      // Only a real Boolean counts: a number such as -1 or 0 is refused rather than converted.
      if (value.vt != VT_BOOL) return -1;
      c.placement.visible = value.boolVal != 0;
      return 1;
    }
    if (iequals(name, "TabIndex")) {
      const auto v = value.to_i4();
      why = "a tab index is 0 to 32767";
      if (!v || *v < 0 || *v > 32767) return -1;
      c.placement.tab_index = *v;
      return 1;
    }
    if (iequals(name, "TabStop")) {
      if (value.vt != VT_BOOL) return -1;
      c.placement.tab_stop = value.boolVal != 0;
      return 1;
    }
    if (iequals(name, "ToolTipText")) {
      why = "a tool tip is a text";
      if (value.vt != VT_BSTR) return -1;
      c.placement.tooltip = bstr_to_utf8(value.bstrVal);
      return 1;
    }
    // Not a placement item: body() stores it among the control's items under the name as written.
    return 0;
  }

  std::string m_file;
  LayoutError& m_error;
  std::vector<std::string_view> m_lines;
  // m_next is the index of the next line to read, m_line the number of the last one returned.
  std::size_t m_next = 0;
  int m_line = 0;
  std::unordered_map<std::string, bool> m_names;  // folded name -> a single control (not an array)
  std::set<std::pair<std::string, int>> m_elements;  // array elements seen
};

}  // namespace

// All or nothing: out and error start fresh, and a failure clears out again, so the caller never
// sees half a form.
bool parse_layout(std::string_view text, std::string file, Layout& out, LayoutError& error) {
  out = Layout{};
  error = LayoutError{};
  Reader reader(text, std::move(file), error);
  if (reader.read(out)) return true;
  out = Layout{};
  return false;
}

bool read_layout(const std::filesystem::path& path, std::string file, Layout& out, LayoutError& error) {
  std::string why;
  const std::optional<std::string> text = read_bounded_file(path, kMaxLayoutBytes, why);
  if (!text) {
    out = Layout{};
    error = LayoutError{file, 0, "", "the layout file " + why};
    return false;
  }
  // The views the reader takes point into text, which lives until this call returns.
  return parse_layout(*text, std::move(file), out, error);
}

// The counterpart of ValueParser: each value is written so that it reads back with the same type.
// An empty result means there is no text form; it cannot be confused with an empty text, which is
// written as two quotes.
std::string layout_value_text(const VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY: return "Empty";
    case VT_BOOL: return v.boolVal ? "True" : "False";
    case VT_I2: return std::to_string(v.iVal) + "%";
    case VT_I4: return std::to_string(v.lVal);
    case VT_R4: {
      std::ostringstream s;
      // Nine significant digits are enough to get the same float back; the ! keeps it a Single.
      s.precision(9);
      s << v.fltVal;
      return s.str() + "!";
    }
    case VT_R8: {
      std::ostringstream s;
      // Seventeen significant digits are enough to get the same double back.
      s.precision(17);
      s << v.dblVal;
      std::string t = s.str();
      // Without a point or exponent the parser would take the number for a Long, so 2 is written
      // as 2.0.
      if (t.find_first_of(".eE") == std::string::npos) t += ".0";
      return t;
    }
    case VT_BSTR: {
      std::string t = "\"";
      for (char c : bstr_to_utf8(v.bstrVal)) {
        // The reader works line by line, so a text with a line break could not be read back; it is
        // given up rather than changed.
        if (c == '\n' || c == '\r') return {};
        t += c;
        if (c == '"') t += '"';
      }
      return t + "\"";
    }
    case VT_DISPATCH: {
      if (!v.pdispVal) return "Nothing";
      const ole::FontDesc f = ole::font_desc_of(v.pdispVal);
      const std::string name = layout_value_text(Variant(f.name));
      if (name.empty()) return {};  // a name with a line break has no text form, nor has its font
      // The size goes out as a Double, without the ! of a Single, giving for example Font("Arial",
      // 9.75, Bold). The style words match those that ValueParser::font accepts.
      std::string t = "Font(" + name + ", " + layout_value_text(Variant(static_cast<double>(f.size)));
      if (f.bold) t += ", Bold";
      if (f.italic) t += ", Italic";
      if (f.underline) t += ", Underline";
      if (f.strikethrough) t += ", Strikethrough";
      return t + ")";
    }
    default: break;
  }
  // Only one-dimensional arrays of Variants have a text form; an array of another element type or
  // with more dimensions ends in the empty result below.
  if (v.vt == (VT_ARRAY | VT_VARIANT) && v.parray && SafeArrayGetDim(v.parray) == 1) {
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(v.parray, 1, &lo);
    SafeArrayGetUBound(v.parray, 1, &hi);
    std::string t = "Array(";
    // Runs over the array's real bounds, whatever its lower one; with none to visit it gives
    // "Array()". One item without a text form leaves the whole array without one.
    for (LONG i = lo; i <= hi; ++i) {
      Variant item;
      if (FAILED(SafeArrayGetElement(v.parray, &i, &item))) return {};
      const std::string s = layout_value_text(item);
      if (s.empty()) return {};
      t += (i > lo ? ", " : "") + s;
    }
    return t + ")";
  }
  return {};
}

// ---- Writing ---------------------------------------------------------------------------------------------------

namespace {

// Adds a whole line or nothing. error may be null; otherwise it names the item by its owner, as
// the reader's messages do.
bool write_item(std::string& out, const std::string& indent, const std::string& owner, const std::string& name,
                const VARIANT& value, std::string* error) {
  const std::string text = layout_value_text(value);
  if (text.empty()) {
    if (error) *error = owner + "." + name + ": the value has no text form";
    return false;
  }
  out += indent + name + " = " + text + "\n";
  return true;
}

// Writes the control and, by recursion, its children, each level two blanks further in. On failure
// out keeps what was written so far.
bool write_control(const LayoutControl& c, const std::string& indent, std::string& out, std::string* error) {
  const ole::Placement& p = c.placement;
  const std::string label = p.index >= 0 ? p.name + "(" + std::to_string(p.index) + ")" : p.name;
  out += indent + "Begin " + c.kind + " " + label + "\n";
  const std::string in = indent + "  ";
  const auto number = [&](const char* name, float v) { return write_item(out, in, label, name, Variant(v), error); };
  // The position is always written, but a size only when one was given, so reading the file back
  // sets the same sized flags.
  if (!number("Left", p.left) || !number("Top", p.top)) return false;
  if (p.sized_width && !number("Width", p.width)) return false;
  if (p.sized_height && !number("Height", p.height)) return false;
  // From here on only what differs from the plain case is written: a hidden control, a tool tip
  // that is not empty, a tab index of 0 or more, a control without a tab stop.
  if (!p.visible) out += in + "Visible = False\n";
  if (!p.tooltip.empty() && !write_item(out, in, label, "ToolTipText", Variant(p.tooltip), error)) return false;
  if (p.tab_index >= 0) out += in + "TabIndex = " + std::to_string(p.tab_index) + "\n";
  if (!p.tab_stop) out += in + "TabStop = False\n";
  if (c.has_stream) {
    static const char* hex = "0123456789abcdef";
    std::string line;
    for (std::size_t i = 0; i < c.stream.size(); ++i) {
      line += hex[c.stream[i] >> 4];
      line += hex[c.stream[i] & 15];
      // 96 digits make a line of 48 bytes, and the last line takes the remainder: 100 bytes give
      // lines of 48, 48 and 4. The reader joins them again.
      if (line.size() == 96 || i + 1 == c.stream.size()) {
        out += in + "Stream = " + line + "\n";
        line.clear();
      }
    }
  } else {
    for (const LayoutItem& item : c.items)
      if (!write_item(out, in, label, item.name, item.value, error)) return false;
  }
  // Children come after the control's own settings and before its End, in their stored order,
  // which the reader keeps as well.
  for (const LayoutControl& child : c.children)
    if (!write_control(child, in, out, error)) return false;
  out += indent + "End\n";
  return true;
}

}  // namespace

// out is replaced, not appended to. When this returns false it holds only the part before the
// failing item, so use it only on true.
bool write_layout(const Layout& layout, std::string& out, std::string* error) {
  out = "Form " + layout.form_name + "\n";
  for (const LayoutItem& item : layout.form_items)
    if (!write_item(out, "  ", layout.form_name, item.name, item.value, error)) return false;
  for (const LayoutControl& c : layout.controls)
    if (!write_control(c, "  ", out, error)) return false;
  out += "End\n";
  return true;
}

}  // namespace fm::forms
