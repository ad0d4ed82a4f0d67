// Status-code types, severities and the record passed with a report.
#pragma once

#include "pi/guid.h"

typedef UINT32 EFI_STATUS_CODE_TYPE;
typedef UINT32 EFI_STATUS_CODE_VALUE;

#define EFI_STATUS_CODE_TYPE_MASK 0x000000FFu
#define EFI_STATUS_CODE_SEVERITY_MASK 0xFF000000u
#define EFI_PROGRESS_CODE 0x00000001u
#define EFI_ERROR_CODE 0x00000002u
#define EFI_DEBUG_CODE 0x00000003u
#define EFI_ERROR_MINOR 0x40000000u
#define EFI_ERROR_MAJOR 0x80000000u
#define EFI_ERROR_UNRECOVERED 0x90000000u
#define EFI_ERROR_UNCONTAINED 0xA0000000u

struct EFI_STATUS_CODE_DATA {
  UINT16 HeaderSize;
  UINT16 Size;
  EFI_GUID Type;
};
static_assert(sizeof(EFI_STATUS_CODE_DATA) == 20, "status code data header is 20 bytes");

// Values the system itself reports.
#define SC_RESET_UNAVAILABLE 0x030F8001u
#define SC_MEMORY_NOT_INSTALLED 0x030F8002u
#define SC_MEMORY_INSTALLED_TWICE 0x030F8003u
#define SC_DXE_IPL_MISSING 0x03028000u
#define SC_DXE_IPL_ENTERED 0x03021001u
#define SC_S3_RESUME_RETURNED 0x0303800Bu
#define SC_DXE_CORE_NOT_LOADED 0x03021000u
#define SC_HANDOFF_TO_DXE 0x03041000u
#define SC_RECOVERY_MODE 0x03031004u
#define SC_NO_RECOVERY_MODULE 0x03038009u
#define SC_RECOVERY_FAILED 0x0303800Au
#define SC_NO_S3_RESUME_PPI 0x03038005u
// No page tables could be built for the long-mode hand-off (address width or memory).
#define SC_DXE_HANDOFF_FAILED 0x03028001u
