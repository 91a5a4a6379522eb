// Workbook files: written whole with libxlsxwriter to a temporary name beside the target and renamed over it;
// read back with minizip and libxml2's streaming reader. The parts and cell types used are pinned in
// docs/sheet-standin.md.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/standins/sheet/SheetModel.h"

namespace fmsheet {

// A part larger than this, unpacked, fails the read.
inline constexpr std::size_t kMaxPartBytes = std::size_t{256} << 20;

// "" on success, else why it failed; the target keeps its old bytes on any failure. stop_before_rename: the
// temporary file is written and removed, as when the process stops before the rename.
std::string save_workbook(const BookModel& book, const std::filesystem::path& target, bool stop_before_rename);

// "" and the sheets in *book (names, order, active sheet, cells) on success; else why it failed.
std::string load_workbook(const std::filesystem::path& path, BookModel* book);

}  // namespace fmsheet
