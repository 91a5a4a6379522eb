// The spreadsheet read block over the stand-in: a 10 000 x 10 range read with IgnoreNANCells against the
// application's own read of the same range (what the block adds: texts, tests, packing); row-by-row reads of
// 5 000 and 50 000 rows (linear: about 10); saving then opening a workbook of 100 000 cells (goal: under 1 s); and
// the write block writing a [10, 10 000] Value (transpose, put, save) against the application's own put and save
// of the same cells (goal: about 1, the whole run under 1 s). Cells per second are the items per second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench/RatioReporter.h"
#include "office/flexcel/FlExcelReadCtrl.h"
#include "office/flexcel/FlExcelWriteCtrl.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/SafeArray.h"
#include "platform/services/MachineRoot.h"
#include "platform/standins/sheet/SheetTesting.h"

namespace {

using fm::Variant;
using fmexcel::CFlExcelReadCtrl;

// These sizes are shared by the fixture, the block benchmarks and the application benchmarks. The
// range corners below spell the last column as "J", the tenth letter, so a change to kWideColumns
// must be carried over there by hand.
constexpr int kWideRows = 10'000;
constexpr int kWideColumns = 10;

// Views the Variants as plain VARIANTs without copying, so the array must outlive the span. The
// span steps by the size of a VARIANT, so more than one element works only while Variant adds no
// data of its own.
std::span<const VARIANT> span_of(const Variant* first, std::size_t count) {
  return {static_cast<const VARIANT*>(first), count};
}

// Takes a column counted from 0 and covers A to Z only: 0 gives "A" and 9 gives "J".
std::string column_letter(int c) { return std::string(1, static_cast<char>('A' + c)); }

// Rows count from 1, as in cell names, and columns from 0. The value is r * 0.5 + c, so C4 (row 4,
// column 2) holds 4. Every cell is filled with a number, which lets the benchmarks expect full
// counts.
void write_book(const std::string& windows, int rows, int columns) {
  std::vector<fmsheet::FixtureCell> cells;
  for (int r = 1; r <= rows; ++r)
    for (int c = 0; c < columns; ++c)
      cells.push_back({column_letter(c) + std::to_string(r), Variant(r * 0.5 + c), {}});
  std::filesystem::create_directories(fm::map_path(windows).parent_path());
  fmsheet::write_fixture(fm::map_path(windows), {{"Sheet1", cells}});
}

// Returns a block whose workbook has already been read once. AutoIncrement is off so that repeated
// runs stay on the same range, which the count checks in the benchmarks rely on.
fm::ComPtr<CFlExcelReadCtrl> reader(const std::string& file, LONG rows, LONG columns) {
  auto block = fm::make_object<CFlExcelReadCtrl>();
  fm::Bstr name(file);
  block->put_FileName(name.get());
  block->put_NumberOfRows(rows);
  block->put_NumberOfColumns(columns);
  block->put_AutoIncrement(VARIANT_FALSE);
  // The first run opens the workbook; the runs measured only read.
  Variant opened;
  block->Operate(&opened);
  return block;
}

void BM_RangeReadIgnoringNonNumbers(benchmark::State& state) {
  auto block = reader("C:\\bench\\wide.xlsx", kWideRows, kWideColumns);
  block->put_IgnoreNANCells(VARIANT_TRUE);
  for (auto _ : state) {
    Variant value;
    block->Operate(&value);
    // The block hands back texts, not numbers, hence the BSTR array. All 100,000 cells must be
    // there even with IgnoreNANCells on, since the fixture holds numbers only.
    if (value.vt != (VT_ARRAY | VT_BSTR) || fm::safearray_count(value.parray) != ULONG{kWideRows} * kWideColumns)
      state.SkipWithError("the range did not come back whole");
  }
  state.SetItemsProcessed(state.iterations() * kWideRows * kWideColumns);
}
BENCHMARK(BM_RangeReadIgnoringNonNumbers)->Unit(benchmark::kMillisecond);

// The application's own Value of the same range, through the same late-bound calls.
void BM_ApplicationRangeValue(benchmark::State& state) {
  CLSID clsid{};
  CLSIDFromProgID(u"Excel.Application", &clsid);
  fm::ComPtr<IDispatch> app;
  CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, app.put_void());
  fm::DispatchDriver a(app);
  Variant books, book, sheets, sheet, range;
  a.get(572, &books);
  // The call takes its arguments by position. All 13 places are marked as omitted, and then only
  // the first is given, the file name.
  std::vector<Variant> open(13, Variant::missing());
  open[0] = Variant("C:\\bench\\wide.xlsx");
  fm::DispatchDriver(fm::ComPtr<IDispatch>(books.pdispVal))
      .call(682, span_of(open.data(), open.size()), &book);
  fm::DispatchDriver(fm::ComPtr<IDispatch>(book.pdispVal)).get(494, &sheets);
  const Variant first(1);
  fm::DispatchDriver(fm::ComPtr<IDispatch>(sheets.pdispVal)).get(170, &sheet, span_of(&first, 1));
  // A1 to J10000, the same 10,000 x 10 cells that the block reads in
  // BM_RangeReadIgnoringNonNumbers.
  const Variant corners[2] = {Variant("A1"), Variant("J" + std::to_string(kWideRows))};
  fm::DispatchDriver(fm::ComPtr<IDispatch>(sheet.pdispVal)).get(197, &range, span_of(corners, 2));
  for (auto _ : state) {
    Variant value;
    // The walk from application to range is done before timing, so a pass costs one lookup of the
    // name "Value" and one read of the range.
    fm::get_by_name_raw(range.pdispVal, "Value", &value);
    benchmark::DoNotOptimize(value.vt);
  }
  state.SetItemsProcessed(state.iterations() * kWideRows * kWideColumns);
}
BENCHMARK(BM_ApplicationRangeValue)->Unit(benchmark::kMillisecond);

