// What the mouse, the keys and the scroll bar remember between messages.
#pragma once

#include "platform/com/WinTypes.h"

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

  // The mouse: one drag at a time, and the rubber band.
  int Drag = 0;                // 0 none, else the kind of drag (Mouse.cpp)
  bool CursorWasOn = false;    // the data cursor before the press
  int ColumnAtPress = 0;       // the dragged element's column before the press
  int SplitStartY = 0, SplitY = 0;
  RECT Band{};                 // start corner (left, top) and moving corner (right, bottom)
  bool SelectionShown = false;
  bool CopyReady = false;      // a free rectangle for Copy; otherwise a column range in the selected strip
  RECT SelectionBox{};         // the finished band, ordered
  POINT Grab{};                // where a move of the finished column band began
  int BandShift = 0;           // rows the moving column band is drawn away from its box
  int BandWaveform = 0;        // whose pen draws the column band: 0 first, 1 second waveform
  bool RangeRectangle = false; // the press erased a column band: a label click zooms to it
  bool BarsShown[2] = {false, false};  // the scroll bars before a split drag hid them
  int SearchFirst = 0, SearchEnd = 0;  // Peak and Valley's columns as the last press found them
};

}  // namespace kestraex
