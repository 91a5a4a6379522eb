// The picture object.
#include "platform/forms/Picture.h"

namespace fm::forms {

// Shows a picture to automation callers through two read-only members, both worked out from
// whether m_source is empty; LoadPicture wraps a path in such an object.
const DispatchTable& Picture::dispatch_table() {
  using M = Members<Picture>;
  static const DispatchTable table(guid("{7BF80981-BF32-101A-8BBB-00AA00300CAB}"), "Picture", {
      M::get<&Picture::get_Handle, VT_I4>("Handle", 0),
      M::get<&Picture::get_Type, VT_I2>("Type", 5),
  });
  return table;
}

// The 1 only marks that there is a source; it is not a GDI handle.
HRESULT Picture::get_Handle(LONG* out) {
  *out = empty() ? 0 : 1;
  return S_OK;
}
HRESULT Picture::get_Type(SHORT* out) {
  *out = empty() ? 0 : 1;
  return S_OK;
}

ComPtr<IDispatch> LoadPicture(std::string_view path) {
  ComPtr<Picture> p = make_object<Picture>(std::string(path));
  return ComPtr<IDispatch>(static_cast<IDispatch*>(p.get()));
}

}  // namespace fm::forms
