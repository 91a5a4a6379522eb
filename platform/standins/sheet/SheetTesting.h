// The spreadsheet stand-in's controls, for tests: the call log, scripted failures, the save seam, the instance
// count and a writer of fixture files. Tests link FmSheetApp and register it into their root, so the class the
// blocks create and these functions reach one library.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/com/Guid.h"
#include "platform/com/Variant.h"

#define SHEET_API __attribute__((visibility("default")))

namespace fmsheet {

// The stand-in's class, registered under the ProgID "Excel.Application".
inline constexpr CLSID CLSID_SheetApplication = fm::guid("{6E0C2B51-3F7A-4D8E-9B1C-5A2F70D4E913}");

// Forgets the log, the scripted failures and the save seam; numbering of instances starts again after the
// live ones.
SHEET_API void reset();

// One line per call, oldest first: "#1 Workbooks.Open(BSTR "c:\d\in.xlsx", missing x12)", "#1 Application.
// Workbooks", "#2 Application.Visible = BOOL TRUE", "#1 Workbook.Save()". At 200 000 lines the older half
// is dropped.
SHEET_API std::vector<std::string> call_log();
SHEET_API std::string call_log_text();  // the lines joined by "\n"
SHEET_API void clear_call_log();

// A call of this member ("Range.Value", "Workbooks.Open") raises scode with the text, once: the next one, or
// the one after `after` more calls of it have succeeded.
SHEET_API void fail_next(const std::string& member, SCODE scode = static_cast<SCODE>(0x800A03EC),
                         const std::string& description = "The call failed.", int after = 0);

// The next save writes its temporary file, removes it and fails, as when stopped before the rename.
SHEET_API void stop_next_save_before_rename();

// Application objects alive now, and made since the reset.
SHEET_API int live_instances();
SHEET_API int instances_created();

// A chart object of the stand-in as its model holds it: "Chart1: type 4 format 1 by columns of Sheet1!A1:A3,
// legend, titles "T" "C" "V", limits auto auto" (a fixed limit as its number); "" for an object that is none.
SHEET_API std::string describe_chart(IDispatch* chart);

// A fixture workbook: sheets in order, cells by "A1" reference with a value (R8, BSTR, BOOL, ERROR) and an
// optional formula (its text without "=", the value as its cached result).
struct FixtureCell {
  std::string address;
  fm::Variant value;
  std::string formula;
};
struct FixtureSheet {
  std::string name;
  std::vector<FixtureCell> cells;
};
// "" or why it failed; the file is written as a save of the stand-in writes it.
SHEET_API std::string write_fixture(const std::filesystem::path& host_path, const std::vector<FixtureSheet>& sheets,
                                    std::size_t active = 0);

}  // namespace fmsheet
