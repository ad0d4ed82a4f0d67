// The older read-only variable PPI as a host stand-in: answers GetVariable from a small map
// of (name, vendor) to bytes, with the store's size rules (EFI_BUFFER_TOO_SMALL with the size
// needed, EFI_NOT_FOUND). One stub is live at a time.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "pi/ppi/read_only_variable.h"

namespace coretest {

class VariableStub {
 public:
  VariableStub();
  ~VariableStub();
  VariableStub(const VariableStub&) = delete;
  VariableStub& operator=(const VariableStub&) = delete;

  void Set(const std::u16string& name, const EFI_GUID& vendor, std::vector<uint8_t> data);
  // Installs the PPI into the services given.
  EFI_STATUS Install(const EFI_PEI_SERVICES** PeiServices);

  std::vector<std::u16string> reads;  // every name GetVariable was asked for

 private:
  struct Variable {
    std::u16string name;
    EFI_GUID vendor;
    std::vector<uint8_t> data;
  };
  static EFI_STATUS EFIAPI GetVariable(const EFI_PEI_SERVICES**, const CHAR16* Name, const EFI_GUID* Vendor,
                                       UINT32* Attributes, UINTN* DataSize, VOID* Data);
  static EFI_STATUS EFIAPI GetNextVariableName(const EFI_PEI_SERVICES**, UINTN*, CHAR16*, EFI_GUID*);
  std::vector<Variable> variables_;
  EFI_PEI_READ_ONLY_VARIABLE_PPI ppi_;
  EFI_PEI_PPI_DESCRIPTOR descriptor_;
};

}  // namespace coretest
