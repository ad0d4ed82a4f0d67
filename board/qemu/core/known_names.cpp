#include "board/qemu/core/known_names.h"

#include "core/mem.h"
#include "pi/dxe_handoff.h"
#include "pi/ppi/boot_in_recovery_mode.h"
#include "pi/ppi/recovery_module.h"
#include "pi/ppi/s3_resume.h"

namespace board {

namespace {

struct PpiText {
  const EFI_GUID* Guid;
  const char* Name;
};

// The PPIs dependency expressions on this board name, and the core's own.
const PpiText kPpis[] = {
    {&gEfiPeiMemoryDiscoveredPpiGuid, "gEfiPeiMemoryDiscoveredPpiGuid"},
    {&gEfiPeiStallPpiGuid, "gEfiPeiStallPpiGuid"},
    {&gEfiPeiPciCfg2PpiGuid, "gEfiPeiPciCfg2PpiGuid"},
    {&gEfiPeiCpuIoPpiInstalledGuid, "gEfiPeiCpuIoPpiInstalledGuid"},
    {&gEfiPeiResetPpiGuid, "gEfiPeiResetPpiGuid"},
    {&gEfiPeiBootInRecoveryModePpiGuid, "gEfiPeiBootInRecoveryModePpiGuid"},
    {&gEfiPeiRecoveryModulePpiGuid, "gEfiPeiRecoveryModulePpiGuid"},
    {&gEfiPeiS3Resume2PpiGuid, "gEfiPeiS3Resume2PpiGuid"},
    {&gEfiPeiReadOnlyVariable2PpiGuid, "gEfiPeiReadOnlyVariable2PpiGuid"},
    {&gEfiPeiSecurity2PpiGuid, "gEfiPeiSecurity2PpiGuid"},
    {&gEfiPeiDecompressPpiGuid, "gEfiPeiDecompressPpiGuid"},
    {&gEfiPeiLoadFilePpiGuid, "gEfiPeiLoadFilePpiGuid"},
    {&gEfiDxeIplPpiGuid, "gEfiDxeIplPpiGuid"},
    {&gEfiEndOfPeiSignalPpiGuid, "gEfiEndOfPeiSignalPpiGuid"},
};

struct StatusText {
  EFI_STATUS Value;
  const char* Name;
};

const StatusText kStatuses[] = {
    {EFI_SUCCESS, "EFI_SUCCESS"},
    {EFI_LOAD_ERROR, "EFI_LOAD_ERROR"},
    {EFI_INVALID_PARAMETER, "EFI_INVALID_PARAMETER"},
    {EFI_UNSUPPORTED, "EFI_UNSUPPORTED"},
    {EFI_BAD_BUFFER_SIZE, "EFI_BAD_BUFFER_SIZE"},
    {EFI_BUFFER_TOO_SMALL, "EFI_BUFFER_TOO_SMALL"},
    {EFI_NOT_READY, "EFI_NOT_READY"},
    {EFI_DEVICE_ERROR, "EFI_DEVICE_ERROR"},
    {EFI_OUT_OF_RESOURCES, "EFI_OUT_OF_RESOURCES"},
    {EFI_VOLUME_CORRUPTED, "EFI_VOLUME_CORRUPTED"},
    {EFI_VOLUME_FULL, "EFI_VOLUME_FULL"},
    {EFI_NOT_FOUND, "EFI_NOT_FOUND"},
    {EFI_NOT_STARTED, "EFI_NOT_STARTED"},
    {EFI_ALREADY_STARTED, "EFI_ALREADY_STARTED"},
    {EFI_SECURITY_VIOLATION, "EFI_SECURITY_VIOLATION"},
    {EFI_CRC_ERROR, "EFI_CRC_ERROR"},
    {EFI_NOT_AVAILABLE_YET, "EFI_NOT_AVAILABLE_YET"},
};

}  // namespace

const char* PpiName(const EFI_GUID& Guid) {
  for (const PpiText& p : kPpis)
    if (GuidEquals(p.Guid, &Guid)) return p.Name;
  return nullptr;
}

const char* EfiStatusName(EFI_STATUS Status) {
  for (const StatusText& s : kStatuses)
    if (s.Value == Status) return s.Name;
  return nullptr;
}

}  // namespace board
