// The Super I/O set-up tables: which legacy decodes the LPC bridge opens, what the chip is
// programmed with through its index/data ports, and the board-variant settings.
#pragma once

#include "platform/io_table.h"

#define SIO_INDEX_PORT 0x2E
#define SIO_DATA_PORT 0x2F

struct SioDecodeEntry {
  UINT16 Base;
  UINT16 Param;  // serial port number for serial ports, length for a generic range
  UINT32 Type;   // SIO_TYPE_* (platform/lpc_decode.h)
};

#define SIO_DECODE_COUNT 8
#define SIO_REGISTER_RECORDS 100
#define SIO_VARIANT_RECORDS 4

extern const SioDecodeEntry SioDecodeTable[SIO_DECODE_COUNT];
// Pairs of byte writes: a register index to port 0x2E, then its value to port 0x2F.
extern const IoWriteRecord SioRegisterTable[SIO_REGISTER_RECORDS];
// Logical device 8, register 0xF0: 0x01 for board variant 2, 0x20 for variant 1.
extern const IoWriteRecord SioVariantTable2[SIO_VARIANT_RECORDS];
extern const IoWriteRecord SioVariantTable1[SIO_VARIANT_RECORDS];
