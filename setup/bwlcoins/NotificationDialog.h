// The notice "HardwareCfg": the board's resources changed, run Boardcal now? Its texts are built from the device
// record when it is created; it is shown through the dialog responder.
#pragma once

#include "setup/bwlcoins/DeviceRecord.h"

#include <string>

namespace bwlcoins {

// The dialog template, kept as data for a display.
struct DialogItem {
  int id;
  const char* kind;  // "Button", "DefButton", "Static", "Icon"
  const char* text;
};
struct DialogTemplate {
  int resource_id;
  int width_units, height_units;
  const char* font;
  int font_points;
  const char* caption;
  DialogItem items[4];
};
extern const DialogTemplate kHardwareCfgTemplate;

constexpr int kRunBoardcal = 1;
constexpr int kSkipBoardcal = 2;

class NotificationDialog {
 public:
  explicit NotificationDialog(const DeviceRecord& record);

  const std::string& caption() const { return m_caption; }
  const std::string& message() const { return m_message; }
  // Modal: the button pressed (kRunBoardcal or kSkipBoardcal).
  int show() const;

 private:
  std::string m_caption;
  std::string m_message;
};

}  // namespace bwlcoins