// The block is set to one row of two columns, yet a single Operate has to bring back the whole
// file: with EndOnEmptyCell on, 5,000 rows must give 10,000 texts. Each pass therefore covers all
// the rows, and the times for the two sizes can be compared directly.
void BM_RowByRow(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  auto block = reader("C:\\bench\\rows" + std::to_string(rows) + ".xlsx", 1, 2);
  block->put_EndOnEmptyCell(VARIANT_TRUE);
  for (auto _ : state) {
    Variant value;
    block->Operate(&value);
    if (value.vt != (VT_ARRAY | VT_BSTR) || fm::safearray_count(value.parray) != 2u * rows)
      state.SkipWithError("the rows did not come back");
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_RowByRow)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

// A new workbook of 10 000 x 10 numbers put in one piece, saved, and opened by another instance.
void BM_SaveAndOpen100000Cells(benchmark::State& state) {
  CLSID clsid{};
  CLSIDFromProgID(u"Excel.Application", &clsid);
  // Each bound is a count followed by a lower bound, so rows run from 1 to 10,000 and columns from
  // 1 to 10.
  fm::SafeArray numbers = fm::SafeArray::create(VT_R8, {{kWideRows, 1}, {kWideColumns, 1}});
  for (std::size_t i = 0; i < numbers.size(); ++i) numbers.elements<double>()[i] = 0.25 * static_cast<double>(i);
  const Variant data(fm::SafeArray::copy_of(numbers.get()));
  const std::string file = "C:\\bench\\saved.xlsx";
  for (auto _ : state) {
    std::error_code ec;
    // The file of the previous iteration is removed so that the save meets no existing file. The
    // error code overload is used because on the first iteration there may be nothing to remove.
    std::filesystem::remove(fm::map_path(file), ec);
    // Pass 0 fills and saves a workbook, pass 1 opens it and reads it back. Each pass creates its
    // own application object and releases it with the other locals at the end of the body, so the
    // second pass takes its cells from the file. Both passes count towards the time.
    for (int pass = 0; pass < 2; ++pass) {
      fm::ComPtr<IDispatch> app;
      CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, app.put_void());
      Variant books, book, sheets, sheet, range;
      fm::DispatchDriver(app).get(572, &books);
      fm::DispatchDriver b(fm::ComPtr<IDispatch>(books.pdispVal));
      std::vector<Variant> args(13, Variant::missing());
      args[0] = Variant(file);
      if (pass == 0) b.call(181, span_of(args.data(), 1), &book);
      else b.call(682, span_of(args.data(), 13), &book);
      fm::DispatchDriver wb(fm::ComPtr<IDispatch>(book.pdispVal));
      wb.get(494, &sheets);
      const Variant first(1);
      fm::DispatchDriver(fm::ComPtr<IDispatch>(sheets.pdispVal)).get(170, &sheet, span_of(&first, 1));
      const Variant corners[2] = {Variant("A1"), Variant("J" + std::to_string(kWideRows))};
      fm::DispatchDriver(fm::ComPtr<IDispatch>(sheet.pdispVal)).get(197, &range, span_of(corners, 2));
      fm::DispatchDriver cells(fm::ComPtr<IDispatch>(range.pdispVal));
      if (pass == 0) {
        cells.put(6, data);
        // Place 0 still holds the file name put there above, so only place 6 is added before the
        // save. The first 11 of the 13 places are passed.
        args[6] = Variant(3);
        if (FAILED(wb.call(284, span_of(args.data(), 11)))) state.SkipWithError("the save failed");
      } else {
        Variant value;
        cells.get(6, &value);
        // Reading the value back proves that the whole table survived the trip: fewer than 100,000
        // cells marks the run as failed.
        if (fm::safearray_count(value.parray) != ULONG{kWideRows} * kWideColumns) state.SkipWithError("short read");
      }
      // Nothing is left changed, so the instance goes without asking.
      fm::DispatchDriver(app).call(302);
    }
  }
  state.SetItemsProcessed(state.iterations() * kWideRows * kWideColumns);
}
BENCHMARK(BM_SaveAndOpen100000Cells)->Unit(benchmark::kMillisecond);

