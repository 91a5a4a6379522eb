// Message boxes through the dialog responder, and the beep recorder.
#include "platform/win/MessageBox.h"

#include "platform/win/Clock.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace {

// Settles dialog requests from scripts or callbacks and keeps a record of them, along with the
// beeps asked for. MessageBox turns its style into a button list and a default, asks
// dialog_respond for the answer, then runs a nested message loop for as long as the answer wants
// the box kept up. dialog_respond tries the head of the scripted queue, then the handler, then the
// presenter, and falls back to the default. The shared state sits in one Responder behind one
// mutex, and callbacks run after it is released, so they may call these functions themselves.
struct Scripted {
  fm::DialogAnswer answer;
  std::string expect;
};

struct Responder {
  std::mutex mu;
  std::deque<Scripted> queue;
  std::function<bool(const fm::DialogRequest&, fm::DialogAnswer&)> handler;
  std::function<void(const fm::DialogRequest&)> unscripted;
  std::function<fm::DialogAnswer(const fm::DialogRequest&)> presenter;
  fm::DialogWindows windows;
  std::vector<fm::DialogRequest> records;
  std::vector<std::string> log;
  std::vector<std::string> beeps;
  bool bell = false;
};

Responder& responder() {
  static Responder* r = new Responder;  // worker threads may show boxes during exit
  return *r;
}

std::string escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

std::string hex(UINT v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

bool accepts(const fm::DialogRequest& r, int button) {
  // A request that lists no buttons takes any answer.
  if (r.buttons.empty()) return true;
  for (int b : r.buttons)
    if (b == button) return true;
  return false;
}

// Line breaks are escaped so that one box stays one log line: a Yes/No question of style 0x24
// answered with IDYES logs as MessageBox(Caption|Text|0x24) -> 6.
std::string describe(const fm::DialogRequest& r) {
  return r.kind + "(" + escaped(r.caption) + "|" + escaped(r.text) + "|" + hex(r.style) + ")";
}

}  // namespace

namespace fm {

void dialog_answer_next(int button, std::string expect, std::int64_t after_ms) {
  dialog_answer_next(DialogAnswer{button, {}, after_ms}, std::move(expect));
}

void dialog_answer_next(DialogAnswer answer, std::string expect) {
  auto& r = responder();
  std::lock_guard lk(r.mu);
  r.queue.push_back(Scripted{std::move(answer), std::move(expect)});
}

void dialog_set_handler(std::function<bool(const DialogRequest&, DialogAnswer&)> handler) {
  auto& r = responder();
  std::lock_guard lk(r.mu);
  r.handler = std::move(handler);
}

void dialog_set_unscripted_hook(std::function<void(const DialogRequest&)> hook) {
  auto& r = responder();
  std::lock_guard lk(r.mu);
  r.unscripted = std::move(hook);
}

void dialog_set_presenter(std::function<DialogAnswer(const DialogRequest&)> presenter) {
  auto& r = responder();
  std::lock_guard lk(r.mu);
  r.presenter = std::move(presenter);
}

void dialog_set_windows(DialogWindows windows) {
  auto& r = responder();
  std::lock_guard lk(r.mu);
  r.windows = std::move(windows);
}

bool dialog_windows_on() {
  auto& r = responder();
  std::lock_guard lk(r.mu);
  return bool(r.windows.open);
}

DialogWindows dialog_windows() {
  auto& r = responder();
  std::lock_guard lk(r.mu);
  return r.windows;
}

DialogAnswer dialog_respond(const DialogRequest& request) {
  auto& r = responder();
  std::function<bool(const DialogRequest&, DialogAnswer&)> handler;
  std::function<void(const DialogRequest&)> unscripted;
  std::function<DialogAnswer(const DialogRequest&)> presenter;
  {
    std::lock_guard lk(r.mu);
    // Recorded before the answer is known, while the log line comes after it; a box raised from
    // inside a callback is thus recorded after its parent but logged before it.
    r.records.push_back(request);
    if (!r.queue.empty()) {
      const Scripted& next = r.queue.front();
      // Only the front entry is tried. If its expected text is in neither the text nor the
      // caption, or its button is not on this box, it stays queued for a later request and the
      // entries behind it wait.
      const bool fits = next.expect.empty() || request.text.find(next.expect) != std::string::npos ||
                        request.caption.find(next.expect) != std::string::npos;
      if (fits && accepts(request, next.answer.button)) {
        DialogAnswer a = next.answer;
        r.queue.pop_front();
        r.log.push_back(describe(request) + " -> " + std::to_string(a.button));
        return a;
      }
    }
    handler = r.handler;
    unscripted = r.unscripted;
    presenter = r.presenter;
  }
  // Preset to the default, so a handler that returns true without touching the answer picks the
  // default button.
  DialogAnswer answer{request.default_answer, {}, 0};
  bool answered = false;
  if (handler) answered = handler(request, answer) && accepts(request, answer.button);
  if (!answered && presenter) {
    answer = presenter(request);
    answered = accepts(request, answer.button);
  }
  if (!answered) {
    // Starts over because a handler or presenter may have left a button here that the box does not
    // have.
    answer = DialogAnswer{request.default_answer, {}, 0};
    if (unscripted) unscripted(request);
  }
  std::lock_guard lk(r.mu);
  r.log.push_back(describe(request) + " -> " + std::to_string(answer.button));
  return answer;
}

std::vector<std::string> dialog_log() {
  auto& r = responder();
  std::lock_guard lk(r.mu);
  return r.log;
}

std::vector<DialogRequest> dialog_records() {
  auto& r = responder();
  std::lock_guard lk(r.mu);
  return r.records;
}

std::size_t dialog_pending_answers() {
  auto& r = responder();
  std::lock_guard lk(r.mu);
  return r.queue.size();
}

// Leaves the presenter, the windows, the unscripted hook and the beeps in place; beep_reset clears
// the beeps.
void dialog_reset() {
  auto& r = responder();
  std::lock_guard lk(r.mu);
  r.queue.clear();
  r.handler = nullptr;
  r.records.clear();
  r.log.clear();
}

std::vector<std::string> beep_log() {
  auto& r = responder();
  std::lock_guard lk(r.mu);
  return r.beeps;
}

void beep_set_bell(bool ring_terminal_bell) {
  auto& r = responder();
  std::lock_guard lk(r.mu);
  r.bell = ring_terminal_bell;
}

void beep_reset() {
  auto& r = responder();
  std::lock_guard lk(r.mu);
  r.beeps.clear();
  r.bell = false;
}

}  // namespace fm

