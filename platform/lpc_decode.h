// The legacy I/O decodes of the LPC bridge (bus 0, device 31, function 0): the fixed ranges
// of the classic PC devices and the four generic decode ranges.
#pragma once

#include "pi/status.h"

#define LPC_BUS 0
#define LPC_DEVICE 31
#define LPC_FUNCTION 0
#define LPC_IO_RANGE_SELECT_REG 0x80  // 16-bit: which base each fixed device decodes
#define LPC_IO_DECODE_ENABLE_REG 0x82 // 16-bit: which fixed ranges are forwarded
#define LPC_GENERIC_DECODE_REG 0x84   // four 32-bit registers, 0x84 to 0x90
#define LPC_GENERIC_DECODE_COUNT 4
#define LPC_GENERIC_DECODE_ENABLE 0x00000001u

// Device classes of SetFixedDecode.
#define SIO_TYPE_FLOPPY 1u
#define SIO_TYPE_KEYBOARD_FIRST 2u
#define SIO_TYPE_KEYBOARD_LAST 5u
#define SIO_TYPE_SERIAL 6u
#define SIO_TYPE_PARALLEL 7u
#define SIO_TYPE_GAME 8u
#define SIO_TYPE_OTHER 0xFFu

// Opens (Base non-zero) or closes (Base 0) the fixed decode of a device of class Type; Param
// is the serial port number for serial ports (0 = A, 1 = B, 2 and more through a generic
// range of 8 ports).
//   EFI_SUCCESS      the registers were updated (also when a generic range asked for
//                    inside could not be set);
//   EFI_UNSUPPORTED  the class, or the base for that class, has no fixed decode; no register
//                    is touched.
EFI_STATUS SetFixedDecode(UINT16 Base, UINT16 Param, UINT32 Type);

// Takes the first free generic decode register for Length ports from Base (Enable non-zero),
// or frees the first enabled one whose base is Base (Enable 0). Length is raised to 4 and the
// range to the next power of two; the base is aligned down to it.
//   EFI_SUCCESS; EFI_UNSUPPORTED for Length above 0x100; EFI_INVALID_PARAMETER for Length 0;
//   EFI_OUT_OF_RESOURCES when all four registers are in use; EFI_NOT_FOUND when no enabled
//   register holds Base.
EFI_STATUS SetGenericDecodeRange(UINT16 Base, UINT16 Length, UINT8 Enable);
