// The Super I/O tables. The chip's register meanings belong to the board; these are the values
// this firmware writes.
#include "platform/sio_tables.h"

#include "core/processor.h"
#include "platform/lpc_decode.h"

#define SIO_REG(r, v) {r, v}

constexpr SioDecodeEntry SioDecodeTable[SIO_DECODE_COUNT] = {
    {0x002E, 2, SIO_TYPE_OTHER},     // configuration ports 0x2E/0x2F
    {0x03F8, 0, SIO_TYPE_SERIAL},    // serial port A
    {0x0060, 0, SIO_TYPE_KEYBOARD_FIRST}, // keyboard controller 0x60/0x64
    {0x02F8, 1, SIO_TYPE_SERIAL},    // serial port B
    {0x03F0, 0, SIO_TYPE_FLOPPY},    // floppy controller
    {0x0378, 0, SIO_TYPE_PARALLEL},  // parallel port
    {0x0A00, 0x100, SIO_TYPE_OTHER}, // generic range 0xA00-0xAFF (runtime block)
    {0x0800, 0x100, SIO_TYPE_OTHER}, // generic range 0x800-0x8FF
};

constexpr SioRegisterWrite SioRegisterTable[SIO_REGISTER_WRITES] = {
    // Global registers.
    SIO_REG(0x14, 0x9C), SIO_REG(0x1C, 0xA8), SIO_REG(0x1D, 0x08), SIO_REG(0x22, 0x0D), SIO_REG(0x1A, 0xE0),
    SIO_REG(0x23, 0xDE),
    // Device 1 at 0x0378, interrupt 7.
    SIO_REG(0x07, 0x01), SIO_REG(0x61, 0x78), SIO_REG(0x60, 0x03), SIO_REG(0x70, 0x07), SIO_REG(0x30, 0x01),
    // Device 4 at 0x0A00 and 0x0A10, interrupt 0.
    SIO_REG(0x07, 0x04), SIO_REG(0x60, 0x0A), SIO_REG(0x61, 0x00), SIO_REG(0x62, 0x0A), SIO_REG(0x63, 0x10),
    SIO_REG(0x70, 0x00), SIO_REG(0x30, 0x01),
    // Device 8 at 0x0800.
    SIO_REG(0x07, 0x08), SIO_REG(0x60, 0x08), SIO_REG(0x61, 0x00), SIO_REG(0x30, 0x01),
    // Device 6 at 0x0060 and 0x0064, interrupt 1.
    SIO_REG(0x07, 0x06), SIO_REG(0x60, 0x00), SIO_REG(0x61, 0x60), SIO_REG(0x62, 0x00), SIO_REG(0x63, 0x64),
    SIO_REG(0x70, 0x01), SIO_REG(0xF0, 0x40), SIO_REG(0x30, 0x01),
    // Device 7 at 0x0A20.
    SIO_REG(0x07, 0x07), SIO_REG(0x60, 0x0A), SIO_REG(0x61, 0x20), SIO_REG(0xF0, 0x56), SIO_REG(0xF1, 0x00),
    SIO_REG(0x30, 0x01),
    // Device 0x15 at 0x0A80 and 0x0A90.
    SIO_REG(0x07, 0x15), SIO_REG(0x61, 0x80), SIO_REG(0x60, 0x0A), SIO_REG(0x62, 0x0A), SIO_REG(0x63, 0x90),
    SIO_REG(0x30, 0x01),
    // Device 0x1C at 0x0A40.
    SIO_REG(0x07, 0x1C), SIO_REG(0x60, 0x0A), SIO_REG(0x61, 0x40), SIO_REG(0x30, 0x01),
    // Device 0x1E at 0x0A60.
    SIO_REG(0x07, 0x1E), SIO_REG(0x60, 0x0A), SIO_REG(0x61, 0x60), SIO_REG(0x30, 0x01),
};

constexpr SioRegisterWrite SioVariantTable2[SIO_VARIANT_WRITES] = {SIO_REG(0x07, 0x08), SIO_REG(0xF0, 0x01)};
constexpr SioRegisterWrite SioVariantTable1[SIO_VARIANT_WRITES] = {SIO_REG(0x07, 0x08), SIO_REG(0xF0, 0x20)};

#undef SIO_REG

namespace {

// A row of class "other" opens a generic range, but for the two configuration-port bases
// that have fixed decodes of their own.
constexpr bool Generic(const SioDecodeEntry& e) { return e.Type == SIO_TYPE_OTHER && e.Base != 0x2E && e.Base != 0x4E; }

// A row the bridge has no fixed decode for touches no register, so it adds nothing. A row
// whose decode would ask for a generic range of its own is no constant: the build fails.
constexpr FixedDecode FoldFixedDecodes() {
  FixedDecode all;
  for (const SioDecodeEntry& e : SioDecodeTable) {
    if (Generic(e)) continue;
    const FixedDecode d = lpc::DecodeFor(e.Base, e.Param, e.Type);
    if (!EfiError(d.Status)) all = Then(all, d);
  }
  return all;
}

constexpr UINT32 GenericCount() {
  UINT32 n = 0;
  for (const SioDecodeEntry& e : SioDecodeTable) n += Generic(e) ? 1 : 0;
  return n;
}
static_assert(GenericCount() == SIO_GENERIC_RANGES, "SIO_GENERIC_RANGES counts the table's generic rows");

struct GenericRanges {
  SioGenericRange Row[SIO_GENERIC_RANGES];
};

constexpr GenericRanges CollectGenericRanges() {
  GenericRanges r{};
  UINT32 n = 0;
  for (const SioDecodeEntry& e : SioDecodeTable) {
    if (Generic(e)) r.Row[n++] = {e.Base, e.Param};
  }
  return r;
}

constexpr GenericRanges kGeneric = CollectGenericRanges();

}  // namespace

constexpr FixedDecode SioFixedDecodes = FoldFixedDecodes();
constexpr SioGenericRange SioGenericRanges[SIO_GENERIC_RANGES] = {kGeneric.Row[0], kGeneric.Row[1]};

// A single byte to either fixed port always lies inside the I/O space: the checked port
// write would never refuse one, so the bytes go straight out.
EFI_STATUS WriteSioRegisters(const SioRegisterWrite* Table, UINTN Count) {
  if (Table == nullptr || Count == 0) return EFI_INVALID_PARAMETER;
  for (UINTN i = 0; i < Count; ++i) {
    PortWrite8(SIO_INDEX_PORT, Table[i].Register);
    PortWrite8(SIO_DATA_PORT, Table[i].Value);
  }
  return EFI_SUCCESS;
}
