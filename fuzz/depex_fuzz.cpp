// libFuzzer harness: arbitrary bytes as a dependency expression, evaluated alone against a
// live core record in which some PPIs are installed.
//
// Input: byte 0 chooses which of the four harness GUIDs have a PPI installed (bit i for
// GUID i); the rest is the expression, copied into a heap block of exactly its length so
// that a read past it trips the address checker. The result must not depend on anything but
// the expression and the installed PPIs: a second evaluation agrees with the first, and an
// expression that is one PUSH of an installed GUID and END is TRUE.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/depex.h"
#include "fuzz/fuzz_core.h"
#include "fuzz/fuzz_guids.h"
#include "pi/ppi.h"

namespace {

constexpr size_t kMaxExpression = 4096;
const EFI_GUID* const kGuids[] = {&fuzzguid::kPresent, &fuzzguid::kSubRange, &fuzzguid::kRefused,
                                  &fuzzguid::kAbsent};
constexpr UINT8 kPush = 0x02, kEnd = 0x08;

EFI_PEI_PPI_DESCRIPTOR* Descriptors() {
  static UINT32 interface = 0;
  static EFI_PEI_PPI_DESCRIPTOR d[4];
  for (UINT32 i = 0; i < 4; i++) {
    d[i] = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, const_cast<EFI_GUID*>(kGuids[i]),
            &interface};
  }
  return d;
}

// PUSH of guid, END: TRUE exactly when its PPI is installed.
void CheckSinglePush(const EFI_PEI_SERVICES** ps, UINT32 i, bool installed) {
  UINT8 program[1 + sizeof(EFI_GUID) + 1];
  program[0] = kPush;
  memcpy(program + 1, kGuids[i], sizeof(EFI_GUID));
  program[sizeof program - 1] = kEnd;
  if ((EvaluateDepex(ps, program, sizeof program) != FALSE) != installed) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzcore::Core* core = new fuzzcore::Core();
  if (size < 1 || size > kMaxExpression + 1) return 0;
  const EFI_PEI_SERVICES** ps = core->Start();
  EFI_PEI_PPI_DESCRIPTOR* d = Descriptors();
  for (UINT32 i = 0; i < 4; i++) {
    if ((data[0] >> i) & 1) {
      if ((*ps)->InstallPpi(ps, &d[i]) != EFI_SUCCESS) abort();
    }
  }
  const size_t length = size - 1;
  auto* expression = static_cast<UINT8*>(malloc(length ? length : 1));
  if (length) memcpy(expression, data + 1, length);
  const BOOLEAN first = EvaluateDepex(ps, expression, (UINT32)length);
  if (EvaluateDepex(ps, expression, (UINT32)length) != first) abort();
  if (memcmp(expression, data + 1, length) != 0) abort();  // the expression is only read
  for (UINT32 i = 0; i < 4; i++) CheckSinglePush(ps, i, (data[0] >> i) & 1);
  free(expression);
  return 0;
}
