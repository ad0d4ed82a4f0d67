// The CPU I/O PPI and the services-table slot that points at it.
#pragma once

#include "pi/ppi/cpu_io.h"

namespace cpu_io {

extern const EFI_PEI_CPU_IO_PPI CpuIoInterface;
extern const EFI_PEI_PPI_DESCRIPTOR CpuIoPpiDescriptor;

}  // namespace cpu_io

// Pre-memory init-list entry: points the CpuIo slot of the live services table at this
// image's interface, then installs the PPI. Returns the InstallPpi status.
EFI_STATUS EFIAPI InstallCpuIoPpi(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);

// Post-memory init-list entry: the re-entered core's services table starts with the slot
// empty, so it is pointed at the interface of the image now running. Installs nothing;
// returns EFI_SUCCESS.
EFI_STATUS EFIAPI RefillCpuIoSlot(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);
