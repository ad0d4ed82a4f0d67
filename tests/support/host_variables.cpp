/*
 * Answers the older read-only variable PPI from a list held in the test. Its callbacks get no
 * pointer to the stub, so they go through g_stub, which the constructor sets and the destructor
 * clears only if it still points at that stub. Install hands the core a descriptor inside the
 * stub, so the stub must outlive the core's use of it.
 */
#include "tests/support/host_variables.h"

#include <cstring>

#include "pi/services.h"

namespace coretest {
namespace {

VariableStub* g_stub = nullptr;

}  // namespace

VariableStub::VariableStub() {
  ppi_.GetVariable = GetVariable;
  ppi_.GetNextVariableName = GetNextVariableName;
  descriptor_ = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiReadOnlyVariablePpiGuid,
                 &ppi_};
  g_stub = this;
}

VariableStub::~VariableStub() {
  if (g_stub == this) g_stub = nullptr;
}

void VariableStub::Set(const std::u16string& name, const EFI_GUID& vendor, std::vector<uint8_t> data) {
  variables_.push_back({name, vendor, std::move(data)});
}

EFI_STATUS VariableStub::Install(const EFI_PEI_SERVICES** PeiServices) {
  return (*PeiServices)->InstallPpi(PeiServices, &descriptor_);
}

EFI_STATUS EFIAPI VariableStub::GetVariable(const EFI_PEI_SERVICES**, const CHAR16* Name, const EFI_GUID* Vendor,
                                            UINT32* Attributes, UINTN* DataSize, VOID* Data) {
  if (!g_stub || !Name || !Vendor || !DataSize) return EFI_INVALID_PARAMETER;
  std::u16string name(Name);
  // Logged after the argument checks but before the search, so names not found appear and
  // malformed calls do not.
  g_stub->reads.push_back(name);
  // The first match wins, so a later Set of the same name and vendor does not replace it.
  for (const Variable& v : g_stub->variables_) {
    if (v.name != name || std::memcmp(&v.vendor, Vendor, sizeof(EFI_GUID)) != 0) continue;
    if (*DataSize < v.data.size()) {
      *DataSize = v.data.size();
      return EFI_BUFFER_TOO_SMALL;
    }
    *DataSize = v.data.size();
    if (!v.data.empty()) std::memcpy(Data, v.data.data(), v.data.size());
    if (Attributes) *Attributes = 7;
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI VariableStub::GetNextVariableName(const EFI_PEI_SERVICES**, UINTN*, CHAR16*, EFI_GUID*) {
  return EFI_NOT_FOUND;
}

}  // namespace coretest
