/*
 * Asks, before the current file is left, whether to save everything, save only the calibration, go
 * on without saving, or stay. RegisterSaveChangesDialogs must have stored both templates before
 * AskSaveChanges names one of them. One dialog procedure serves both boxes: it gets its context
 * through the creation parameter, performs the chosen write itself and ends the dialog with the
 * outcome.
 */
#include "browser/files/SaveChanges.h"

#include "browser/calibration/CalFile.h"
#include "browser/files/HeaderWriteBack.h"

#include "browser/state/Browser.h"
#include "platform/win/Dialog.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"

namespace kestraex {

namespace {

// These ids tie the template's buttons to the cases in the dialog procedure, so both boxes must
// use the same ones.
constexpr int kSaveAll = 1200, kSaveCalibration = 1201, kNoSave = 1202;

struct SaveChangesContext {
  Browser* b;
  int mode;
};

INT_PTR SaveChangesDlgProc(HWND dialog, UINT msg, WPARAM w, LPARAM l) {
  // Null until WM_INITDIALOG has stored the pointer, so code for earlier messages must not use it.
  auto* context = reinterpret_cast<SaveChangesContext*>(GetWindowLongPtr(dialog, GWLP_USERDATA));
  switch (msg) {
    case WM_INITDIALOG:
      context = reinterpret_cast<SaveChangesContext*>(l);
      SetWindowLongPtr(dialog, GWLP_USERDATA, l);
      // Mode 1 offers the calibration even when unchanged and disables No Save below, which leaves
      // saving or Cancel.
      EnableWindow(GetDlgItem(dialog, kSaveCalibration), context->b->File.CalibrationChanged || context->mode == 1);
      EnableWindow(GetDlgItem(dialog, kNoSave), context->mode == 0);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(w)) {
        // The writers report their own failures; the caller goes on only after a write that worked.
        case kSaveAll:
          // FileSave returns 0 on success, the reverse of the dialog result, so it is turned round
          // here.
          EndDialog(dialog, FileSave(*context->b) == 0 ? 1 : 0);
          return TRUE;
        case kSaveCalibration:
          // The result is passed on as it is; only a positive value lets the caller go on.
          EndDialog(dialog, WriteCalFile(*context->b, context->b->File.CalFileName));
          return TRUE;
        case kNoSave:
          EndDialog(dialog, 1);
          return TRUE;
        // Windows also sends IDCANCEL for the Esc key.
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
      }
      break;
  }
  return FALSE;
}

fm::win::DialogTemplate SaveChangesTemplate(bool exiting) {
  fm::win::DialogTemplate t;
  t.caption = "Saving changes to current file header";
  t.cx = 180;
  t.cy = 60;
  t.style = DS_MODALFRAME | DS_CENTER;
  t.items = {
      {"Static", "Do you want to:", 106, 8, 6, 160, 10, 0},
      {"Button", exiting ? "&Save All" : "&Save All...", kSaveAll, 8, 22, 78, 14, BS_DEFPUSHBUTTON},
      {"Button", exiting ? "Save &Calibration" : "Save &Calibration...", kSaveCalibration, 94, 22, 78, 14, 0},
      {"Button", exiting ? "&Exit with No Save" : "&Proceed with No Save...", kNoSave, 8, 40, 78, 14, 0},
      {"Button", "Cancel", IDCANCEL, 94, 40, 78, 14, 0},
  };
  return t;
}

}  // namespace

int AskSaveChanges(Browser& b, const char* box, int mode) {
  // May live on the stack because DialogBoxParam returns only after the dialog has closed.
  SaveChangesContext context{&b, mode};
  const INT_PTR result = DialogBoxParam(b.Win.Instance, box, b.MainWindow, SaveChangesDlgProc,
                                        reinterpret_cast<LPARAM>(&context));
  // DialogBoxParam gives -1 when the box cannot be created; that counts as staying, like Cancel.
  return result > 0 ? 1 : 0;
}

void RegisterSaveChangesDialogs(HINSTANCE instance) {
  fm::win::register_dialog_resource(instance, kExitSaveBox, SaveChangesTemplate(true));
  fm::win::register_dialog_resource(instance, kSwitchFileBox, SaveChangesTemplate(false));
}

}  // namespace kestraex
