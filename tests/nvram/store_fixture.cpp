/*
 * Wraps the reader's lookup and enumeration for the tests: Get copies the data out only on
 * success, and Names walks the store with one cursor until a status other than success ends the
 * walk.
 */
#include "tests/nvram/store_fixture.h"

#include "nvram/store_enum.h"
#include "nvram/store_lookup.h"

namespace nvram_test {

EFI_STATUS Get(const nvram::StoreView& store, const char16_t* name, const EFI_GUID& guid, Bytes* out,
               UINT32* attributes) {
  Bytes buffer(64, 0xEE);
  UINT32 size = (UINT32)buffer.size();
  EFI_STATUS s = nvram::LookupVariable(store, name, &guid, attributes, &size, buffer.data());
  if (out && s == EFI_SUCCESS) out->assign(buffer.begin(), buffer.begin() + size);
  return s;
}

std::vector<std::u16string> Names(const nvram::StoreView& store, EFI_STATUS* last, std::vector<EFI_GUID>* guids) {
  std::vector<std::u16string> names;
  CHAR16 name[64] = {0};
  UINT32 cursor = 0;
  // The bound stops an enumeration that never ends; after 1000 names *last is left unwritten.
  for (int guard = 0; guard < 1000; guard++) {
    UINT32 size = sizeof(name);
    EFI_GUID g{};
    EFI_STATUS s = nvram::NextVariable(store, &size, name, &g, &cursor);
    if (s != EFI_SUCCESS) {
      if (last) *last = s;
      break;
    }
    names.emplace_back(name);
    if (guids) guids->push_back(g);
  }
  return names;
}

}  // namespace nvram_test