namespace {

void record_beep(std::string line) {
  auto& r = responder();
  bool bell = false;
  {
    std::lock_guard lk(r.mu);
    r.beeps.push_back(std::move(line));
    // Read under the lock but rung after it, so the write to stderr does not hold up other
    // threads.
    bell = r.bell;
  }
  if (bell) {
    std::fputc('\a', stderr);
    std::fflush(stderr);
  }
}

}  // namespace

int MessageBox(HWND owner, const char* text, const char* caption, UINT style) {
  fm::DialogRequest req;
  req.kind = "MessageBox";
  req.text = text ? text : "";
  req.caption = caption ? caption : "Error";
  req.style = style;
  req.owner = IsWindow(owner) ? owner : nullptr;
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: req.buttons = {IDOK, IDCANCEL}; break;
    case MB_ABORTRETRYIGNORE: req.buttons = {IDABORT, IDRETRY, IDIGNORE}; break;
    case MB_YESNOCANCEL: req.buttons = {IDYES, IDNO, IDCANCEL}; break;
    case MB_YESNO: req.buttons = {IDYES, IDNO}; break;
    case MB_RETRYCANCEL: req.buttons = {IDRETRY, IDCANCEL}; break;
    default: req.buttons = {IDOK}; break;
  }
  // MB_DEFBUTTON2 (0x100) shifts down to index 1, so with MB_YESNO the default is IDNO; an index
  // past the last button falls back to the first.
  const std::size_t def = (style & MB_DEFMASK) >> 8;
  req.default_answer = req.buttons[def < req.buttons.size() ? def : 0];

  const fm::DialogAnswer answer = fm::dialog_respond(req);

  // Modal: the owner is disabled while the box is up, and the box's loop keeps the thread's messages and timers
  // flowing until the answer comes.
  // The focus comes back where it was when the box closes.
  const bool disable_owner = req.owner && IsWindowEnabled(req.owner);
  // Taken before the owner is disabled, since that may move the focus.
  HWND focus = GetFocus();
  // An owner that was already disabled is left alone, so closing the box does not enable it.
  if (disable_owner) EnableWindow(req.owner, FALSE);
  // A scripted answer kept up shows the box meanwhile when boxes are on a screen (0 shows nothing).
  fm::DialogWindows windows;
  if (answer.after_ms > 0) {
    std::lock_guard lk(responder().mu);
    windows = responder().windows;
  }
  HWND shown = windows.open ? windows.open(req) : nullptr;
  // The answer is already known; the loop only lets its delay pass. A delay of 250 ms gives a
  // deadline 250000 microseconds from now, and a negative one counts as 0.
  fm::run_nested_loop(nullptr, nullptr, fm::clock_now_us() + std::max<std::int64_t>(0, answer.after_ms) * 1000);
  if (shown && windows.close) windows.close(shown);
  // Messages handled in the loop may have destroyed the owner. Enabling it comes before the focus
  // step, which passes over a disabled window.
  if (disable_owner && IsWindow(req.owner)) EnableWindow(req.owner, TRUE);
  if (focus && !GetFocus() && IsWindow(focus) && IsWindowEnabled(focus)) SetFocus(focus);
  return answer.button;
}

BOOL MessageBeep(UINT type) {
  record_beep("MessageBeep(" + hex(type) + ")");
  return TRUE;
}

BOOL Beep(DWORD frequency, DWORD duration_ms) {
  record_beep("Beep(" + std::to_string(frequency) + "," + std::to_string(duration_ms) + ")");
  return TRUE;
}
