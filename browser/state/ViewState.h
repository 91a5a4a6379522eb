// The plain fields of the view that opening a file resets and the header's saved display state loads.
#pragma once

#include <cstdint>

namespace kestraex {

struct ViewState {
  int PlotWidth = 0;   // W, pixels of the column area
  int PlotHeight = 0;  // H, pixels of the strip area
  int SamplesPerColumn = 1;
  int ColumnsPerSample = 1;
  std::int64_t CursorWord = 0;
  std::int64_t TimeMarkerWord = 0;
  int CursorColumn = 0;
  int LeftLimit = -32768;
  int RightLimit = 32767;
  int ScreenFormat = 0;
  int SelectedStrip = -1;

  bool DataCursorOn = true;
  bool DataDisplayOn = true;
  bool LiveDisplayOn = true;
  bool TimeMarkerOn = false;
  bool EofDisplayOn = true;
  bool EventMarksOn = false;
  bool LayoutOffset = false;  // DisplayFlags bit 6: labels moved down 16 pixels; mirrored into Scroll Lock
  bool GridsOn = true;
  bool UserAnnotationOn = false;
  int LabelKind = 1;
  int CompressedDisplay = 0;  // 0 MID, 1 MIN, 2 MAX, 3 MxMn
  int PaletteNumber = 0;
  int TimeReadoutKind = 3;
  int Direction = 1;
  bool DisplayOption = false;  // DisplayFlags3 bit 7
  int LiveKind = 0;
  int MarkerKind = 0;
  int TimeDecimals = 3;
  int UndoChannel = -1;

  // The split screen and the transform view as the file saved them.
  int SplitState = 0;
  int PaneValue = 0;
  int PowerSmoothing = 0;
  int FirstFrequencyBin = 0;
  int WindowType = 1;
  int FrequencyZoom = 1;
  int FrequencyCompression = 1;
  bool MagEngrUnits = false;
  bool TransformMode = false;
  bool ResultShown = false;     // strip 2 shows the result channel of the inverse transform
  int StripHeight = 0;          // pixels of one strip
};

}  // namespace kestraex
