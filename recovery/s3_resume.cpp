/*
 * Looks for the two generations of S3 resume PPI, newest first, and hands control to the one
 * found.
 */
#include "recovery/s3_resume.h"

#include "pi/ppi/s3_resume.h"
#include "pi/status_code.h"

EFI_STATUS ResumeFromS3(const EFI_PEI_SERVICES** PeiServices) {
  EFI_PEI_PPI_DESCRIPTOR* descriptor = nullptr;
  VOID* ppi = nullptr;
  if (!EfiError((*PeiServices)->LocatePpi(PeiServices, &gEfiPeiS3Resume2PpiGuid, 0, &descriptor, &ppi))) {
    auto* resume = static_cast<EFI_PEI_S3_RESUME2_PPI*>(ppi);
    return resume->S3RestoreConfig2(resume);
  }
  // This lookup's status is the one returned when neither PPI exists; the first lookup's failure
  // is dropped, as it only means the older PPI is tried.
  EFI_STATUS status = (*PeiServices)->LocatePpi(PeiServices, &gEfiPeiS3ResumePpiGuid, 0, &descriptor, &ppi);
  if (!EfiError(status)) {
    auto* resume = static_cast<EFI_PEI_S3_RESUME_PPI*>(ppi);
    return resume->S3RestoreConfig(const_cast<EFI_PEI_SERVICES**>(PeiServices));
  }
  (*PeiServices)->ReportStatusCode(PeiServices, EFI_ERROR_CODE | EFI_ERROR_MAJOR, SC_NO_S3_RESUME_PPI, 0, nullptr,
                                   nullptr);
  return status;
}
