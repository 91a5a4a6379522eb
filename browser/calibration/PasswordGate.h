// The optional password in front of the calibration commands. The 8-byte field of the parameter file holds
// nothing (byte 0 is 0), a salted PBKDF2 digest (byte 0 is kPasswordDigestTag), or the older reversible form
// (bytes rotated left one bit), which a first match rewrites as a digest.
#pragma once

#include "platform/com/WinTypes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestraex {

class Browser;

inline constexpr std::size_t kPasswordFieldSize = 8;
inline constexpr std::uint8_t kPasswordDigestTag = 0x02;
inline constexpr std::size_t kPasswordMaxLength = 7;
inline constexpr const char* kPasswordBox = "PASSWORDBOX";
inline constexpr int kPasswordEdit = 4500;

using PasswordField = std::array<std::uint8_t, kPasswordFieldSize>;

// The digest form of `text` (upper-cased) under `salt`.
PasswordField PasswordDigestField(std::string_view text, std::array<std::uint8_t, 2> salt);
// The digest form with a fresh random salt; nullopt when no random bytes could be had.
std::optional<PasswordField> NewPasswordField(std::string_view text);
// The older form: each character rotated left one bit, NUL-padded.
PasswordField LegacyPasswordField(std::string_view text);
// Whether `typed` matches the field, without regard to case (a field of byte 0 = 0 matches nothing).
bool PasswordMatches(const PasswordField& field, std::string_view typed);

// Nonzero when the command must not run: no password set gives 0 at once, else the PASSWORDBOX dialog decides.
// A match against the older form writes the field back in the digest form.
int CalPasswordGate(Browser& b);

void RegisterPasswordDialog(HINSTANCE instance);

}  // namespace kestraex
