/*
 * Builds the verifier's HOB and finds the way back from a PPI or descriptor inside it to the state
 * at its front. The lookups subtract the member's offset from its address, and fall back to
 * FindVerifyState when they are given the flash copy. They depend on CreateVerifierHob having
 * placed the copies in the layout of VerifierHob.
 */
#include "security/verifier_hob.h"

#include <stddef.h>

#include "core/mem.h"
#include "pi/hob.h"

VerifierHob* CreateVerifierHob(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_PPI_DESCRIPTOR& SignedSection,
                               const EFI_PEI_NOTIFY_DESCRIPTOR (&Lists)[2], const EFI_PEI_NOTIFY_DESCRIPTOR& Measure) {
  VerifyState* state = CreateVerifyState(PeiServices, sizeof(VerifierHob));
  if (state == nullptr) return nullptr;
  // State is the first member, so the state's address is also the address of the whole HOB, which
  // was requested at the larger size.
  auto* hob = reinterpret_cast<VerifierHob*>(state);
  hob->SignedSectionPpi = *static_cast<const EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI*>(SignedSection.Ppi);
  // The descriptor must name the copy in this HOB; with the flash PPI's address, the offset
  // arithmetic below would have no HOB to arrive at.
  hob->SignedSectionDescriptor = {SignedSection.Flags, SignedSection.Guid, &hob->SignedSectionPpi};
  hob->Notifies[kNotifyMemory] = Lists[kNotifyMemory];
  hob->Notifies[kNotifyEndOfPei] = Lists[kNotifyEndOfPei];
  hob->Notifies[kNotifyMeasurePpi] = Measure;
  return hob;
}

VerifyState* StateOfPpi(const EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI* Ppi, const EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI* Flash,
                        const EFI_PEI_SERVICES** PeiServices) {
  // Any other pointer is taken to be the SignedSectionPpi of a VerifierHob without a check, so
  // callers may pass nothing else.
  if (Ppi == nullptr || Ppi == Flash) return FindVerifyState(PeiServices);
  const auto* at = reinterpret_cast<const UINT8*>(Ppi) - offsetof(VerifierHob, SignedSectionPpi);
  return &reinterpret_cast<VerifierHob*>(const_cast<UINT8*>(at))->State;
}

VerifyState* StateOfInstalledPpi(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_PPI_DESCRIPTOR& Flash) {
  const auto* flash = static_cast<const EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI*>(Flash.Ppi);
  VOID* ppi = nullptr;
  VOID* list = nullptr;
  // The lookup may return another module's instance of the same GUID; comparing the routine rules
  // that out before the address is treated as part of a HOB.
  if (EfiError((*PeiServices)->LocatePpi(PeiServices, Flash.Guid, 0, nullptr, &ppi)) || ppi == Flash.Ppi ||
      static_cast<const EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI*>(ppi)->ExtractSection != flash->ExtractSection ||
      EfiError((*PeiServices)->GetHobList(PeiServices, &list)))
    return FindVerifyState(PeiServices);
  // The whole HOB between the list's start and its end HOB, before any field of it is read.
  const UINTN at = reinterpret_cast<UINTN>(ppi) - offsetof(VerifierHob, SignedSectionPpi);
  const auto* handoff = static_cast<const EFI_HOB_HANDOFF_INFO_TABLE*>(list);
  // The sum is made in 64 bits because in 32-bit PEI an address near 4 GiB would wrap to a small
  // number and pass the test.
  if (at < reinterpret_cast<UINTN>(list) || (UINT64)at + sizeof(VerifierHob) > handoff->EfiEndOfHobList)
    return FindVerifyState(PeiServices);
  auto* hob = reinterpret_cast<VerifierHob*>(at);
  const EFI_HOB_GUID_TYPE& header = hob->State.Header;
  // Lying inside the list does not make it a verifier HOB; type, length and name must agree too.
  if (header.Header.HobType != EFI_HOB_TYPE_GUID_EXTENSION || header.Header.HobLength < sizeof(VerifierHob) ||
      !GuidEquals(&header.Name, &gVerifyStateHobGuid))
    return FindVerifyState(PeiServices);
  return &hob->State;
}

VerifyState* StateOfNotify(const EFI_PEI_NOTIFY_DESCRIPTOR* Descriptor, VerifierNotify Which,
                           const EFI_PEI_NOTIFY_DESCRIPTOR* Flash, const EFI_PEI_SERVICES** PeiServices) {
  if (Descriptor == nullptr || Descriptor == Flash) return FindVerifyState(PeiServices);
  // Stepping back Which entries gives Notifies[0]: the measurement notification, entry 2, goes
  // back two descriptors. A Which that does not match the descriptor would yield a wrong state
  // address.
  const auto* at = reinterpret_cast<const UINT8*>(Descriptor - Which) - offsetof(VerifierHob, Notifies);
  return &reinterpret_cast<VerifierHob*>(const_cast<UINT8*>(at))->State;
}
