// EFI_PEI_PCI_CFG2_PPI.
#pragma once

#include "pi/services.h"

// Gives PEI code access to PCI configuration space in a chosen width, either as a plain read or
// write or as a combined bit change.
typedef UINT32 EFI_PEI_PCI_CFG_PPI_WIDTH;
#define EfiPeiPciCfgWidthUint8 0u
#define EfiPeiPciCfgWidthUint16 1u
#define EfiPeiPciCfgWidthUint32 2u
#define EfiPeiPciCfgWidthUint64 3u
#define EfiPeiPciCfgWidthMaximum 4u

struct EFI_PEI_PCI_CFG2_PPI;
typedef EFI_STATUS(EFIAPI* EFI_PEI_PCI_CFG2_PPI_IO)(const EFI_PEI_SERVICES** PeiServices,
                                                   const EFI_PEI_PCI_CFG2_PPI* This, EFI_PEI_PCI_CFG_PPI_WIDTH Width,
                                                   UINT64 Address, VOID* Buffer);
// The masks are passed by pointer because their size follows Width: at width 1 each one is a
// 16-bit value.
typedef EFI_STATUS(EFIAPI* EFI_PEI_PCI_CFG2_PPI_RW)(const EFI_PEI_SERVICES** PeiServices,
                                                   const EFI_PEI_PCI_CFG2_PPI* This, EFI_PEI_PCI_CFG_PPI_WIDTH Width,
                                                   UINT64 Address, VOID* SetBits, VOID* ClearBits);
struct EFI_PEI_PCI_CFG2_PPI {
  EFI_PEI_PCI_CFG2_PPI_IO Read;
  EFI_PEI_PCI_CFG2_PPI_IO Write;
  EFI_PEI_PCI_CFG2_PPI_RW Modify;
  // The PCI segment this instance serves; Address has no segment part.
  UINT16 Segment;
};
