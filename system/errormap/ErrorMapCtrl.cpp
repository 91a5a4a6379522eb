/*
 * Turns a numeric error code into one line of readable text. A run classifies the code with
 * error_family, and text_of then asks the matching source: a fixed table, a literal, the
 * multimedia or system message service, or the board texts. Board texts come from a file located
 * through the registry, read into per-object slots at the first board code and reused afterwards.
 * Line breaks are flattened before the message is stored, and report() runs last.
 */
#include "system/errormap/ErrorMapCtrl.h"

#include "platform/com/SystemMessages.h"
#include "platform/registry/Registry.h"
#include "platform/services/MachineRoot.h"
#include "platform/services/TextFiles.h"
#include "system/blocks/FmSystemClasses.h"
#include "system/errormap/ErrorTexts.h"

#include <cctype>
#include <cstdlib>

namespace fmsystem {

namespace {

constexpr const char* kUnknownDevlibError = "Unknown Devlib Error";

// std::isspace is undefined for negative values other than EOF, hence the cast for bytes above
// 0x7F.
std::string right_trimmed(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  return s;
}

}  // namespace

FM_SYSTEM_TABLES(CFMErrorMapCtrl, "FMErrorMap", DISPID_UNKNOWN,
                 {
                                  M::prop<&C::get_ErrorCode, &C::put_ErrorCode, VT_I4>("ErrorCode", DISPID_ErrorCode),
                                  M::get<&C::get_ErrorMessage, VT_BSTR>("ErrorMessage", DISPID_ErrorMessage),
                                  M::method<&C::Operate, VT_BSTR>("Operate", DISPID_Operate),
                              })

CFMErrorMapCtrl::CFMErrorMapCtrl() : SystemBlock(3) { m_help_context_id = 341; }

void CFMErrorMapCtrl::ExecuteBlock() {
  // The status is the host's, reported as it stands.
  if (std::optional<std::string> text = text_of(m_error_code)) {
    std::string clean;
    // The message becomes a single line: "a\r\nb" comes out as "a b", since the carriage return is
    // dropped and the line feed turns into a space.
    for (char c : *text) {
      if (c == '\n') clean += ' ';
      else if (c != '\r') clean += c;
    }
    m_error_message = clean;
  }
  report();
}

std::optional<std::string> CFMErrorMapCtrl::text_of(LONG c) {
  const WORD low = static_cast<WORD>(c & 0xFFFF);
  // A code of a family whose table lacks it answers "Unknown error" rather than leaving the last code's text.
  switch (error_family(c)) {
    case ErrorFamily::None: return "No error has occurred";
    case ErrorFamily::Board: return board_text(c);
    case ErrorFamily::Gpib:
      // Zero has no row in the GPIB table, so without this test 0x8E000000 would read as an
      // unknown error.
      if (low == 0) return "No Error";
      return "GPIB Error: " + gpib_name(low).value_or("Unknown error.");
    case ErrorFamily::SerialX10: return serial_x10_text(low).value_or("Unknown error");
    case ErrorFamily::DataAccess: return data_access_text(c).value_or("Unknown error");
    case ErrorFamily::Spreadsheet:
      return static_cast<DWORD>(c) == 0x80020009 ? "Invalid worksheet or cell address" : "Invalid input";
    case ErrorFamily::WinSock: return winsock_text(c).value_or("Unknown Winsock error");
    case ErrorFamily::Formula: return formula_text(c).value_or("Unknown error");
    case ErrorFamily::Timer:
      return static_cast<DWORD>(c) == 0x8B000001 ? "A system timer could not be started." : "Unknown error";
    case ErrorFamily::Multimedia: {
      char buffer[256] = {};
      if (!mciGetErrorStringA(low, buffer, sizeof buffer)) return "Unknown error";
      return std::string(buffer);
    }
    case ErrorFamily::System: {
      // System texts usually end in a line break; untrimmed, it would reach ExecuteBlock and leave
      // a trailing space.
      if (auto text = fm::system_message(static_cast<DWORD>(c))) return right_trimmed(*text);
      return static_cast<DWORD>(c) == 0x80071F40 ? "Divide by zero error" : "Unknown error";
    }
  }
  // No family that error_family returns gets here; if one did, ExecuteBlock would keep the
  // previous message.
  return std::nullopt;
}

std::string CFMErrorMapCtrl::board_text(LONG c) {
  if (m_board_texts.empty()) {
    // Sizing the slots before reading makes the vector non-empty even when the read fails, so the
    // file is tried once per object.
    m_board_texts.assign(kBoardSlots, std::string());
    if (!read_board_texts()) return kUnknownDevlibError;
  }
  // A marked code of the family, negative or not, carries the board library's code in its low word.
  const bool marked = (static_cast<DWORD>(c) & 0x0FFF0000) == 0x0F000000;
  // Both 0x8F000005 and plain 5 give index 5. The family admits no unmarked negative code, so the
  // index cannot fall below zero.
  const long index = marked ? (c & 0xFFFF) : c;
  if (index >= static_cast<long>(kBoardSlots)) return "Unknown Error";
  const std::string& text = m_board_texts[static_cast<std::size_t>(index)];
  return text.empty() ? kUnknownDevlibError : text;
}

bool CFMErrorMapCtrl::read_board_texts() {
  const auto root = fm::reg::read_string(HKEY_LOCAL_MACHINE, "Software\\Devlib", "RootDir");
  if (!root || root->size() > 260) return false;
  fm::TextReader file;
  if (file.open(fm::map_path(*root + "\\fmercode.txt")) != 0) return false;
  std::string line;
  while (file.read_line(line)) {
    if (!line.empty() && line[0] == ' ') return false;
    const std::size_t space = line.find(' ');
    // A line without a space, or without a leading number, counts as code 0.
    const long code = space == std::string::npos ? 0 : std::strtol(line.substr(0, space).c_str(), nullptr, 10);
    const std::size_t open = line.find('{'), close = line.find('}');
    if (open == 0 || close == 0 || (close != std::string::npos && open != std::string::npos && close < open))
      return false;
    if (close == std::string::npos) continue;  // no closing brace: nothing to take
    if (code < 0 || code >= static_cast<long>(kBoardSlots)) continue;
    std::string& slot = m_board_texts[static_cast<std::size_t>(code)];
    if (!slot.empty()) continue;  // the first text of a code stays
    // For "12 {Some text}" open is 3 and close is 13, so nine characters from position 4 are
    // taken.
    slot = open == std::string::npos ? line.substr(0, close) : line.substr(open + 1, close - open - 1);
  }
  return true;
}

void CFMErrorMapCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  exchange_base(px);
  fm::ctl::PX_Long(px, "ErrorCode", m_error_code, 0);
}

CFMErrorMapPropPage::CFMErrorMapPropPage()
    : PropertyPage("General", {fm::ole::static_text(1, "This control has no custom property page")}) {}

}  // namespace fmsystem
