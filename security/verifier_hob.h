// The verifier's HOB as its PEIM makes it: the state, then the signed-section PPI and the
// notifications, installed from there. A call through one of them finds the state from its
// own PPI or descriptor, without a walk of the HOB list: when memory comes the core moves the
// list, and the descriptors and PPIs that lie in it along with their entries, so the state
// stays next to them. The Security2 PPI is not among them: the core keeps its address from
// before memory, so it stays in flash and finds the state through the signed-section PPI.
#pragma once

#include "pi/ppi/guided_section_extraction.h"
#include "security/verify_state.h"

enum VerifierNotify : UINT32 { kNotifyMemory = 0, kNotifyEndOfPei = 1, kNotifyMeasurePpi = 2, kNotifyCount = 3 };

struct VerifierHob {
  VerifyState State;
  EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI SignedSectionPpi;
  EFI_PEI_PPI_DESCRIPTOR SignedSectionDescriptor;
  EFI_PEI_NOTIFY_DESCRIPTOR Notifies[kNotifyCount];  // memory and end of PEI form one list
};

// The HOB with its state zeroed, its PPI and descriptors copied from the flash ones (Lists:
// memory and end of PEI, one list; Measure: the measurement PPI's); null when no HOB can be
// made (the flash copies are installed then, and find no state).
VerifierHob* CreateVerifierHob(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_PPI_DESCRIPTOR& SignedSection,
                               const EFI_PEI_NOTIFY_DESCRIPTOR (&Lists)[2], const EFI_PEI_NOTIFY_DESCRIPTOR& Measure);

// The state next to Ppi, or found in the list when Ppi is not one a verifier HOB holds (the
// flash copy, or none).
VerifyState* StateOfPpi(const EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI* Ppi, const EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI* Flash,
                        const EFI_PEI_SERVICES** PeiServices);
// The state next to the installed signed-section PPI (the first instance of Flash's GUID):
// one PPI lookup instead of a walk of the HOB list past every HOB made before the state.
// Only a copy of Flash's PPI (the same routine) whose verifier HOB lies whole in the list,
// under the state's name, counts; otherwise the state is found by the walk.
VerifyState* StateOfInstalledPpi(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_PPI_DESCRIPTOR& Flash);
// The state next to the notification Descriptor (entry Which), or found in the list when
// Descriptor is the flash one.
VerifyState* StateOfNotify(const EFI_PEI_NOTIFY_DESCRIPTOR* Descriptor, VerifierNotify Which,
                           const EFI_PEI_NOTIFY_DESCRIPTOR* Flash, const EFI_PEI_SERVICES** PeiServices);
