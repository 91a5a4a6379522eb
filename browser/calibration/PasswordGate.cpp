/*
 * Decides whether a calibration command may run, by checking a typed password against the field
 * kept in the parameter file image. With an empty field the gate opens without a dialog; otherwise
 * the dialog procedure reads the text and PasswordMatches tells the two stored forms apart by
 * their first byte. A match against the older form also replaces the field with a digest under a
 * new salt.
 */
#include "browser/calibration/PasswordGate.h"

#include "browser/startup/ParameterFile.h"
#include "browser/state/Browser.h"
#include "platform/win/Dialog.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>

namespace kestraex {

namespace {

// The round count and the digest length are part of the stored format but are not recorded in the
// field, so changing either stops existing digests from matching.
constexpr int kDigestRounds = 100000;
constexpr std::size_t kDigestBytes = 5;  // bytes 3-7 of the field

std::string Upper(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char matters: toupper is undefined for negative values, which characters
  // above 127 may have.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// 'A' is 0x41 and becomes 0x82; RotateRight turns it back into 0x41.
std::uint8_t RotateLeft(std::uint8_t v) { return static_cast<std::uint8_t>((v << 1) | (v >> 7)); }
std::uint8_t RotateRight(std::uint8_t v) { return static_cast<std::uint8_t>((v >> 1) | (v << 7)); }

// Equal lengths compared without an early exit, so the time says nothing about where they differ.
bool SameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

PasswordField StoredField(const Browser& b) {
  PasswordField f{};
  std::copy_n(b.Params.Image.begin() + param::CalibrationPassword, kPasswordFieldSize, f.begin());
  return f;
}

INT_PTR PasswordDlgProc(HWND dialog, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongPtr(dialog, GWLP_USERDATA, l);
      HWND edit = GetDlgItem(dialog, kPasswordEdit);
      SendMessage(edit, EM_LIMITTEXT, kPasswordFieldSize, 0);
      SendMessage(edit, EM_SETPASSWORDCHAR, '*', 0);
      SetFocus(edit);
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(w) == IDOK) {
        auto* b = reinterpret_cast<Browser*>(GetWindowLongPtr(dialog, GWLP_USERDATA));
        // One byte more than the edit control's limit, for the closing NUL.
        char typed[kPasswordFieldSize + 1] = {};
        GetDlgItemText(dialog, kPasswordEdit, typed, sizeof typed);
        const PasswordField field = StoredField(*b);
        const bool match = PasswordMatches(field, typed);
        // Rewriting needs the typed text, so it can happen only here, after a match. When no
        // random salt is to be had the old field stays and the match still counts.
        if (match && field[0] != kPasswordDigestTag) {
          // The older form is as good as clear text: keep the digest instead from now on.
          if (const auto safe = NewPasswordField(typed))
            WriteParameterField(*b, param::CalibrationPassword, *safe);
        }
        std::fill(std::begin(typed), std::end(typed), '\0');
        // A wrong password closes the dialog like Cancel does; there is no second try within one
        // command.
        EndDialog(dialog, match ? 1 : 0);
        return TRUE;
      }
      if (LOWORD(w) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

PasswordField PasswordDigestField(std::string_view text, std::array<std::uint8_t, 2> salt) {
  // Characters past the eighth are dropped before hashing, so they make no difference to a match.
  const std::string upper = Upper(text.substr(0, std::min(text.size(), kPasswordFieldSize)));
  PasswordField f{};
  f[0] = kPasswordDigestTag;
  f[1] = salt[0];
  f[2] = salt[1];
  // The digest starts at byte 3, behind the tag and the two salt bytes, and its 5 bytes fill the
  // field to the end.
  PKCS5_PBKDF2_HMAC(upper.data(), static_cast<int>(upper.size()), salt.data(), static_cast<int>(salt.size()),
                    kDigestRounds, EVP_sha256(), static_cast<int>(kDigestBytes), f.data() + 3);
  return f;
}

std::optional<PasswordField> NewPasswordField(std::string_view text) {
  std::array<std::uint8_t, 2> salt{};
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) return std::nullopt;
  return PasswordDigestField(text, salt);
}

// Empty text leaves byte 0 at 0, which the gate reads as no password.
PasswordField LegacyPasswordField(std::string_view text) {
  PasswordField f{};
  for (std::size_t i = 0; i < text.size() && i < kPasswordFieldSize; ++i)
    f[i] = RotateLeft(static_cast<std::uint8_t>(text[i]));
  return f;
}

bool PasswordMatches(const PasswordField& field, std::string_view typed) {
  // Without this an empty field would decode to an empty string and match empty input.
  if (field[0] == 0) return false;
  typed = typed.substr(0, std::min(typed.size(), kPasswordFieldSize));
  // An older field could begin with the tag 0x02 only if its password began with the character
  // 0x01.
  if (field[0] == kPasswordDigestTag) {
    // The digest is worked out again with the stored salt, so tag and salt agree by construction
    // and the comparison hangs on the last 5 bytes.
    const PasswordField wanted = PasswordDigestField(typed, {field[1], field[2]});
    return CRYPTO_memcmp(wanted.data(), field.data(), field.size()) == 0;
  }
  std::string stored;
  for (std::size_t i = 0; i < kPasswordMaxLength && field[i] != 0; ++i) stored += static_cast<char>(RotateRight(field[i]));
  // The older form keeps the case in which it was stored, so both sides are raised.
  return SameBytes(Upper(stored), Upper(typed));
}

int CalPasswordGate(Browser& b) {
  if (b.Params.Image[param::CalibrationPassword] == 0) return 0;
  const INT_PTR r = DialogBoxParam(b.Win.Instance, kPasswordBox, b.MainWindow, PasswordDlgProc,
                                   reinterpret_cast<LPARAM>(&b));
  // Only a result of 1 lets the command run; a cancelled dialog (0) and one that could not be
  // created (-1) both block it.
  return r == 1 ? 0 : 1;
}

void RegisterPasswordDialog(HINSTANCE instance) {
  fm::win::DialogTemplate t;
  t.cx = 160;
  t.cy = 52;
  t.style = DS_MODALFRAME | DS_CENTER;
  t.caption = "Calibration Password";
  t.items = {
      {"Static", "Password:", -1, 6, 8, 44, 10, 0},
      {"Edit", "", kPasswordEdit, 52, 6, 100, 12, ES_AUTOHSCROLL | ES_PASSWORD | WS_TABSTOP | WS_BORDER},
      {"Button", "OK", IDOK, 24, 30, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {"Button", "Cancel", IDCANCEL, 86, 30, 50, 14, WS_TABSTOP},
  };
  fm::win::register_dialog_resource(instance, kPasswordBox, t);
}

}  // namespace kestraex
