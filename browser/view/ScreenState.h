// What the screen is made of beyond the plain view fields: the strip geometry and slot lists, the layout widths,
// the per-channel drawing words, the column rings with their ends, the reader and the cached full-file view.
#pragma once

#include "browser/state/MemoryBlock.h"
#include "browser/state/OpenFileState.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

namespace kestraex {

inline constexpr int kMaxStrips = 16;
inline constexpr int kReadBufferBytes = 65536;
inline constexpr std::int64_t kNoBlock = -32768;

// One channel's ring of screen columns: MinWord and MaxWord per column, laid out like sample words.
struct ColumnRing {
  MemoryBlock Min;
  MemoryBlock Max;
  std::uint16_t* min() { return reinterpret_cast<std::uint16_t*>(Min.data()); }
  std::uint16_t* max() { return reinterpret_cast<std::uint16_t*>(Max.data()); }
};

struct ScreenState {
  // Layout (ApplyWidth, ApplyHeights, UpdateDerivedWidths).
  int BlockCount = 0;
  int OverlapMargin = 0;
  int RightMargin = 0;
  int HalfWidth = 0;
  int WordsPerColumn = 1;
  int ScrollShift = 0;
  int ScrollRange = 0;
  bool ScrollBarShown = true;
  int BottomPaneTop = 0;
  int BottomPaneHeight = 0;
  std::int64_t LastCursorScan = 0;
  std::uint32_t RememberedMaxCompression = 0;  // at the last WM_ERASEBKGND

  // Strips and slots (LayOutStrips).
  int WaveformSlots = 0;
  std::array<std::uint8_t, kMaxStrips> FirstWaveforms{};
  std::array<std::uint8_t, kMaxStrips> SecondWaveforms{};
  std::uint32_t SlotMask = 0;
  std::array<std::int16_t, kMaxStrips> StripTop{};
  std::array<std::int16_t, kMaxStrips> StripBottom{};
  std::array<std::int16_t, kMaxStrips> StripMid{};
  std::bitset<256> ShownChannels, FirstChannels, SecondChannels;

  // Drawing words per channel (and the result channel).
  std::array<std::int16_t, kMaxEntries + 1> ScaleWord{};
  std::array<std::int32_t, kMaxEntries + 1> OffsetWord{};  // wider than the stored word: a tiny scale's correction overflows 16 bits

  // The column rings and their ends.
  std::vector<ColumnRing> Rings;
  int RingLength = 0;
  int LeftShown = 0, RightDrawn = 0, RightFilled = 0, LeftFilled = 0;
  std::int64_t NextScan = 0;
  int ExpansionPhase = 0;
  std::int64_t ReaderWord = 0;
  int ReaderChannel = 0;
  int CursorSubColumn = 0;
  int TimeMarkerChannel = 0;
  std::uint16_t TMSavedWord = 0;
  MemoryBlock BlockTops, BlockBottoms;  // per 16-column block, 32 waveform entries of i16

  // The reader's cache and the column producer.
  MemoryBlock ReadBuffer;  // two halves; half 0 serves the display
  std::array<std::int64_t, 2> BlockStart{kNoBlock, kNoBlock};
  int OutputMode = 0;
  std::array<std::int32_t, kMaxEntries + 1> RunMin{}, RunMax{};
  std::array<std::uint8_t, kMaxEntries + 1> Seen10{}, Seen11{};
  std::array<std::uint16_t, kMaxEntries + 1> ColumnMin{}, ColumnMax{};  // the reduced column being handed out
  std::uint64_t BytesRead = 0;  // by the block reader since the file was opened
  std::uint64_t BlocksRead = 0;

  // The full-file view and the columns of the other view, swapped by SetCompression.
  std::vector<MemoryBlock> SavedColumns;  // per channel: W + 2 MinWords, then W + 2 MaxWords
  bool SavedFullViewExists = false;
  int SavedCompression = 0;
  int SavedHalfWidth = 0;
  int SavedFirstIndex = 0;
  int SavedLeftShown = 0, SavedRightDrawn = 0, SavedRightFilled = 0, SavedLeftFilled = 0;
  std::int64_t SavedNextScan = 0;
  int SavedPhase = 0;
  int SavedDirection = 1;
  struct ElementColumns { int Cursor = 0, Left = -32768, Right = 32767; };
  ElementColumns OtherView;  // the cursor and limit columns of the view not shown
  bool FullViewShown = false;
  std::int64_t TotalColumns = 0;

  // Cursor lines shown (data cursor, left limit, right limit).
  std::array<bool, 3> LineShown{};
  int ActiveElement = 0;
  int DrawDepth = 0;  // BeginScreenDraw nesting
  int RingLocks = 0;

  // The scaling undo record; its channel is ViewState's UndoChannel.
  double UndoScale = 1.0;
  double UndoOffset = 0.0;

  // The time marker: every channel's sample word at its scan, the cursor before the last Go to TM, and the
  // MinWord the cached full-file view's TM column held before the flag went in (the rings' is TMSavedWord).
  std::array<std::uint16_t, kMaxEntries + 1> TMValues{};
  bool TMValuesRead = false;
  std::int64_t PreviousCursorWord = 0;
  std::uint16_t FullViewTMSavedWord = 0;

  // The status line as text, cell by cell (printing reuses it), the readout kinds whose labels it shows, and
  // whether the label column is valid.
  std::string StatusText;
  int LiveLabelShown = -1;
  int MarkerLabelShown = -1;
  bool LabelsValid = false;
};

}  // namespace kestraex
