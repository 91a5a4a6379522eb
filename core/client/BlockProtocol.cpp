/*
 * Does the registry, file, time and table work of the block protocol that does not depend on a
 * base's type; the template's help, VT_BOOL and logging handlers end here. No function keeps state
 * between calls: the group flags and the failure counter belong to the caller and are passed in by
 * reference.
 */
#include "core/client/BlockProtocol.h"

#include <cctype>
#include <ctime>
#include <new>

#include "platform/com/SystemMessages.h"
#include "platform/ctl/Control.h"
#include "platform/registry/Registry.h"
#include "platform/services/MachineRoot.h"
#include "platform/services/TextFiles.h"
#include "platform/win/Clock.h"

namespace fm::block {

void show_help(HelpProvider provider, const std::string& install_path, LONG context_id) {
  if (provider)
    provider(ctl::main_window(), install_path + "\\Flowmesh.chm", HH_HELP_CONTEXT, static_cast<DWORD_PTR>(context_id));
}

std::optional<std::string> system_text(DWORD code) {
  auto text = system_message(code);
  // A code without a text gives nullopt, but a text of nothing but white space gives an empty
  // string. The cast in the loop is needed because isspace is undefined for negative char values.
  if (!text) return std::nullopt;
  while (!text->empty() && std::isspace(static_cast<unsigned char>(text->back()))) text->pop_back();
  return text;
}

void store_raw_bool(VARIANT* out, LONG value) {
  out->vt = VT_BOOL;
  // The value is not normalised: a stored 1 goes out as 1, not as VARIANT_TRUE (-1). The old
  // content of out is overwritten without being cleared.
  out->boolVal = static_cast<VARIANT_BOOL>(value);
}

std::string read_install_path() {
  return reg::read_string(HKEY_LOCAL_MACHINE, kInstallPathKey, "PATH").value_or(kDefaultInstallPath);
}

bool allocate_groups(std::vector<LONG>& groups, LONG count, int& failing) {
  // With failing at 2, two calls fail and leave 1, then 0; the third allocates.
  if (failing > 0) {
    --failing;
    groups.clear();
    return false;
  }
  try {
    // A negative count is taken as 0, since the cast to size_t would turn it into a huge size.
    groups.assign(static_cast<std::size_t>(count > 0 ? count : 0), 1);
  } catch (const std::bad_alloc&) {
    groups.clear();
    return false;
  }
  return true;
}

bool all_groups_valid(const std::vector<LONG>& groups) {
  // An empty list has no invalid group, so it counts as valid.
  for (LONG flag : groups)
    if (flag == 0) return false;
  return true;
}

void log_error_to_file(std::string_view displayName, LONG code, std::string_view text) {
  const std::string folder = reg::read_string(HKEY_LOCAL_MACHINE, kErrorLogKey, "PATH").value_or(kDefaultInstallPath);
  char when[128] = {};
  const std::tm tm = clock_local_tm(clock_unix_seconds());
  std::strftime(when, sizeof when, "%c", &tm);
  const std::string line = std::string(when) + ", " + std::string(displayName) + ", " + std::to_string(code) + ", " +
                           std::string(text) + "\n";
  append_text(map_path(folder + "\\Error.txt"), line);
}

std::vector<EventDecl> protocol_events(const EventNumbering& n) {
  return {
      {"ControlOut", n.ControlOut, {}},
      {"StatusReady", n.StatusReady, {}},
      {"RunBlock", n.RunBlock, {}},
      {"InvalidateGroup", n.InvalidateGroup, {VT_I4}},
      {"ErrorOut", n.ErrorOut, {VT_DISPATCH, VT_I4, VT_BSTR}},
      {"ValidateGroup", n.ValidateGroup, {VT_I4}},
      {"ErrorOccurred", n.ErrorOccurred, {VT_I4, VT_BSTR}},
  };
}

DispatchTable make_block_dispatch_table(const IID& iid, std::string_view name, MemberList own, MemberList protocol,
                                        DISPID default_member) {
  return DispatchTable(iid, std::string("_D") + std::string(name), join({std::move(own), std::move(protocol)}),
                       default_member);
}

}  // namespace fm::block
