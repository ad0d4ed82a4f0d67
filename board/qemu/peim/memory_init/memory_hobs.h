// The HOBs that describe the machine's memory and address space to the later phases.
#pragma once

#include "board/qemu/peim/memory_init/memory_size.h"
#include "pi/services.h"

namespace board {

// Resource descriptors for system memory: below 640 KiB, from 1 MiB to the top of low RAM,
// and above 4 GiB. EFI_SUCCESS or the first CreateHob failure.
EFI_STATUS BuildMemoryResourceHobs(const EFI_PEI_SERVICES** PeiServices, const MemoryMap& Map);

// The CPU HOB: physical address bits from CPUID 0x80000008 (36 when the leaf is missing),
// 16 bits of I/O space.
EFI_STATUS BuildCpuHob(const EFI_PEI_SERVICES** PeiServices);

}  // namespace board
