// Printer DCs and documents: pages are 1-bit surfaces at the printer's resolution; EndDoc replays them onto
// cairo's PDF surface (one image mask per page at the printer's resolution) and renames the file into place.
#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdlib>
#include <filesystem>

#include "platform/gdi/Display.h"
#include "platform/gdi/Objects.h"
#include "platform/gdi/Printer.h"

namespace fm::gdi {

// Carries a printer document from StartDocA to a PDF on disk. The DC draws on its job's idle
// surface until StartPage points it at a fresh page; EndPage moves that page and its recorded
// texts into two lists that must keep equal length, since write_pdf pairs them by index. EndDoc
// writes the file, then finish hands the pages to the shared PrinterState and puts the DC back on
// the idle surface. PrinterState owns the jobs, keyed by DC address, while the DC holds a plain
// pointer to its own.
struct PrintJob {
  std::string doc_name;
  std::string output;
  std::vector<std::unique_ptr<Surface>> pages;
  std::unique_ptr<Surface> page;
  std::vector<std::vector<std::shared_ptr<PrintText>>> texts;  // per finished page
  std::vector<std::shared_ptr<PrintText>> page_texts;
  std::unique_ptr<Surface> idle;  // what the DC draws on outside a page
  ABORTPROC abort_proc = nullptr;
  bool in_doc = false;
  int band = 0;
};

namespace {

// One instance serves the whole process, so the settings and the injected failure apply to all
// printer DCs together. An entry in jobs must go when its DC does, because the key is the DC's
// address.
struct PrinterState {
  PrinterSettings settings;
  std::vector<std::string> log;
  std::vector<std::unique_ptr<Surface>> last_pages;
  std::string last_file;
  std::map<std::string, int> calls;
  std::map<DeviceContext*, std::unique_ptr<PrintJob>> jobs;
};

PrinterState& pstate() {
  static PrinterState s;
  return s;
}

// True when the call is to fail now (failure injection); logs the call either way.
bool fails(const std::string& call, const std::string& detail = {}) {
  PrinterState& p = pstate();
  // The && keeps the counter still for calls other than the named one. With fail_after = 2 the
  // first two calls see counts 0 and 1 and pass; the third sees 2 and fails, as do those after it.
  bool fail = p.settings.fail_call == call && p.calls[call]++ >= p.settings.fail_after;
  p.log.push_back(call + (detail.empty() ? "" : " " + detail) + (fail ? " failed" : ""));
  return fail;
}

// The same for calls the log leaves out: only a failure is logged.
bool fails_quietly(const std::string& call) {
  PrinterState& p = pstate();
  const bool fail = p.settings.fail_call == call && p.calls[call]++ >= p.settings.fail_after;
  if (fail) p.log.push_back(call + " failed");
  return fail;
}

// Makes a document name usable as one file name: "Map 1/2" becomes "Map_1_2", so a slash can't add
// a directory. The cast matters because isalnum is undefined for negative char values.
std::string safe_name(const std::string& s) {
  std::string out;
  for (char c : s) out.push_back((std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.') ? c : '_');
  return out.empty() ? "document" : out;
}

std::filesystem::path output_dir() {
  const PrinterSettings& s = pstate().settings;
  if (!s.output_dir.empty()) return s.output_dir;
  if (const char* root = std::getenv("FLOWMESH_ROOT")) return std::filesystem::path(root) / "printer";
  return std::filesystem::temp_directory_path() / "flowmesh-printer";
}

// Writes to a .tmp name beside the target and renames at the end, so a failed write leaves no
// half-written PDF under the final name.
bool write_pdf(const PrintJob& job) {
  const PrinterSettings& s = pstate().settings;
  std::filesystem::path out = job.output;
  std::error_code ec;
  std::filesystem::create_directories(out.parent_path(), ec);
  std::string tmp = out.string() + ".tmp";
  // Points per printer dot: at 300 dpi 72 / 300 = 0.24, so a sheet of 2550 x 3300 dots becomes 612
  // x 792 points.
  double pt = 72.0 / s.dpi;
  cairo_surface_t* pdf = cairo_pdf_surface_create(tmp.c_str(), s.physical_width * pt, s.physical_height * pt);
  if (cairo_surface_status(pdf) != CAIRO_STATUS_SUCCESS) { cairo_surface_destroy(pdf); return false; }
  cairo_t* cr = cairo_create(pdf);
  // Works on a clone because finish later hands job.pages to printed_pages, where the text's ink
  // must still be present.
  for (std::size_t n = 0; n < job.pages.size(); ++n) {
    // The page without its text's ink; the text goes over it as text.
    std::unique_ptr<Surface> page = job.pages[n]->clone();
    const auto& texts = job.texts[n];
    // Undone from last to first: where texts overlap, the later one was drawn over the earlier
    // one's ink, so its pixels have to be put back first.
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) remove_text_ink(*page, **it);
    // Black dots as an A1 mask: cairo keeps it as a one-bit image in the PDF.
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, page->width(), page->height());
    // cairo requires a flush before its pixels are touched directly, and the mark_dirty after the
    // loop so that it notices the change.
    cairo_surface_flush(mask);
    unsigned char* data = cairo_image_surface_get_data(mask);
    int stride = cairo_image_surface_get_stride(mask);
    for (int y = 0; y < page->height(); ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
      // Each 32-bit word holds 32 dots: x = 37 lands in word 1, bit 5. The new mask starts out all
      // zero, so only black dots need setting.
      for (int x = 0; x < page->width(); ++x)
        if (page->get(x, y) == 0) row[x >> 5] |= 1u << (x & 31);  // little-endian A1 bit order
    }
    cairo_surface_mark_dirty(mask);
    cairo_save(cr);
    // From here one unit is one printer dot, so offsets and text positions need no conversion; an
    // offset of 75 dots comes out as 18 points at 300 dpi.
    cairo_scale(cr, pt, pt);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_mask_surface(cr, mask, s.offset_x, s.offset_y);
    // Comes after the mask, which already got the offset as arguments; the texts are placed
    // relative to the printable area and need the origin moved.
    cairo_translate(cr, s.offset_x, s.offset_y);
    for (const auto& t : texts) draw_print_text(cr, *t);
    cairo_restore(cr);
    cairo_show_page(cr);
    cairo_surface_destroy(mask);
  }
  cairo_destroy(cr);
  // Finishing writes out what cairo still holds, so the status is read after it to catch late
  // write errors, and before destroy drops the surface.
  cairo_surface_finish(pdf);
  bool ok = cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(pdf);
  if (ok) std::filesystem::rename(tmp, out, ec);
  if (!ok || ec) { std::filesystem::remove(tmp, ec); return false; }
  return true;
}

// Gives null for an Info DC even though create_dc gives it a job, which keeps information contexts
// out of the document calls. *out is set in either case and may be null.
PrintJob* job_of(HDC h, DeviceContext** out = nullptr) {
  DeviceContext* d = dc(h);
  if (out) *out = d;
  if (!d || d->kind != DeviceContext::Kind::Printer) return nullptr;
  return d->job;
}

// Ends the document but keeps the job, its idle surface and its abort procedure, so the same DC
// can start another one. A page still open is discarded and doesn't reach last_pages. The DC must
// leave that page here, since reset frees it.
void finish(PrintJob& job, DeviceContext& d) {
  PrinterState& p = pstate();
  p.last_pages = std::move(job.pages);
  job.pages.clear();
  job.texts.clear();
  job.page_texts.clear();
  job.page.reset();
  job.in_doc = false;
  d.surface = job.idle.get();
}

}  // namespace

// Clearing the counters makes fail_after count from this call on; the log and the last pages stay.
void set_printer(const PrinterSettings& s) { pstate().settings = s; pstate().calls.clear(); }
const PrinterSettings& printer_settings() { return pstate().settings; }
const std::vector<std::string>& printer_log() { return pstate().log; }
const std::vector<std::unique_ptr<Surface>>& printed_pages() { return pstate().last_pages; }
const std::string& last_print_file() { return pstate().last_file; }
void reset_printer() {
  PrinterState& p = pstate();
  p.settings = PrinterSettings{};
  p.log.clear();
  p.last_pages.clear();
  p.last_file.clear();
  p.calls.clear();
}

// Erasing the job frees its page and idle surfaces, so both pointers in the DC are cleared with
// it.
void release_print_job(DeviceContext& d) {
  pstate().jobs.erase(&d);
  d.job = nullptr;
  d.surface = nullptr;
}

bool printer_call_fails(const DeviceContext& d, const char* call) {
  return (d.kind == DeviceContext::Kind::Printer) && fails_quietly(call);
}

// Compares surfaces too, so text drawn while the DC is on its idle surface doesn't count as page
// text.
bool printing_page(const DeviceContext& d) {
  return d.kind == DeviceContext::Kind::Printer && d.job && d.job->page && d.surface == d.job->page.get();
}

void add_print_text(DeviceContext& d, std::shared_ptr<PrintText> text) {
  if (printing_page(d)) d.job->page_texts.push_back(std::move(text));
}

int printer_caps(const DeviceContext& d, int index) {
  const PrinterSettings& s = pstate().settings;
  switch (index) {
    case TECHNOLOGY: return DT_RASPRINTER;
    case HORZRES: return s.width;
    case VERTRES: return s.height;
    // Dots to whole millimetres, with 25.4 mm per inch written as 254 / 10: 2400 * 254 / 3000
    // gives 203, the fraction cut off.
    case HORZSIZE: return s.width * 254 / (s.dpi * 10);
    case VERTSIZE: return s.height * 254 / (s.dpi * 10);
    case LOGPIXELSX: case LOGPIXELSY: return s.dpi;
    case PHYSICALWIDTH: return s.physical_width;
    case PHYSICALHEIGHT: return s.physical_height;
    case PHYSICALOFFSETX: return s.offset_x;
    case PHYSICALOFFSETY: return s.offset_y;
    case SCALINGFACTORX: return s.scaling_x;
    case SCALINGFACTORY: return s.scaling_y;
    case BITSPIXEL: case PLANES: return 1;
    case NUMCOLORS: return 2;
    case SIZEPALETTE: return 0;
    case RASTERCAPS: return RC_BITBLT | RC_BANDING | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT |
                            RC_STRETCHDIB;
    case ASPECTX: case ASPECTY: return s.dpi;
    default: return 0;
  }
}

}  // namespace fm::gdi

