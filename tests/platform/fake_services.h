// A small PEI Services table for platform tests: records installed PPIs, finds them again,
// and carves HOBs from a local buffer. Slots the platform modules do not use stay null.
#pragma once

#include <cstring>
#include <vector>

#include "pi/hob.h"
#include "pi/services.h"

namespace platform_test {

// Service calls get only the ps pointer, so the object is found again through it: ps() gives the
// address of the anchor's first member, and Of turns that back into the anchor and its owner. The
// pointer is good only while the object lives.
class FakeServices {
 public:
  FakeServices() {
    table_.Hdr.Signature = EFI_PEI_SERVICES_SIGNATURE;
    table_.InstallPpi = InstallPpi;
    table_.LocatePpi = LocatePpi;
    table_.CreateHob = CreateHob;
    anchor_.pointer = &table_;
    anchor_.owner = this;
  }
  // The anchor points into its own object, so a copy would still lead to the first one.
  FakeServices(const FakeServices&) = delete;
  FakeServices& operator=(const FakeServices&) = delete;

  const EFI_PEI_SERVICES** ps() { return &anchor_.pointer; }
  EFI_PEI_SERVICES& table() { return table_; }

  std::vector<const EFI_PEI_PPI_DESCRIPTOR*> installed;
  EFI_STATUS install_status = EFI_SUCCESS;  // what InstallPpi answers
  int locate_calls = 0;
  bool hob_fails = false;
  std::vector<EFI_HOB_GENERIC_HEADER*> hobs;

 private:
  // pointer must stay the first member, because Of casts its address to an Anchor.
  struct Anchor {
    const EFI_PEI_SERVICES* pointer;
    FakeServices* owner;
  };
  static FakeServices& Of(const EFI_PEI_SERVICES** ps) { return *reinterpret_cast<const Anchor*>(ps)->owner; }

  // An error in install_status returns before anything is recorded. Otherwise the list must end in
  // a descriptor with the terminate flag, as nothing else stops the walk.
  static EFI_STATUS EFIAPI InstallPpi(const EFI_PEI_SERVICES** ps, const EFI_PEI_PPI_DESCRIPTOR* list) {
    FakeServices& f = Of(ps);
    if (EfiError(f.install_status)) return f.install_status;
    for (;; ++list) {
      f.installed.push_back(list);
      if (list->Flags & EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST) break;
    }
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI LocatePpi(const EFI_PEI_SERVICES** ps, const EFI_GUID* guid, UINTN instance,
                                     EFI_PEI_PPI_DESCRIPTOR** descriptor, VOID** ppi) {
    FakeServices& f = Of(ps);
    ++f.locate_calls;
    for (const EFI_PEI_PPI_DESCRIPTOR* d : f.installed) {
      // instance counts down only on a GUID match, since the first test cuts the second short:
      // instance 1 passes over the first match and returns the second.
      if (std::memcmp(d->Guid, guid, sizeof(EFI_GUID)) != 0 || instance-- != 0) continue;
      if (descriptor) *descriptor = const_cast<EFI_PEI_PPI_DESCRIPTOR*>(d);
      *ppi = d->Ppi;
      return EFI_SUCCESS;
    }
    return EFI_NOT_FOUND;
  }

  static EFI_STATUS EFIAPI CreateHob(const EFI_PEI_SERVICES** ps, UINT16 type, UINT16 length, VOID** hob) {
    FakeServices& f = Of(ps);
    // The check comes before any write, so a refused HOB leaves the space and the list unchanged.
    if (f.hob_fails || f.used_ + length > sizeof(f.hob_space_)) return EFI_OUT_OF_RESOURCES;
    auto* h = reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(f.hob_space_ + f.used_);
    std::memset(h, 0xCC, length);  // stale bytes, as a real HOB area may hold
    h->HobType = type;
    h->HobLength = length;
    h->Reserved = 0;
    // Lengths are not rounded up, so the next HOB is 8-byte aligned only if this length is a
    // multiple of 8.
    f.used_ += length;
    f.hobs.push_back(h);
    *hob = h;
    return EFI_SUCCESS;
  }

  EFI_PEI_SERVICES table_{};
  Anchor anchor_{};
  alignas(8) UINT8 hob_space_[2048]{};
  size_t used_ = 0;
};

}  // namespace platform_test
