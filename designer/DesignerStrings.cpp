/*
 * Turns a string number into its fixed English text for the designer's error box. The texts are
 * literals, so the pointer stays valid while the library is loaded and must not be freed or
 * written to.
 */
#include "designer/DesignerStrings.h"

namespace fm::designer {

const char* designer_string(UINT id) {
  switch (id) {
    case kStrCaption: return "Flowmesh";
    // A line feed inside a text breaks the line in the box.
    case kStrAddinNotRunning: return "The Flowmesh Addin is not running.\nFlowmesh functionality is disabled.";
    case kStrCreateWindowFailed: return "Error Creating Designer Window";
    case kStrAddControlFailed: return "Error - Unable To Add VB Control";
    case kStrClearSelectionFailed: return "Error - Unable to Clear Selection";
    case kStrWireAddFailed: return "Error - Wire Added Failed";
    case kStrDoubleClickFailed: return "Error - Double CLick Failed";
    case kStrAddSymbolFailed: return "Error - Unable to Add Symbol To Diagram";
    case kStrDeleteControlFailed: return "Unable To Delete VB Control";
    case kStrPasteFailed: return "Error - Unable to Paste Control";
    case kStrNoOpenForms: return "Warning - Unable to paste control(s), there are no open form(s).";
    case kStrResizeFailed: return "Error - Unable to Resize Control";
    case kStrConnectFailed: return "Error - Unable to connect to Flowmesh. \nPlease reinstall Flowmesh for this user.";
    case kStrCopyInfoFailed: return "Error - Copy failed to access KVInfo Property";
    case kStrControlNotRegistered: return "Error - Unable to Add VB Control. \nControl may not be registered properly.";
    case kStrIdeRefusedControl: return "Error - Unable To Add VB Control To The Form";
    // The numbers have gaps, 223 and 225 for example, and those end here as well, so a caller must
    // test for null before using the text.
    default: return nullptr;
  }
}

}  // namespace fm::designer
