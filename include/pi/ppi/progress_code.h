// EFI_PEI_PROGRESS_CODE_PPI: the status-code PPI behind the ReportStatusCode service.
#pragma once

#include "pi/services.h"

struct EFI_PEI_PROGRESS_CODE_PPI {
  EFI_PEI_REPORT_STATUS_CODE ReportStatusCode;
};
