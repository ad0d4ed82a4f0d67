// The CPU I/O interface record, its descriptor and the two init-list entries.
#include "platform/cpu_io.h"

#include "platform/cpu_io_access.h"

namespace cpu_io {

constexpr EFI_PEI_CPU_IO_PPI CpuIoInterface = {
    {MemRead, MemWrite},
    {IoRead, IoWrite},
    IoRead8, IoRead16, IoRead32, IoRead64,
    IoWrite8, IoWrite16, IoWrite32, IoWrite64,
    MemRead8, MemRead16, MemRead32, MemRead64,
    MemWrite8, MemWrite16, MemWrite32, MemWrite64,
};

constexpr EFI_PEI_PPI_DESCRIPTOR CpuIoPpiDescriptor = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiCpuIoPpiInstalledGuid,
    const_cast<EFI_PEI_CPU_IO_PPI*>(&CpuIoInterface)};

}  // namespace cpu_io

namespace {

// The table is the core's own, in its private record; only the pointer to it is const.
void FillCpuIoSlot(const EFI_PEI_SERVICES** PeiServices) {
  const_cast<EFI_PEI_SERVICES*>(*PeiServices)->CpuIo = const_cast<EFI_PEI_CPU_IO_PPI*>(&cpu_io::CpuIoInterface);
}

}  // namespace

EFI_STATUS EFIAPI InstallCpuIoPpi(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  FillCpuIoSlot(PeiServices);
  return (*PeiServices)->InstallPpi(PeiServices, &cpu_io::CpuIoPpiDescriptor);
}

EFI_STATUS EFIAPI RefillCpuIoSlot(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  FillCpuIoSlot(PeiServices);
  return EFI_SUCCESS;
}
