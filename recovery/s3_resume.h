// Handing an S3 resume to the platform's resume code.
#pragma once

#include "pi/services.h"

// Calls the S3 resume PPI: the S3 Resume2 PPI when there is one, else the older S3 resume
// PPI. Comes back only when the resume did not happen: with the PPI's status, or with
// LocatePpi's failure after reporting SC_NO_S3_RESUME_PPI when neither PPI is installed.
EFI_STATUS ResumeFromS3(const EFI_PEI_SERVICES** PeiServices);
