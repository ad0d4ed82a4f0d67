/*
 * Builds the volume before the bed, which needs its header, then connects the bed to the loader
 * and the loader to CoreEntry.
 */
#include "tests/support/core_boot.h"

#include "core/entry.h"

namespace coretest {

CoreBoot::CoreBoot(const fwimage::VolumeSpec& spec, const EFI_GUID& core, size_t memoryBytes)
    : memory(memoryBytes), bfv(spec), bed(bfv.Header()) {
  bed.AddPpi(loader.PpiEntry());
  loader.SetEntry(core, (uint64_t)(uintptr_t)&CoreEntry);
}

}  // namespace coretest
