#include "image/vector_use.h"

#include "core/processor.h"

namespace {

constexpr UINT32 CPUID_EDX_FXSR_SSE_SSE2 = 7u << 24;
constexpr UINT32 CR0_EM = 1u << 2;
constexpr UINT32 CR0_TS = 1u << 3;
constexpr UINT32 CR4_OSFXSR = 1u << 9;

}  // namespace

// Every processor with CPUID has its leaf 1.
BOOLEAN BeginVectorUse(UINT32* SavedCr4) {
  UINT32 edx = 0, ecx = 0;
  ReadCpuid(1, nullptr, nullptr, &ecx, &edx);
  if ((edx & CPUID_EDX_FXSR_SSE_SSE2) != CPUID_EDX_FXSR_SSE_SSE2 || (ReadCr0() & (CR0_EM | CR0_TS)) != 0) return FALSE;
  *SavedCr4 = ReadCr4();
  WriteCr4(*SavedCr4 | CR4_OSFXSR);
  return TRUE;
}

void EndVectorUse(UINT32 SavedCr4) { WriteCr4(SavedCr4); }
