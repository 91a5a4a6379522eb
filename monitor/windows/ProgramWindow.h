// The base of each of the program's windows: its layout file from the layouts folder, the common load steps
// and the close rule bound as its handlers. A window's own start-up work goes in after_initialize().
#pragma once

#include <filesystem>
#include <string>

#include "monitor/windows/WindowSet.h"
#include "platform/forms/Form.h"

namespace pulsara {

template <class T>
class ProgramWindow : public fm::forms::FormClass<T> {
 public:
  ProgramWindow(std::string name, const std::filesystem::path& layouts)
      : fm::forms::FormClass<T>(name, (std::filesystem::absolute(layouts) / (name + ".layout")).string()) {
    this->on("Form_Load", [this](fm::forms::EventArgs&) {
      if (!run_common_load(*this)) return;
      notify_lifecycle(this->name() + ".After");
      after_initialize();
    });
    this->on("Form_QueryUnload", [this](fm::forms::EventArgs& a) { answer_close_request(*this, a); });
  }

 protected:
  // Runs after the window's Initialize, in reverse load order (Form23's first, the engine window's last).
  virtual void after_initialize() {}
};

}  // namespace pulsara
