// The printer: a DC from CreateDC draws on 1-bit pages at the printer's resolution; EndDoc writes the pages as
// a PDF file through cairo. Tests set the printer's values, read the call log and inject failures.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/Surface.h"

namespace fm::gdi {

struct DeviceFont {
  std::string face;
  int width = 0;   // fixed pitch, in dots
  int height = 0;  // cell height, in dots
};

struct PrinterSettings {
  std::string name = "PDF Printer";
  int dpi = 300;
  int width = 2400, height = 3150;  // printable area (HORZRES, VERTRES)
  int physical_width = 2550, physical_height = 3300;
  int offset_x = 75, offset_y = 75;
  int scaling_x = 0, scaling_y = 0;  // powers of two
  int copies = 1;
  std::vector<DeviceFont> device_fonts;
  std::string output_dir;  // where documents go when DOCINFO names no file; empty: $FLOWMESH_ROOT/printer
  // Failure injection: the named call ("SetAbortProc", "StartDoc", "StartPage", "EndPage", "EndDoc") fails
  // once it has succeeded fail_after times.
  std::string fail_call;
  int fail_after = 0;
  // No printer at all: CreateDC of a printer and the print dialog fail.
  bool installed = true;
};
// Failure injection of calls the log does not keep: "StretchDIBits" on a printer DC and "NEXTBAND" (Escape) fail
// the same way, once they succeeded fail_after times.

void set_printer(const PrinterSettings& settings);
const PrinterSettings& printer_settings();
// "StartDoc <name>", "StartPage", "EndPage", "EndDoc", "AbortDoc"; a failed call adds " failed".
const std::vector<std::string>& printer_log();
// Pages and file of the last finished (or aborted) document.
const std::vector<std::unique_ptr<Surface>>& printed_pages();
const std::string& last_print_file();
// Default printer, empty log; used before each test.
void reset_printer();

struct DeviceContext;
void release_print_job(DeviceContext& d);

}  // namespace fm::gdi
