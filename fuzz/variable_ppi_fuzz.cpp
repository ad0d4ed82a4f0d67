// libFuzzer harness: the two read-only variable PPIs as the core installs them, reading the
// store at its fixed flash address.
//
// The store's 0x60000 bytes are mapped at NVRAM_STORE_BASE with a no-access page after
// them. Input: byte 0 picks whether the block map's signature is kept (bit 0); then come the
// bytes of the block map (its signature and entries, at the store's end) and the record area
// from its start; the rest stays erased. The PPIs come from their init-list entry on a live
// core; the enumeration alternates between the PI PPI and the older one (which shares its
// cursor), and every name it gives is looked up through both GetVariables, which must agree,
// with the size protocols holding.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_core.h"
#include "nvram/store_format.h"
#include "nvram/variable_ppi.h"
#include "pi/guid.h"

namespace {

constexpr size_t kStore = (size_t)NVRAM_BLOCK_COUNT * NVRAM_BLOCK_SIZE;
constexpr size_t kMapBytes = 8 * NVRAM_BLOCK_COUNT + 2;

uint8_t* Store() {
  static uint8_t* store = [] {
    const size_t page = 4096;
    void* p = mmap(reinterpret_cast<void*>((uintptr_t)NVRAM_STORE_BASE), kStore + page, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (p != reinterpret_cast<void*>((uintptr_t)NVRAM_STORE_BASE)) abort();
    if (mprotect(static_cast<uint8_t*>(p) + kStore, page, PROT_NONE) != 0) abort();
    return static_cast<uint8_t*>(p);
  }();
  return store;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

template <typename Ppi>
const Ppi* Locate(const EFI_PEI_SERVICES** ps, const EFI_GUID& guid) {
  VOID* ppi = nullptr;
  Check((*ps)->LocatePpi(ps, &guid, 0, nullptr, &ppi) == EFI_SUCCESS);
  return static_cast<const Ppi*>(ppi);
}

// Size 0 first, then the size reported, through both PPIs.
void LookUp(const EFI_PEI_SERVICES** ps, const EFI_PEI_READ_ONLY_VARIABLE2_PPI* v2,
            const EFI_PEI_READ_ONLY_VARIABLE_PPI* v1, const CHAR16* name, const EFI_GUID* guid) {
  UINTN size = 0, size1 = 0;
  UINT32 attributes = 0, attributes1 = 0;
  EFI_STATUS s = v2->GetVariable(v2, name, guid, &attributes, &size, nullptr);
  Check(v1->GetVariable(ps, name, guid, &attributes1, &size1, nullptr) == s && size1 == size);
  if (s != EFI_BUFFER_TOO_SMALL) return;
  std::vector<UINT8> a(size), b(size);
  Check(v2->GetVariable(v2, name, guid, nullptr, &size, a.data()) == EFI_SUCCESS);
  Check(v1->GetVariable(ps, name, guid, nullptr, &size1, b.data()) == EFI_SUCCESS);
  Check(size == size1 && a == b && attributes == attributes1);
}

void Enumerate(const EFI_PEI_SERVICES** ps, const EFI_PEI_READ_ONLY_VARIABLE2_PPI* v2,
               const EFI_PEI_READ_ONLY_VARIABLE_PPI* v1) {
  std::vector<CHAR16> name(1, 0);
  for (int n = 0; n < 20000; n++) {
    UINTN size = name.size() * 2;
    EFI_GUID guid;
    EFI_STATUS s = n % 2 ? v1->GetNextVariableName(ps, &size, name.data(), &guid)
                         : v2->NextVariableName(v2, &size, name.data(), &guid);
    if (s == EFI_BUFFER_TOO_SMALL) {
      Check(size > name.size() * 2 && size % 2 == 0);
      std::vector<CHAR16> longer(size / 2, 0xAAAA);
      longer[0] = name[0] == 0 ? u'x' : name[0];  // not empty: the shared cursor stays
      s = v2->NextVariableName(v2, &size, longer.data(), &guid);
      Check(s == EFI_SUCCESS && longer.back() == 0);
      name = longer;
    }
    if (s != EFI_SUCCESS) return;
    if (name[0] == 0) return;
    LookUp(ps, v2, v1, name.data(), &guid);
  }
  Check(false);  // the cursor moves on with every success
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzcore::Core* core = new fuzzcore::Core();
  if (size < 1) return 0;
  uint8_t* store = Store();
  memset(store, 0xFF, kStore);
  size_t left = size - 1;
  const uint8_t* in = data + 1;
  const size_t take = left < kMapBytes ? left : kMapBytes;
  memcpy(store + kStore - kMapBytes, in, take);
  in += take, left -= take;
  memcpy(store, in, left < kStore - kMapBytes ? left : kStore - kMapBytes);
  if (!(data[0] & 1)) store[kStore - kMapBytes] = 0xFF;
  const EFI_PEI_SERVICES** ps = core->Start();
  Check(InstallVariablePpis(nullptr, ps) == EFI_SUCCESS);
  const auto* v2 = Locate<EFI_PEI_READ_ONLY_VARIABLE2_PPI>(ps, gEfiPeiReadOnlyVariable2PpiGuid);
  const auto* v1 = Locate<EFI_PEI_READ_ONLY_VARIABLE_PPI>(ps, gEfiPeiReadOnlyVariablePpiGuid);
  Enumerate(ps, v2, v1);
  static const EFI_GUID kSetup = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
  static const CHAR16* const kNames[] = {u"Setup", u"MemoryTypeInformation", u"MonotonicCounter"};
  for (const CHAR16* name : kNames) {
    LookUp(ps, v2, v1, name, &kSetup);
    LookUp(ps, v2, v1, name, &gEfiGlobalVariableGuid);
  }
  return 0;
}
