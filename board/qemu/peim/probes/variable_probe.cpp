// Variable probe: reads the NVRAM store through both read-only variable PPIs, in place
// before memory or loaded after it, and prints what it finds: the memory-type table
// through the PI PPI, every variable the older PPI enumerates, and a fixed set of lookups
// (which also work on a store with a gap, where the enumeration is refused).
#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"
#include "pi/ppi/read_only_variable.h"

using namespace board;

namespace {

PI_GUID(kMemoryTypeInformationGuid, 0x4C19049F, 0x4137, 0x4DD3, 0x9C, 0x10, 0x8B, 0x97, 0xA8, 0x3F, 0xFD, 0xFA);
PI_GUID(kGlobalVariableGuid, 0x8BE4DF61, 0x93CA, 0x11D2, 0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C);
PI_GUID(kBoardVariableGuid, 0x5D2C6A0E, 0x7B41, 0x4C8E, 0x9F, 0x36, 0x2A, 0x1B, 0x8C, 0x4D, 0x7E, 0x90);

// A variable is identified by its name and GUID together, so each lookup carries both; two of the
// entries below share one GUID and differ by name alone.
struct Lookup {
  const CHAR16* Name;
  const EFI_GUID* Guid;
};
constexpr Lookup kLookups[] = {
    {u"MemoryTypeInformation", &kMemoryTypeInformationGuid},
    {u"PlatformLang", &kGlobalVariableGuid},
    {u"Timeout", &kGlobalVariableGuid},
    {u"BoardRevision", &kBoardVariableGuid},
};

void PrintName(const CHAR16* Name) {
  DebugChar('"');
  // The console takes single characters, so a UTF-16 unit of 0x80 or above is shown as a question
  // mark. The name must end in a zero unit, as no length is passed.
  for (; *Name; ++Name) DebugChar(*Name < 0x80 ? (char)*Name : '?');
  DebugChar('"');
}

void PrintBytes(const UINT8* Data, UINTN Size) {
  // At most 16 bytes are shown, and the dots after them tell that Size was larger; the caller
  // prints the full size itself.
  for (UINTN i = 0; i < Size && i < 16; ++i) {
    DebugChar(' ');
    DebugHex(Data[i], 2);
  }
  if (Size > 16) DebugText(" ...");
}

void PrintMemoryTypes(const EFI_PEI_READ_ONLY_VARIABLE2_PPI* Variable2) {
  UINT32 table[30];
  // Goes in as the table's capacity, 120 bytes, and comes back as the variable's size, which
  // bounds the printing loop.
  UINTN size = sizeof(table);
  UINT32 attributes = 0;
  EFI_STATUS status = Variable2->GetVariable(Variable2, u"MemoryTypeInformation", &kMemoryTypeInformationGuid,
                                             &attributes, &size, table);
  DebugText("VariableProbe: MemoryTypeInformation through the PI PPI: status 0x");
  DebugHex32(status);
  if (EfiError(status)) return DebugText("\n");
  DebugText(", ");
  DebugDecimal(size);
  DebugText(" bytes, attributes 0x");
  DebugHex(attributes, 2);
  DebugText("\nVariableProbe: memory types:");
  // The table is read as pairs of a type and its number. Testing i + 1 drops a last word without a
  // partner: 20 bytes are five words, which print as two pairs. It also copes with size 0, where
  // size / 4 - 1 would wrap around.
  for (UINTN i = 0; i + 1 < size / 4; i += 2) {
    DebugChar(' ');
    DebugDecimal(table[i]);
    DebugChar('=');
    DebugDecimal(table[i + 1]);
  }
  DebugText("\n");
}

void Enumerate(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_READ_ONLY_VARIABLE_PPI* Variable) {
  CHAR16 name[64] = {0};
  for (;;) {
    // The call may overwrite size with the length of the name it found, so the full capacity, in
    // bytes and not characters, is set again for every round.
    UINTN size = sizeof(name);
    EFI_GUID guid{};
    EFI_STATUS status = Variable->GetNextVariableName(PeiServices, &size, name, &guid);
    // This is the loop's only way out: the normal end of the store and a refused enumeration both
    // arrive as an error, and the printed status tells them apart.
    if (EfiError(status)) {
      DebugText("VariableProbe: enumeration ends: status 0x");
      DebugHex32(status);
      return DebugText("\n");
    }
    UINT8 data[64];
    UINTN dataSize = sizeof(data);
    status = Variable->GetVariable(PeiServices, name, &guid, nullptr, &dataSize, data);
    DebugText("VariableProbe: variable ");
    DebugGuid(guid);
    DebugChar(' ');
    PrintName(name);
    DebugText(" lookup 0x");
    DebugHex32(status);
    DebugChar(' ');
    DebugDecimal(dataSize);
    DebugText(" bytes:");
    // A variable larger than the 64-byte buffer fails the lookup, so data is printed only on
    // success; the status and size are printed in both cases.
    if (!EfiError(status)) PrintBytes(data, dataSize);
    DebugText("\n");
  }
}

void LookUp(const EFI_PEI_READ_ONLY_VARIABLE_PPI* Variable, const Lookup& l) {
  UINT8 data[128];
  UINTN size = sizeof(data);
  EFI_STATUS status = Variable->GetVariable(nullptr, l.Name, l.Guid, nullptr, &size, data);
  DebugText("VariableProbe: lookup ");
  PrintName(l.Name);
  DebugText(": status 0x");
  DebugHex32(status);
  if (!EfiError(status)) {
    DebugChar(' ');
    DebugDecimal(size);
    DebugText(" bytes:");
    PrintBytes(data, size);
  }
  DebugText("\n");
}

}  // namespace

extern "C" EFI_STATUS EFIAPI VariableProbeEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  AnnounceRunning("VariableProbe", (const void*)&VariableProbeEntry);
  auto* variable2 = static_cast<const EFI_PEI_READ_ONLY_VARIABLE2_PPI*>(
      FindPpiOrNull(PeiServices, &gEfiPeiReadOnlyVariable2PpiGuid));
  auto* variable = static_cast<const EFI_PEI_READ_ONLY_VARIABLE_PPI*>(
      FindPpiOrNull(PeiServices, &gEfiPeiReadOnlyVariablePpiGuid));
  // Both PPIs are required up front, so with one missing the probe gives EFI_NOT_FOUND before it
  // reads anything from the store.
  if (!variable2 || !variable) {
    DebugText("VariableProbe: a variable PPI is missing\n");
    return EFI_NOT_FOUND;
  }
  PrintMemoryTypes(variable2);
  Enumerate(PeiServices, variable);
  // Enumerate returns nothing, so these lookups run however the enumeration ended.
  for (const Lookup& l : kLookups) LookUp(variable, l);
  return EFI_SUCCESS;
}