using namespace fm::gdi;

namespace {

// The driver name is compared without regard to case. Anything but DISPLAY, a null name included,
// means the printer.
HDC create_dc(const char* driver, const char* device, bool info_only) {
  std::string drv = driver ? driver : "";
  for (char& c : drv) c = char(std::toupper(static_cast<unsigned char>(c)));
  auto d = std::make_unique<DeviceContext>();
  if (drv == "DISPLAY") {
    // A DC over a screen-sized surface in the display's format.
    d->kind = DeviceContext::Kind::Memory;
    d->own_surface = create_display_surface(1024, 768);
    d->surface = d->own_surface.get();
    return add_dc(std::move(d));
  }
  if (!printer_settings().installed) return nullptr;
  d->kind = info_only ? DeviceContext::Kind::Info : DeviceContext::Kind::Printer;
  auto job = std::make_unique<PrintJob>();
  job->idle = Surface::create(printer_settings().width, printer_settings().height, 1, {});
  if (!job->idle) return nullptr;
  // New surfaces are zero-filled, which is black in the default mono palette; 1 is white paper.
  job->idle->fill(1);
  d->surface = job->idle.get();
  d->job = job.get();
  // Taken before the move empties d, because the address is the key under which the job is stored.
  DeviceContext* raw = d.get();
  HDC h = add_dc(std::move(d));
  pstate().jobs[raw] = std::move(job);
  return h;
}

}  // namespace

