// The notice's texts and its way through the responder.
#include "setup/bwlcoins/NotificationDialog.h"

#include "platform/win/MessageBox.h"

namespace bwlcoins {

// Turns a device record into a caption and a message, both built once in the constructor, and
// passes them to the dialog responder, whose chosen button show() returns. show() does not read
// the template, so the buttons and the default stand in both places and must be changed together.
const DialogTemplate kHardwareCfgTemplate = {
    5, 293, 146, "MS Shell Dlg", 8, "Board Update Notification",
    {{kRunBoardcal, "DefButton", "Run Boardcal "},
     {kSkipBoardcal, "Button", "Skip Boardcal"},
     {3002, "Static", ""},
     {3003, "Icon", "3003"}}};

// The record's texts are joined in, never used as a format.
NotificationDialog::NotificationDialog(const DeviceRecord& record)
    : m_caption(std::string(record.manufacturer) + ": Resource Change Notification"),
      m_message("The resources for the following " + std::string(record.manufacturer) +
                " board have been updated.\n\n" + record.description +
                "\n\nBefore running any applications that use the Devlib,\n"
                "LabVIEW or Flowmesh, you need to run Boardcal to log the resource changes.") {}

int NotificationDialog::show() const {
  fm::DialogRequest request;
  request.kind = "Dialog";
  request.caption = m_caption;
  request.text = m_message;
  // The order counts: the co-installer's test compares this list with {1, 2}.
  request.buttons = {kRunBoardcal, kSkipBoardcal};
  request.default_answer = kRunBoardcal;
  return fm::dialog_respond(request).button;
}

}  // namespace bwlcoins
