// The designer library: feature table, replacements, the registration script and the kept class object.
#include "designer/DesignerModule.h"

#include <cstring>

#include "designer/Designer.h"
#include "platform/com/Memory.h"
#include "platform/com/TypeInfo.h"

namespace fm::designer {

namespace {

constexpr const char* kDeliverable = "FlowmeshAXD";

// The %...% names are the replacements' names in upper case, plus MODULE, which register_designer
// and unregister_designer add. A placeholder used here needs a case in name_of and a row in the
// feature table to get its text.
const char* const kScript = R"(# The designer's class, its names and its designer features.
key     HKCR\Flowmesh.Flowmesh.1 = "Flowmesh ActiveX Designer"
key     HKCR\Flowmesh.Flowmesh.1\CLSID = "%INSTANCECLSID%"
key     HKCR\Flowmesh.Flowmesh = "Flowmesh ActiveX Designer"
key     HKCR\Flowmesh.Flowmesh\CurVer = "Flowmesh.Flowmesh.1"
keep    HKCR\CLSID
replace HKCR\CLSID\%INSTANCECLSID% = "Flowmesh ActiveX Designer"
string  HKCR\CLSID\%INSTANCECLSID% "Instance CLSID" = "%INSTANCECLSID%"
key     HKCR\CLSID\%INSTANCECLSID%\MiscStatus = "0"
key     HKCR\CLSID\%INSTANCECLSID%\MiscStatus\1 = "%MISCSTATUS%"
string  HKCR\CLSID\%INSTANCECLSID% "TypeLib" = "%TYPELIBID%"
dword   HKCR\CLSID\%INSTANCECLSID%\DesignerFeatures "Required" = %REQUIREDDESIGNERFEATURES%
key     HKCR\CLSID\%INSTANCECLSID%\ProgID = "Flowmesh.Flowmesh.1"
key     HKCR\CLSID\%INSTANCECLSID%\VersionIndependentProgID = "Flowmesh.Flowmesh"
key     "HKCR\CLSID\%INSTANCECLSID%\Implemented Categories\{4EB304D0-7555-11cf-A0C2-00AA0062BE57}"
key     HKCR\CLSID\%INSTANCECLSID%\InprocServer32 = "%MODULE%"
string  HKCR\CLSID\%INSTANCECLSID%\InprocServer32 "ThreadingModel" = "Apartment"
key     HKCR\CLSID\%INSTANCECLSID%\Programmable
key     HKCR\CLSID\%INSTANCECLSID%\ToolboxBitmap32 = "%MODULE%, 1"
key     HKCR\CLSID\%INSTANCECLSID%\Version = "1.0"
)";

// Null marks a kind that has no replacement. kToolboxBitmap is such a kind though it is a valid
// row, so build_replacements passes over it before it takes null for an error.
const char* name_of(DWORD kind) {
  switch (kind) {
    case kRequiredFeatures: return "RequiredDesignerFeatures";
    case kOptionalFeatures: return "OptionalDesignerFeatures";
    case kItemCount: return "ItemCt";
    case kNameId: return "NameID";
    case kStartId: return "StartID";
    case kInstanceClsid: return "InstanceClsid";
    case kMiscStatus: return "MiscStatus";
    case kTypeLibId: return "Typelibid";
    default: return nullptr;
  }
}

// Rows of these kinds hold bits, so a repeated row adds to the earlier one. For the other kinds a
// later row takes the earlier one's place.
bool ored(DWORD kind) { return kind == kRequiredFeatures || kind == kOptionalFeatures || kind == kMiscStatus; }

std::atomic<long> g_locks{0};

// The class object: made once with the designer inside; the first reference beyond the module's own locks the
// module, and the release back to it unlocks it.
class DesignerFactory final : public ComObject<IClassFactory> {
 public:
  // A constructor has no result to return, so construct's failure is kept in m_result, and
  // CreateInstance gives it back on each request. m_designer stays null in that case.
  DesignerFactory() {
    auto d = make_object<Designer>();
    m_result = d->construct();
    if (SUCCEEDED(m_result)) m_designer = d;
  }
  ULONG AddRef() override {
    const ULONG n = ComObject::AddRef();
    // Counting from the kept reference, two clients take the count 1, 2, 3 and back 2, 1. The
    // module is locked on the step up to 2 and unlocked on the step down to 1, so it is locked
    // once however many clients there are.
    if (n == 2) g_locks.fetch_add(1);
    return n;
  }
  ULONG Release() override {
    const ULONG n = ComObject::Release();
    if (n == 1) g_locks.fetch_sub(1);
    return n;
  }
  HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (FAILED(m_result)) return m_result;
    // No new object is made: each caller gets an interface of the same designer and so shares its
    // state.
    return m_designer->QueryInterface(riid, ppv);
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock) g_locks.fetch_add(1);
    else g_locks.fetch_sub(1);
    return S_OK;
  }

 private:
  HRESULT m_result = S_OK;
  ComPtr<Designer> m_designer;
};

