// A started browser whose first channel is set up for calibration: slope 10/8192, intercept 0, a bipolar 5 V
// input, with helpers that run a calibration dialog by script and collect the messages it showed.
#pragma once

#include "browser/calibration/CalibrationDialogs.h"
#include "browser/state/Browser.h"
#include "browser/testing/RunningBrowser.h"
#include "platform/win/Dialog.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kestraex {

class CalibrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rb.Start());
    Bipolar(0);
    seen = fm::dialog_records().size();
  }
  kestra::ChannelEntry& Entry(int channel = 0) { return b.Header.Channels[static_cast<std::size_t>(channel)]; }
  void Bipolar(int channel) {
    kestra::ChannelEntry& e = Entry(channel);
    e.Slope = 10.0 / 8192;
    e.Intercept = 0;
    e.AcquisitionChannel = 1;
    e.GainCode = 0x00;
    e.InputMode = 0;
    b.File.ChannelDecimals[static_cast<std::size_t>(channel)] = 3;
  }
  // One dialog on channel 0 at `raw`: the script fills it and presses OK (or Cancel); every message it brings
  // up is answered with OK. The dialog's result; the messages in `messages`, one a line.
  int Run(CalibrationKind kind, std::int32_t raw, std::function<void(HWND)> script) {
    b.Cal.CalChannel = 0;
    b.Cal.CursorRawValue = raw;
    const char* box = kind == CalibrationKind::Low ? kLowCalBox : kind == CalibrationKind::High ? kHighCalBox : kFixedCalBox;
    fm::win::dialog_script_next(box, [this, script](HWND d) {
      dialog = d;
      script(d);
    });
    const int r = RunCalibrationDialog(b, kind);
    messages = Boxes();
    return r;
  }
  // The message boxes shown since the last call, one text a line.
  std::string Boxes() {
    std::string out;
    const auto records = fm::dialog_records();
    for (std::size_t i = seen; i < records.size(); ++i)
      if (records[i].kind == "MessageBox") out += records[i].text + "\n";
    seen = records.size();
    return out;
  }
  // A point dialog: level text (empty: untouched), value text, then OK; a refused OK is followed by Cancel.
  int Point(CalibrationKind kind, std::int32_t raw, const std::string& level, const std::string& value,
            int refusals = 0) {
    const int base = kind == CalibrationKind::Low ? kLowLevel : kHighLevel;
    return Run(kind, raw, [=, this](HWND d) {
      if (!level.empty()) fm::dialog::set_text(d, base, level);
      if (!value.empty()) fm::dialog::set_text(d, base + 2, value);
      for (int i = 0; i < refusals; ++i) fm::dialog_answer_next(IDOK);
      fm::dialog::press(d, IDOK);
      if (refusals > 0) {
        fm::pump_pending();
        focusAfter = GetDlgCtrlID(GetFocus());
        fm::dialog::press(d, IDCANCEL);
      }
    });
  }
  std::string Text(int id) const {
    char text[64] = {};
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
  }

  testing::RunningBrowser rb;
  Browser& b = rb.b;
  HWND dialog = nullptr;
  std::string messages;
  std::size_t seen = 0;
  int focusAfter = 0;
};

}  // namespace kestraex
