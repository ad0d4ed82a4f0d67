// libFuzzer harness: arbitrary bytes as a variable store, through the lookup and the
// enumeration, with and without a block map in force.
//
// Input: byte 0 picks the block count (2 to 8), byte 1 the block size (128 to 2048), then
// come the bytes of the block map (its signature and entries, at the store's end) and then
// the record area from its start; what the input leaves out stays erased. The store is a
// heap block of exactly its size, so a read past it trips the address checker.
//
// The requests are the names the store holds: the enumeration runs over a copy with the
// map's signature cleared, and every name and GUID it gives is looked up in the store as
// it came. The size protocols must hold: a size reported with EFI_BUFFER_TOO_SMALL is
// enough on the next call, and that call returns the same size and name. fwimage inspect's
// decoder walks the same store too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "nvram/store_enum.h"
#include "nvram/store_lookup.h"
#include "pi/variable.h"
#include "tools/fwimage/lib/inspect_nvram.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Size 0 first, then exactly the size reported.
void LookUp(const nvram::StoreView& s, const CHAR16* name, const EFI_GUID* guid) {
  UINT32 size = 0, attributes = 0;
  EFI_STATUS status = nvram::LookupVariable(s, name, guid, &attributes, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL) return;
  Check(size != 0);
  std::vector<UINT8> data(size);
  UINT32 again = size, attributes2 = 0;
  Check(nvram::LookupVariable(s, name, guid, &attributes2, &again, data.data()) == EFI_SUCCESS);
  Check(again == size && attributes2 == attributes && (attributes & EFI_VARIABLE_NON_VOLATILE));
}

// Every variable of the store without its map, each looked up in the store with its map.
void Enumerate(const nvram::StoreView& plain, const nvram::StoreView& mapped) {
  std::vector<CHAR16> name(1, 0);
  UINT32 cursor = 0;
  for (int guard = 0; guard < 100000; guard++) {
    UINT32 size = 2;
    EFI_GUID guid;
    EFI_STATUS status = nvram::NextVariable(plain, &size, name.data(), &guid, &cursor);
    if (status == EFI_BUFFER_TOO_SMALL) {
      Check(size > 2 && size % 2 == 0);
      std::vector<CHAR16> longer(size / 2 + 1, 0xAAAA);
      longer[0] = name[0] == 0 ? u'x' : name[0];  // not empty: the cursor must not restart
      UINT32 need = size;
      status = nvram::NextVariable(plain, &need, longer.data(), &guid, &cursor);
      Check(status == EFI_SUCCESS && need == size && longer[size / 2 - 1] == 0);
      name.assign(longer.begin(), longer.begin() + size / 2);
    }
    if (status != EFI_SUCCESS) return;
    // An empty name cannot be passed back without starting over; no lookup takes it.
    if (name[0] == 0) return;
    LookUp(mapped, name.data(), &guid);
    LookUp(plain, name.data(), &guid);
  }
  Check(false);  // the cursor moves forward on every success
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const UINT32 n = 2 + data[0] % 7, b = 128 + 32 * (data[1] % 61);
  const size_t total = (size_t)n * b, mapBytes = 8 * n + 2, mapStart = total - mapBytes;
  UINT8* store = static_cast<UINT8*>(malloc(total));
  UINT8* plain = static_cast<UINT8*>(malloc(total));
  memset(store, 0xFF, total);
  size_t left = size - 2;
  const uint8_t* in = data + 2;
  size_t take = left < mapBytes ? left : mapBytes;
  memcpy(store + mapStart, in, take);
  in += take, left -= take;
  memcpy(store, in, left < mapStart ? left : mapStart);
  memcpy(plain, store, total);
  plain[mapStart] = 0xFF;  // no signature: no map in force
  const nvram::StoreView mapped = {store, n, b}, flat = {plain, n, b};
  Enumerate(flat, mapped);
  static const CHAR16* const kNames[] = {u"Setup", u"MemoryTypeInformation", u"A"};
  static const EFI_GUID kGuid = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
  for (const CHAR16* name : kNames) LookUp(mapped, name, &kGuid);
  std::vector<fwimage::Problem> problems;
  const fwimage::Bytes bytes(store, store + total);
  fwimage::FormatNvramStore(fwimage::ParseNvramStore(bytes, 0, {n, b}, &problems));
  free(plain);
  free(store);
  return 0;
}
