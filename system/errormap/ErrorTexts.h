// The texts of the error map's code families: which family a code is in, and the fixed tables.
#pragma once

#include "platform/com/WinTypes.h"

#include <optional>
#include <string>

namespace fmsystem {

enum class ErrorFamily { None, Board, Gpib, SerialX10, DataAccess, Spreadsheet, WinSock, Formula, Timer, Multimedia,
                         System };

// The family of a non-zero code.
ErrorFamily error_family(LONG code);

// The fixed tables; nullopt for a code the table lacks.
std::optional<std::string> gpib_name(WORD low);
std::optional<std::string> serial_x10_text(WORD low);
std::optional<std::string> data_access_text(LONG code);
std::optional<std::string> winsock_text(LONG code);
std::optional<std::string> formula_text(LONG code);

}  // namespace fmsystem
