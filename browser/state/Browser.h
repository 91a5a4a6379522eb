// One running browser: every program-wide variable of it, so that tests can run several side by side.
#pragma once

#include "browser/calibration/CalibrationState.h"
#include "browser/resources/StringTable.h"
#include "browser/state/DialogResultsState.h"
#include "browser/state/ExportState.h"
#include "browser/state/FileDialogsState.h"
#include "browser/state/InteractionState.h"
#include "browser/state/OpenFileState.h"
#include "browser/state/ParameterState.h"
#include "browser/state/PortIo.h"
#include "browser/state/StartupState.h"
#include "browser/state/ViewState.h"
#include "browser/state/WindowState.h"
#include "browser/draw/DrawingColours.h"
#include "browser/packed/PackedReaderState.h"
#include "browser/statistics/StatisticsState.h"
#include "browser/view/ScreenState.h"
#include "browser/xy/XyState.h"
#include "platform/com/WinTypes.h"
#include "recorder/kestra/TavisHeader.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace kestraex {

using PaletteRow = std::array<std::uint8_t, 6>;

class Browser {
 public:
  Browser();
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  StringTable Strings;
  HWND MainWindow = nullptr;
  std::string ProgramFolder = "C:\\KESTRA\\";  // with its closing separator

  OpenFileState File;
  kestra::TavisHeader Header;  // the header image: every slot of the largest header and the result channel
  ViewState View;
  ParameterState Params;
  StartupState Start;
  WindowState Win;
  std::array<PaletteRow, 16> PaletteTable;
  std::unique_ptr<PortIo> Ports;
  ScreenState Screen;
  DrawingColours Colours;
  InteractionState Input;
  FileDialogsState Dialogs;
  DialogResultsState Results;
  PackedReaderState PackedReader;
  CalibrationState Cal;
  XyState Xy;
  StatisticsState Statistics;
  ExportState Export;
};

// The built-in palettes, before the parameter file's words replace some of them.
std::array<PaletteRow, 16> BuiltInPalettes();

}  // namespace kestraex