HDC CreateDCA(const char* driver, const char* device, const char*, const void*) { return create_dc(driver, device, false); }
HDC CreateICA(const char* driver, const char* device, const char*, const void*) { return create_dc(driver, device, true); }

int SetAbortProc(HDC h, ABORTPROC proc) {
  PrintJob* job = job_of(h);
  if (!job) return SP_ERROR;
  if (fails("SetAbortProc")) return SP_ERROR;
  job->abort_proc = proc;
  return 1;
}

int StartDocA(HDC h, const DOCINFOA* info) {
  PrintJob* job = job_of(h);
  if (!job || !info || job->in_doc) return SP_ERROR;
  std::string name = info->lpszDocName ? info->lpszDocName : "";
  // Placed after the argument checks, so a call refused by them is neither logged nor counted
  // towards fail_after.
  if (fails("StartDoc", name)) return SP_ERROR;
  job->doc_name = name;
  if (info->lpszOutput && *info->lpszOutput) {
    std::filesystem::path p = info->lpszOutput;
    // A relative output name is placed under output_dir; an absolute one is used as given.
    job->output = (p.is_absolute() ? p : output_dir() / p).string();
  } else {
    job->output = (output_dir() / (safe_name(name) + ".pdf")).string();
  }
  job->pages.clear();
  job->texts.clear();
  job->in_doc = true;
  static int next_job = 1;
  return next_job++;
}

