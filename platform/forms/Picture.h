// The runtime's picture object and LoadPicture. Pictures are neutral images here: what matters to the controls
// is whether there is one, and that LoadPicture("") gives an empty picture, which is not Nothing.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/Dispatch.h"

namespace fm::forms {

class Picture final : public DispatchObject<Picture> {
 public:
  static const DispatchTable& dispatch_table();
  explicit Picture(std::string source) : m_source(std::move(source)) {}

  HRESULT get_Handle(LONG* out);  // 0 for an empty picture
  HRESULT get_Type(SHORT* out);   // 0 empty, 1 bitmap
  const std::string& source() const { return m_source; }
  bool empty() const { return m_source.empty(); }

 private:
  std::string m_source;
};

// An empty picture for "", else a picture standing for that file (which is not read).
ComPtr<IDispatch> LoadPicture(std::string_view path = {});

}  // namespace fm::forms
