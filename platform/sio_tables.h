// The Super I/O set-up tables: which legacy decodes the LPC bridge opens, what the chip is
// programmed with through its index/data ports, and the board-variant settings.
#pragma once

#include "platform/io_table.h"
#include "platform/lpc_fixed_decode.h"

#define SIO_INDEX_PORT 0x2E
#define SIO_DATA_PORT 0x2F

struct SioDecodeEntry {
  UINT16 Base;
  UINT16 Param;  // serial port number for serial ports, length for a generic range
  UINT32 Type;   // SIO_TYPE_* (platform/lpc_decode.h)
};

// One register write of the chip: two byte writes, the index to port 0x2E, then the value
// to port 0x2F. Kept as the two bytes rather than as the two port-write records they stand
// for: the main table is fifty of them, in the core's flash.
struct SioRegisterWrite {
  UINT8 Register;
  UINT8 Value;
};

#define SIO_DECODE_COUNT 8
#define SIO_REGISTER_WRITES 50
#define SIO_VARIANT_WRITES 2

extern const SioDecodeEntry SioDecodeTable[SIO_DECODE_COUNT];

// The decode table as the set-up applies it: its fixed decodes folded, when the image is
// built, into one update of each decode register, and its generic ranges in table order.
struct SioGenericRange {
  UINT16 Base;
  UINT16 Length;
};
#define SIO_GENERIC_RANGES 2
extern const FixedDecode SioFixedDecodes;
extern const SioGenericRange SioGenericRanges[SIO_GENERIC_RANGES];
extern const SioRegisterWrite SioRegisterTable[SIO_REGISTER_WRITES];
// Logical device 8, register 0xF0: 0x01 for board variant 2, 0x20 for variant 1.
extern const SioRegisterWrite SioVariantTable2[SIO_VARIANT_WRITES];
extern const SioRegisterWrite SioVariantTable1[SIO_VARIANT_WRITES];

// Writes Count register writes in order, each as two byte writes: the register to
// SIO_INDEX_PORT, then the value to SIO_DATA_PORT.
//   EFI_SUCCESS; EFI_INVALID_PARAMETER for a null table or Count 0 (nothing is written).
EFI_STATUS WriteSioRegisters(const SioRegisterWrite* Table, UINTN Count);