int StartPage(HDC h) {
  DeviceContext* d = nullptr;
  PrintJob* job = job_of(h, &d);
  if (!job || !job->in_doc) return SP_ERROR;
  if (fails("StartPage")) return SP_ERROR;
  job->page = Surface::create(printer_settings().width, printer_settings().height, 1, {});
  if (!job->page) return SP_ERROR;
  job->page->fill(1);
  job->page_texts.clear();
  job->band = 0;
  d->surface = job->page.get();
  return 1;
}

int EndPage(HDC h) {
  DeviceContext* d = nullptr;
  PrintJob* job = job_of(h, &d);
  if (!job || !job->page) return SP_ERROR;
  // The abort procedure is asked once per page, and a zero answer drops the whole document, not
  // just this page.
  if (job->abort_proc && !job->abort_proc(h, 0)) { AbortDoc(h); return SP_ERROR; }
  // A failure injected here returns before anything moves, so the page stays open and EndPage can
  // be called again.
  if (fails("EndPage")) return SP_ERROR;
  job->pages.push_back(std::move(job->page));
  job->texts.push_back(std::move(job->page_texts));
  job->page_texts.clear();
  // The finished page now belongs to job->pages; moving the DC off it keeps later drawing from
  // changing it.
  d->surface = job->idle.get();
  return 1;
}

int EndDoc(HDC h) {
  DeviceContext* d = nullptr;
  PrintJob* job = job_of(h, &d);
  if (!job || !job->in_doc) return SP_ERROR;
  // write_pdf sees finished pages only, so an open one is passed to EndPage first.
  if (job->page) EndPage(h);
  if (fails("EndDoc")) { finish(*job, *d); return SP_ERROR; }
  bool ok = write_pdf(*job);
  pstate().last_file = ok ? job->output : std::string();
  finish(*job, *d);
  return ok ? 1 : SP_ERROR;
}

// There is no file to delete, as writing happens only in EndDoc. Pages finished before the abort
// still reach printed_pages.
int AbortDoc(HDC h) {
  DeviceContext* d = nullptr;
  PrintJob* job = job_of(h, &d);
  if (!job) return SP_ERROR;
  pstate().log.push_back("AbortDoc");
  pstate().last_file.clear();
  finish(*job, *d);
  return 1;
}

int Escape(HDC h, int escape, int, const void*, void* out) {
  DeviceContext* d = nullptr;
  PrintJob* job = job_of(h, &d);
  if (!job) return 0;
  if (escape != NEXTBAND) return 0;
  if (fails_quietly("NEXTBAND")) return SP_ERROR;
  // One band covering the page, then an empty band that ends the page.
  auto* r = static_cast<RECT*>(out);
  // Lets a banding caller skip StartPage. After the empty band has ended a page, the next NEXTBAND
  // comes through here and opens another with band back at 0.
  if (!job->page && StartPage(h) <= 0) return SP_ERROR;
  if (job->band++ == 0) {
    if (r) *r = RECT{0, 0, printer_settings().width, printer_settings().height};
    return 1;
  }
  if (r) *r = RECT{0, 0, 0, 0};
  return EndPage(h) > 0 ? 1 : SP_ERROR;
}
