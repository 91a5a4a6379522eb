// What the mouse, the keys and the scroll bar remember between messages.
#pragma once

namespace kestraex {

struct InteractionState {
  bool ThumbTracking = false;
  int SavedLiveKind = 0;         // the live display kind while the thumb is tracked
  bool NotSeenRecording = true;  // cleared the first time the open file is seen still being recorded
  bool AutoStarted = false;      // -A: autoscroll was started for the recording shown
  int TypedStage = 0;        // typed channel assignment: 0 idle, 1 waiting for the first digit, 2 and 3 digits typed
  int TypedDigits[2] = {0, 0};
  bool RangeMode = false;    // the typed channel starts a range of strips (316) rather than one (301)
  bool Fitted = false;           // the window was fitted to a file once (the saved origin is used only then)
};

}  // namespace kestraex
