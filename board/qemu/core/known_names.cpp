/*
 * Turns a PPI's GUID into the identifier text the log prints, by scanning a constant table from
 * the top until a row matches.
 */
#include "board/qemu/core/known_names.h"

#include "core/mem.h"
#include "pi/dxe_handoff.h"
#include "pi/ppi/boot_in_recovery_mode.h"
#include "pi/ppi/recovery_module.h"
#include "pi/ppi/s3_resume.h"

namespace board {

namespace {

struct PpiText {
  // The address of the GUID object, not a copy of it; the lookup reads the bytes through this
  // pointer.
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

}  // namespace

// The result points at a string literal, so it stays valid after the call and the caller must not
// free it.
const char* PpiName(const EFI_GUID& Guid) {
  // The GUIDs' contents are compared, not their addresses, so a caller's own copy still matches.
  for (const PpiText& p : kPpis)
    if (GuidEquals(p.Guid, &Guid)) return p.Name;
  return nullptr;
}

}  // namespace board
