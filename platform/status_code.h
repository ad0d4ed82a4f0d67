// The status-code PPI: the one consumer of status codes before DXE.
//
// A report fans out to the listener lists (status_code_lists.h): checkpoints on port 0x80,
// error HOBs for the later phases and beep patterns on the PC speaker.
#pragma once

#include "pi/services.h"
#include "platform/beep_pattern.h"
#include "platform/beep_signal.h"
#include "platform/checkpoint.h"
#include "platform/error_beep.h"
#include "platform/speaker.h"
#include "platform/stall_delay.h"
#include "platform/status_code_lists.h"

namespace status_code {

// The PPI's one operation: runs the basic listeners, then the full listeners, in list order.
// Returns EFI_SUCCESS always; what the listeners return is not looked at.
EFI_STATUS EFIAPI ReportStatusCode(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_TYPE CodeType,
                                   EFI_STATUS_CODE_VALUE Value, UINT32 Instance, const EFI_GUID* CallerId,
                                   const EFI_STATUS_CODE_DATA* Data);

extern const EFI_PEI_PPI_DESCRIPTOR StatusCodePpiDescriptor;

}  // namespace status_code

// Pre-memory init-list entry: installs the status-code PPI. Returns the InstallPpi status.
EFI_STATUS EFIAPI InstallStatusCodePpi(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);
