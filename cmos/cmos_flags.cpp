#include "cmos/cmos_flags.h"

#include "cmos/cmos_access.h"
#include "cmos/cmos_ports.h"
#include "cmos/cmos_tables.h"

namespace cmos {

namespace {

// Packed: the tables are constant data of the core, and a row needs no alignment.
#pragma pack(push, 1)
struct FlagBit {
  UINT32 Flag;
  UINT16 Target;  // the sticky bit's token, or the bit of register 0x0E
};
#pragma pack(pop)

constexpr FlagBit kSticky[] = {
    {CMOS_RTC_POWER_LOST, CMOS_TOKEN_STICKY_RTC_POWER_LOST},
    {CMOS_CHECKSUM_BAD, CMOS_TOKEN_STICKY_CHECKSUM_BAD},
    {CMOS_DEFAULTS_LOADED, CMOS_TOKEN_STICKY_DEFAULTS_LOADED},
    {CMOS_FIRST_BOOT, CMOS_TOKEN_STICKY_FIRST_BOOT},
};

constexpr FlagBit kDiagnostic[] = {
    {CMOS_CHECKSUM_BAD, CMOS_DIAGNOSTIC_CHECKSUM_BAD},
    {CMOS_RTC_POWER_LOST, CMOS_DIAGNOSTIC_RTC_POWER_LOST},
};

constexpr UINT32 kStickyFlags = CMOS_RTC_POWER_LOST | CMOS_CHECKSUM_BAD | CMOS_DEFAULTS_LOADED | CMOS_FIRST_BOOT;
constexpr UINT32 kDiagnosticFlags = CMOS_CHECKSUM_BAD | CMOS_RTC_POWER_LOST;

void CopyToHob(CmosServices* This) {
  if (This->Hob) This->Hob->Flags = This->Flags;
}

// The bits of register 0x0E that mirror the flags of Mask.
UINT8 DiagnosticBits(UINT32 Mask) {
  UINT8 bits = 0;
  for (const FlagBit& d : kDiagnostic) {
    if (Mask & d.Flag) bits = (UINT8)(bits | d.Target);
  }
  return bits;
}

// Read-modify-write of register 0x0E on the hardware, in any storage mode: one for all the
// bits a change sets or clears.
void RewriteDiagnostic(CmosServices* This, UINT8 SetBits, UINT8 ClearBits) {
  UINT8 value = 0;
  AccessRegister(This, CMOS_READ, CMOS_REG_DIAGNOSTIC, &value);
  // Clearing wins for a bit in both masks; with both masks 0 the byte is written back unchanged.
  value = (UINT8)((value | SetBits) & ~ClearBits);
  AccessRegister(This, CMOS_WRITE, CMOS_REG_DIAGNOSTIC, &value);
}

}  // namespace

// Most changes name no flag with a sticky or a diagnostic bit: one test each passes them by.
VOID EFIAPI SetFlags(CmosServices* This, UINT32 Mask) {
  This->Flags |= Mask;
  if ((This->Flags & CMOS_BATTERY_GOOD) && (Mask & kStickyFlags)) {
    for (const FlagBit& s : kSticky) {
      if (Mask & s.Flag) WriteCmos(This, s.Target, 1);
    }
  }
  CopyToHob(This);
  if (Mask & kDiagnosticFlags) RewriteDiagnostic(This, DiagnosticBits(Mask), 0);
}

// The mirror's bits stay (see the header): reading register 0x0E and writing the same byte
// back would change nothing, so the register is left alone.
VOID EFIAPI ClearFlags(CmosServices* This, UINT32 Mask) {
  This->Flags &= ~Mask;
  CopyToHob(This);
}

void ClearDiagnosticBit(CmosServices* This, UINT32 Flag) {
  if (Flag & kDiagnosticFlags) RewriteDiagnostic(This, 0, DiagnosticBits(Flag));
}

// A Mask of 0 gives TRUE here but FALSE in TestAnyFlag.
BOOLEAN EFIAPI TestAllFlags(CmosServices* This, UINT32 Mask) { return (This->Flags & Mask) == Mask; }

BOOLEAN EFIAPI TestAnyFlag(CmosServices* This, UINT32 Mask) { return (This->Flags & Mask) != 0; }

CmosServices* EFIAPI Validate(CmosServices* This) {
  if (!This || !(This->Flags & CMOS_INITIALIZED)) return nullptr;
  return This;
}

}  // namespace cmos
