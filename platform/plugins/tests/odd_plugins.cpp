// Libraries the loader must refuse: built with ODD_NO_ENTRY, one without
// the entry point; with ODD_ABI_VERSION, one whose table carries another
// ABI version.

#include "platform/plugin_abi.h"

#ifdef ODD_ABI_VERSION
namespace {
com::IUnknown* Create() { return nullptr; }
com::HRESULT UpdateRegistry(bool, plugins::RegistryAccess&) { return com::S_OK; }
com::HRESULT CanUnload() { return com::S_OK; }
const plugins::OrvanPluginEntry kEntry = {ODD_ABI_VERSION, "{00000000-0000-0000-0000-000000000001}", "Odd", "Apartment",
                                          &Create, &UpdateRegistry, &CanUnload};
}  // namespace
extern "C" ORVAN_PLUGIN_EXPORT const plugins::OrvanPluginEntry* orvan_plugin_entry() { return &kEntry; }
#else
extern "C" int odd_plugin_without_entry() { return 1; }
#endif