// [columns, rows] as the write block takes a table.
Variant wide_table() {
  // The dimensions are swapped against the sheet, which gives the write block its transpose to do.
  // The first index of a SAFEARRAY varies fastest, so element 23 is [3, 2], column 3 of row 2, and
  // holds 5.75.
  fm::SafeArray numbers = fm::SafeArray::create(VT_R8, {{kWideColumns, 0}, {kWideRows, 0}});
  for (std::size_t i = 0; i < numbers.size(); ++i) numbers.elements<double>()[i] = 0.25 * static_cast<double>(i);
  return Variant(std::move(numbers));
}

void BM_WriteBlockWritesAndSaves100000Cells(benchmark::State& state) {
  std::error_code ec;
  // The library may call this function several times while it settles the iteration count, so a
  // file left by an earlier call is removed first.
  std::filesystem::remove(fm::map_path("C:\\bench\\written.xlsx"), ec);
  auto block = fm::make_object<fmexcel::CFlExcelWriteCtrl>();
  fm::Bstr name("C:\\bench\\written.xlsx");
  block->put_FileName(name.get());
  block->put_AutoIncrement(VARIANT_FALSE);
  block->put_Value(wide_table());
  block->Operate();  // the new workbook and its file
  for (auto _ : state) {
    block->Operate();
    // The save is a separate step, asked for by a property put after Operate has written the
    // cells. The status is read once, after both.
    block->put_SaveFile(Variant(true));
    if (block->status_code() != 0) state.SkipWithError("the write failed");
  }
  state.SetItemsProcessed(state.iterations() * kWideRows * kWideColumns);
}
BENCHMARK(BM_WriteBlockWritesAndSaves100000Cells)->Unit(benchmark::kMillisecond);

