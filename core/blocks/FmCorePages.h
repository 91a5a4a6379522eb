// The FmCore blocks' property pages, each captioned "General". Break, Yield and Stop share one that says there is
// nothing to set; Inhibit has none.
#pragma once

#include "platform/ole/PropertyFrame.h"

namespace fmcore {

// ForLoop (dialog 200) and DoLoop (dialog 201): a negative yield interval is refused and the page stays open.
class CForLoopPropPage final : public fm::ole::PropertyPage {
 public:
  CForLoopPropPage();
 protected:
  bool OnValidate() override;
  HRESULT OnApply() override;  // EndIndex, StartIndex, Step, YieldInterval
};

class CDoLoopPropPage final : public fm::ole::PropertyPage {
 public:
  CDoLoopPropPage();
 protected:
  bool OnValidate() override;
};

// Timer (dialog 202): the interval in milliseconds, the frequency and the interval as hours, minutes, seconds
// and milliseconds follow each other while the user types.
class CTimerPropPage final : public fm::ole::PropertyPage {
 public:
  CTimerPropPage();
 protected:
  void OnInitPage() override;
  void OnControlChanged(int id) override;
  HRESULT OnApply() override;  // Beep, Frequency, Interval, TimerEnabled
 private:
  bool m_following = false;  // the updates of one change don't feed back
};

class CWaitPropPage final : public fm::ole::PropertyPage {
 public:
  CWaitPropPage();
};

// Constant (dialog 217): applying writes the text and then DataType 0, so the type always comes from the text.
// The type list and its label are on the page but hidden.
class CConstantPropPage final : public fm::ole::PropertyPage {
 public:
  CConstantPropPage();
 protected:
  void OnInitPage() override;
  HRESULT OnApply() override;
};

class CVariablePropPage final : public fm::ole::PropertyPage {
 public:
  CVariablePropPage();
};

class CUserPropPage final : public fm::ole::PropertyPage {
 public:
  CUserPropPage();
};

class CCountPropPage final : public fm::ole::PropertyPage {
 public:
  CCountPropPage();
};

// Break, Yield and Stop.
class CNoPropertiesPage final : public fm::ole::PropertyPage {
 public:
  CNoPropertiesPage();
};

// The page ids of the controls, for scripts and tests.
enum FmCorePageControl : int {
  IDC_START_INDEX = 1, IDC_END_INDEX, IDC_STEP, IDC_YIELD_INTERVAL, IDC_NOTE,
  IDC_HOURS = 20, IDC_MINUTES, IDC_SECONDS, IDC_MILLISECONDS, IDC_INTERVAL_MS, IDC_FREQUENCY, IDC_BEEP,
  IDC_ENABLE, IDC_HIDDEN_TIME, IDC_GROUP,
  IDC_WAIT_INTERVAL = 40, IDC_SHOULD_YIELD,
  IDC_DATA_VALUE = 50, IDC_INITIAL_TEXT, IDC_INPUT_X, IDC_INPUT_Y,
  IDC_COUNT_INITIAL = 60, IDC_COUNT_INCREMENT, IDC_DISPLAY_FORMAT,
  IDC_DATA_TYPE = 70, IDC_DATA_TYPE_LABEL,
};

}  // namespace fmcore
