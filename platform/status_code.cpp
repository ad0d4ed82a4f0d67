// The status-code PPI and its installer.
#include "platform/status_code.h"

#include "pi/ppi/progress_code.h"

namespace status_code {
namespace {

constexpr EFI_PEI_PROGRESS_CODE_PPI kStatusCodePpi = {ReportStatusCode};

}  // namespace

// The terminate flag ends the descriptor list after this one entry. The PPI is const, and the cast
// only fits it to the descriptor's non-const pointer field.
constexpr EFI_PEI_PPI_DESCRIPTOR StatusCodePpiDescriptor = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiStatusCodePpiGuid,
    const_cast<EFI_PEI_PROGRESS_CODE_PPI*>(&kStatusCodePpi)};

EFI_STATUS EFIAPI ReportStatusCode(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_TYPE CodeType,
                                   EFI_STATUS_CODE_VALUE Value, UINT32 Instance, const EFI_GUID* CallerId,
                                   const EFI_STATUS_CODE_DATA* Data) {
  // The null entry is the only end mark, so each list must keep one. With the default lists, the
  // checkpoint listener has returned before the error-beep listener starts.
  for (const BasicStatusCodeListener* l = BasicStatusCodeListeners; *l; ++l) (*l)(PeiServices, CodeType, Value);
  for (const FullStatusCodeListener* l = FullStatusCodeListeners; *l; ++l) {
    (*l)(PeiServices, CodeType, Value, Instance, CallerId, Data);
  }
  return EFI_SUCCESS;
}

}  // namespace status_code

EFI_STATUS EFIAPI InstallStatusCodePpi(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  // The core keeps a pointer to the descriptor, which therefore has static storage.
  return (*PeiServices)->InstallPpi(PeiServices, &status_code::StatusCodePpiDescriptor);
}