// The application's own put of the same cells, already [row, column], and its save.
void BM_ApplicationPutAndSave(benchmark::State& state) {
  CLSID clsid{};
  CLSIDFromProgID(u"Excel.Application", &clsid);
  fm::ComPtr<IDispatch> app;
  CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, app.put_void());
  Variant books, book, sheets, sheet, range;
  fm::DispatchDriver(app).get(572, &books);
  std::vector<Variant> args(11, Variant::missing());
  args[0] = Variant(-4167);
  fm::DispatchDriver(fm::ComPtr<IDispatch>(books.pdispVal)).call(181, span_of(args.data(), 1), &book);
  fm::DispatchDriver wb(fm::ComPtr<IDispatch>(book.pdispVal));
  // Each calibration run starts without the file, so the save asks nothing.
  std::error_code ec;
  std::filesystem::remove(fm::map_path("C:\\bench\\own.xlsx"), ec);
  args[0] = Variant("C:\\bench\\own.xlsx");
  args[6] = Variant(3);
  // The file name and the other settings are given once, before timing and while the book is still
  // empty. The save in the loop can then go without arguments.
  wb.call(284, span_of(args.data(), 11));
  wb.get(494, &sheets);
  const Variant first(1);
  fm::DispatchDriver(fm::ComPtr<IDispatch>(sheets.pdispVal)).get(170, &sheet, span_of(&first, 1));
  const Variant corners[2] = {Variant("A1"), Variant("J" + std::to_string(kWideRows))};
  fm::DispatchDriver(fm::ComPtr<IDispatch>(sheet.pdispVal)).get(197, &range, span_of(corners, 2));
  // The same number of cells as wide_table, but with rows first, so no transpose is needed. The
  // ratio between the two benchmarks rests on this difference.
  fm::SafeArray numbers = fm::SafeArray::create(VT_R8, {{kWideRows, 0}, {kWideColumns, 0}});
  for (std::size_t i = 0; i < numbers.size(); ++i) numbers.elements<double>()[i] = 0.25 * static_cast<double>(i);
  const Variant data(std::move(numbers));
  fm::DispatchDriver cells(fm::ComPtr<IDispatch>(range.pdispVal));
  for (auto _ : state) {
    cells.put(6, data);
    // The error text is taken from the same driver that made the failing call.
    if (FAILED(wb.call(283))) state.SkipWithError(("the save failed: " + wb.fault().description).c_str());
  }
  fm::DispatchDriver(app).call(302);
  state.SetItemsProcessed(state.iterations() * kWideRows * kWideColumns);
}
BENCHMARK(BM_ApplicationPutAndSave)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const auto root = std::filesystem::temp_directory_path() / ("flexcel_bench_" + std::to_string(getpid()));
  // The fixtures below are written through map_path, so the root has to be set before them. The
  // folder carries the process id and is removed at the end.
  fm::set_machine_root(root);
  OleInitialize(nullptr);
  // The address of write_fixture serves only to find the module that contains it, so the library
  // registered is the one this program already uses. Without it neither the blocks nor the direct
  // calls would find the application, so the program stops here, before it has written a workbook.
  if (FAILED(fm::register_library(fm::module_path(reinterpret_cast<const void*>(&fmsheet::write_fixture))))) {
    std::fprintf(stderr, "the spreadsheet stand-in could not be registered\n");
    return 1;
  }
  write_book("C:\\bench\\wide.xlsx", kWideRows, kWideColumns);
  // The row counts and the file names must agree with the Arg values and the name built in
  // BM_RowByRow.
  for (int rows : {5'000, 50'000}) write_book("C:\\bench\\rows" + std::to_string(rows) + ".xlsx", rows, 2);
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("BM_RangeReadIgnoringNonNumbers", "BM_ApplicationRangeValue",
                      "(what the block adds to the application's own read: texts, tests, packing)");
  // The argument is part of the benchmark's name, hence the suffixes. A tenfold file should take
  // about ten times as long.
  reporter.printRatio("BM_RowByRow/50000", "BM_RowByRow/5000", "(goal: about 10, linear in the rows)");
  reporter.printRatio("BM_WriteBlockWritesAndSaves100000Cells", "BM_ApplicationPutAndSave",
                      "(goal: about 1, what the block adds: the transpose; the whole run under 1 s)");
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  benchmark::Shutdown();
  return 0;
}