ComPtr<DesignerFactory>& kept() {
  static ComPtr<DesignerFactory> factory;
  return factory;
}

const TypeLibDesc& type_library() { return Designer::coclass().library(); }

}  // namespace

const FeatureRow* feature_table() {
  // The two numbers end up in the script as decimal text: 0x4A5 as "1189" and 0x20591 as "132497".
  // The row of kind 0 must stay last, since the loops over the table have no other end.
  static const FeatureRow table[] = {
      {kInstanceClsid, 0, &CLSID_Flowmesh, {}},
      {kRequiredFeatures, 0x4A5, nullptr, {}},
      {kMiscStatus, 0x20591, nullptr, {}},
      {kTypeLibId, 0, &LIBID_FLOWMESHLib, {}},
      {0, 0, nullptr, {}},
  };
  return table;
}

// Works in two passes: the first refuses a table with an unknown kind before out has received
// anything, the second makes the texts. After any failure out is therefore empty.
HRESULT build_replacements(const FeatureRow* table, std::vector<ScriptReplacement>& out) {
  out.clear();
  if (!table) return E_POINTER;
  // The rows first counted and checked, then made.
  std::size_t count = 0;
  for (const FeatureRow* r = table; r->kind != 0; ++r) {
    if (r->kind == kToolboxBitmap) continue;  // the designer has no toolbox bitmap of its own
    if (!name_of(r->kind)) return E_FAIL;
    ++count;
  }
  // The block is not used, it only shows whether that much memory can be had. The extra byte keeps
  // the request above zero when no row was counted.
  void* rows = com_alloc(count * sizeof(ScriptReplacement) + 1);
  if (!rows) return E_OUTOFMEMORY;
  com_free(rows);
  for (const FeatureRow* r = table; r->kind != 0; ++r) {
    const char* name = name_of(r->kind);
    if (!name) continue;
    std::string text;
    if (r->kind == kInstanceClsid || r->kind == kTypeLibId) {
      if (!r->pointer) continue;
      GUID g{};
      std::memcpy(&g, r->pointer, sizeof g);
      text = guid_string(g);
    } else {
      // A zero row is skipped before the merge, so it neither clears nor replaces an earlier row
      // of its kind.
      if (r->value == 0) continue;
      DWORD v = r->value;
      // Two kRequiredFeatures rows of 1 and 4 give "1" first; the second row reads that text back,
      // ORs it to 5, and "5" takes its place below.
      if (ored(r->kind))
        for (const ScriptReplacement& earlier : out)
          if (earlier.name == name) v |= static_cast<DWORD>(std::stoul(earlier.text));
      text = std::to_string(v);
    }
    // Removing the earlier entry first leaves one replacement for each name.
    std::erase_if(out, [&](const ScriptReplacement& e) { return e.name == name; });
    out.push_back({name, std::move(text)});
  }
  return S_OK;
}

const char* registration_script() { return kScript; }

HRESULT register_designer(const FeatureRow* table, const std::string& module) {
  std::vector<ScriptReplacement> replacements;
  HRESULT hr = build_replacements(table, replacements);
  if (FAILED(hr)) return hr;
  replacements.push_back({"MODULE", module});
  // Checked ahead of the script, so in this case none of its keys has been written.
  if (registration_fault_for(kDeliverable) == RegistrationFault::Class) return SELFREG_E_CLASS;
  hr = run_registration_script(kScript, replacements, false);
  if (FAILED(hr)) return hr;
  // The type library after the script.
  const Deliverable library_only{kDeliverable, &type_library(), {}};
  return deliverable_register(library_only, &kScript);
}

HRESULT unregister_designer(const FeatureRow* table, const std::string& module) {
  std::vector<ScriptReplacement> replacements;
  // The script's key paths contain the CLSID, so removal needs the same replacements as
  // registration; without them there is nothing it could find, and the script is not run.
  if (FAILED(build_replacements(table, replacements))) return S_OK;
  replacements.push_back({"MODULE", module});
  if (registration_fault_for(kDeliverable) == RegistrationFault::None)
    run_registration_script(kScript, replacements, true);
  return S_OK;
}

IClassFactory* designer_class_object() {
  if (!kept()) {
    kept() = make_object<DesignerFactory>();
  }
  // The temporary pointer takes a reference of its own and detach hands it to the caller, who must
  // release it. With no other client, this is the step from 1 to 2 that locks the module.
  return ComPtr<IClassFactory>(kept().get()).detach();
}

long designer_module_locks() { return g_locks.load(); }

void discard_designer_class_object() { kept() = nullptr; }

}  // namespace fm::designer
