// The HOBs that describe the machine's memory and address space to the later phases.
#pragma once

#include "board/qemu/peim/memory_init/memory_size.h"
#include "pi/services.h"

namespace board {

// Resource descriptors for system memory: every RAM range of the map, less the legacy window
// 0xA0000-0xFFFFF. EFI_SUCCESS or the first CreateHob failure.
EFI_STATUS BuildMemoryResourceHobs(const EFI_PEI_SERVICES** PeiServices, const MemoryMap& Map);

// The CPU HOB: physical address bits from CPUID 0x80000008 (36 when the leaf is missing),
// 16 bits of I/O space.
EFI_STATUS BuildCpuHob(const EFI_PEI_SERVICES** PeiServices);

}  // namespace board
