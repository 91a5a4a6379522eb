// The DeviceID parse and the serial identifier it builds.
#include "recorder/verixsdk/DeviceId.h"

#include <cctype>
#include <climits>
#include <cstdio>

namespace fm::sdk {

namespace {

// Sorts a device text into a plain number, a serial port or a network name, and fills the naming
// and rate state to match. Up to two characters are a number; longer text is scanned as a name and
// up to four integers, and a name without an integer after it is a network name. For a serial port
// the baud must be stored before SerialSetup, which divides by it, and the series code that
// SerialSetup sets then goes into the packed identifier.
bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// One "%d" of a scan: blanks, a sign, digits; false (nothing taken) without a digit.
bool scan_integer(std::string_view text, std::size_t& at, int& out) {
  std::size_t i = at;
  while (i < text.size() && is_blank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  long long v = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // Growth stops once the value passes INT_MAX, so the long long cannot overflow, but the
    // remaining digits are still consumed. 99999999999 stops at 9999999999 and is then limited to
    // 2147483647.
    if (v <= INT_MAX) v = v * 10 + (text[i] - '0');
  }
  if (negative) v = -v;
  out = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
  // The position moves only on success, so a failed scan leaves both it and the output as they
  // were.
  at = i;
  return true;
}

// "%s %d %d %d %d": the items read (0 for a text of blanks only).
int scan_device_id(std::string_view text, std::string& port_name, int numbers[4]) {
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  if (i >= text.size()) return 0;
  const std::size_t start = i;
  while (i < text.size() && !is_blank(text[i])) ++i;
  port_name = std::string(text.substr(start, i - start));
  int items = 1;
  // Stops at the first item that is not a number. The remaining entries keep the caller's
  // defaults.
  for (int k = 0; k < 4 && scan_integer(text, i, numbers[k]); ++k) ++items;
  return items;
}

// The bus-addressed model's baud code (bits 16-18); -1 for a rate it has none for.
int bus_baud_code(std::uint32_t baud) {
  switch (baud) {
    case 4800: return 0;
    case 9600: return 1;
    case 19200: return 2;
    case 38400: return 3;
    case 57600: return 4;
    case 115200: return 5;
    default: return -1;
  }
}

// The other models' baud field (bits 16-31); 0 for a rate it has none for.
std::uint32_t baud_field(std::uint32_t baud) {
  switch (baud) {
    case 2400:
    case 4800:
    case 9600:
    case 19200:
    case 38400:
    case 57600: return baud;
    case 115200: return 0xFFFF;
    case 230400: return 0xFFFE;
    case 460800: return 0xFFFD;
    case 921600: return 0xFFFC;
    default: return 0;
  }
}

std::string hex_upper(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", v);
  return buf;
}

}  // namespace

int LeadingInteger(std::string_view text) {
  std::size_t at = 0;
  int v = 0;
  return scan_integer(text, at, v) ? v : 0;
}

void ParseDeviceId(std::string_view text, DeviceNaming& naming, RateState& rates, std::string& library_name,
                   SdkLog& log) {
  DeviceTarget& target = naming.target;
  target.text = std::string(text);
  if (text.size() <= 2) {
    target.network_name = false;
    target.serial = false;
    rates.serial = false;
    target.id = LeadingInteger(text);
    return;
  }
  std::string port_name;
  int numbers[4] = {0, static_cast<int>(rates.baud), 1, 0};
  int items = scan_device_id(text, port_name, numbers);
  // Port and model alone, as in "COM3 110": the model's default baud, here 4800, stands in for the
  // third item.
  if (items == 2) {
    numbers[1] = static_cast<int>(SerialDefaultBaud(numbers[0]));
    items = 3;
  }
  if (items < 3) {
    log.Line(text);
    target.serial = false;
    target.network_name = true;
    rates.serial = false;
    NetworkSetup(rates, library_name);
    return;
  }

  const int model = numbers[0];
  const auto baud = static_cast<std::uint32_t>(numbers[1]);
  naming.model = model;
  naming.fourth = numbers[2];
  naming.fifth = numbers[3];
  log.Line(port_name + " " + std::to_string(model) + " " + std::to_string(numbers[1]));
  // The port number follows "COM"; a shorter name names none.
  naming.port = port_name.size() > 3 ? LeadingInteger(std::string_view(port_name).substr(3)) & 0xFF : 0;
  char name[16];
  // Port 3 gives "vd103nt.dll". The port is at most 255, so the name has at most 12 characters and
  // fits the buffer.
  std::snprintf(name, sizeof name, "vd1%02dnt.dll", naming.port);
  library_name = name;
  rates.baud = baud;
  rates.baud_rate = baud;
  // Reset first, because SerialSetup raises it for model groups 1 and 3 and leaves it alone for
  // the others.
  rates.minimum_burst = 1;
  SerialSetup(rates, model);
  log.Line("MinBurstCount", rates.minimum_burst);

  // The port fills bits 0-7, the series code bits 8-15, and the baud starts at bit 16. "COM3 110"
  // gives 3, 10 and 4800, which is 0x12C00A03.
  std::uint32_t id = static_cast<std::uint32_t>(naming.port) | (std::uint32_t{rates.series_code} << 8);
  if (ModelGroupOf(model) == kBusAddressedGroup) {
    log.Line("Address", naming.fourth, naming.fifth);
    const int code = bus_baud_code(baud);
    if (code >= 0) id |= static_cast<std::uint32_t>(code) << 16;
    // Numbers 2 and 5 give 2 << 5 | 5 = 69, placed above the three baud bits.
    const std::uint32_t address = (static_cast<std::uint32_t>(naming.fifth) & 0x3F) |
                                  (static_cast<std::uint32_t>(naming.fourth) << 5);
    id |= address << 19;
  } else {
    id |= baud_field(baud) << 16;
  }
  target.id = static_cast<std::int32_t>(id);
  target.serial = true;
  target.network_name = false;
  target.serial_model = model;
  rates.serial = true;
  rates.serial_model = model;
  log.Line("Serial ID= 0X" + hex_upper(id) + " " + library_name);
}

}  // namespace fm::sdk
