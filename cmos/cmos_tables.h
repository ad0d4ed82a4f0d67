// This platform's CMOS layout: the managed range, its tokens, the preserved and reserved
// register lists and the defaults. Every table begins with an entry 0 that is never examined;
// the counts include it.
#pragma once

#include "cmos/cmos_image.h"
#include "pi/ppi/cmos_services.h"

#define CMOS_FIRST_REGISTER 0x40
#define CMOS_LAST_REGISTER 0x90
#define CMOS_TOKEN_COUNT 13
#define CMOS_DEFAULT_COUNT 77
#define CMOS_PRESERVED_COUNT 77
#define CMOS_RESERVED_COUNT 6

// Registers outside the managed range that the services name.
#define CMOS_REG_SECONDS 0x00
#define CMOS_REG_MINUTES 0x02
#define CMOS_REG_HOURS 0x04
#define CMOS_REG_DAY 0x07
#define CMOS_REG_MONTH 0x08
#define CMOS_REG_YEAR 0x09
#define CMOS_REG_RTC_A 0x0A
#define CMOS_REG_RTC_B 0x0B
#define CMOS_REG_RTC_D 0x0D
#define CMOS_REG_DIAGNOSTIC 0x0E
#define CMOS_REG_CENTURY 0x32

#define CMOS_RTC_A_UPDATE_IN_PROGRESS 0x80
#define CMOS_RTC_B_HALT_UPDATES 0x80
#define CMOS_RTC_D_VALID 0x80
#define CMOS_DIAGNOSTIC_CHECKSUM_BAD 0x40
#define CMOS_DIAGNOSTIC_RTC_POWER_LOST 0x80

// Tokens the services use themselves.
#define CMOS_TOKEN_CHECKSUM_HIGH 0x8200
#define CMOS_TOKEN_CHECKSUM_LOW 0x8208
#define CMOS_TOKEN_STICKY_RTC_POWER_LOST 0x1230
#define CMOS_TOKEN_STICKY_CHECKSUM_BAD 0x1231
#define CMOS_TOKEN_STICKY_DEFAULTS_LOADED 0x1232
#define CMOS_TOKEN_STICKY_FIRST_BOOT 0x1233

// The registers of the record address (most significant byte first).
#define CMOS_REG_RECORD_ADDRESS 0x42

namespace cmos {

// FirstRegister and LastRegister as one constant pair.
extern const UINT16 CmosRegisterRange[2];
extern const UINT16 CmosTokenTable[CMOS_TOKEN_COUNT];
extern const UINT16 CmosPreservedList[CMOS_PRESERVED_COUNT];
extern const UINT16 CmosReservedList[CMOS_RESERVED_COUNT];
// The two lists as register sets, made at build time.
extern const RegisterSet CmosPreservedSet;
extern const RegisterSet CmosReservedSet;
// The defaults, followed by the initial image entries of the reserved registers, so that it
// has the size of every memory image (cmos/cmos_image.h).
extern const UINT16 CmosDefaultTable[CMOS_HOB_IMAGE_ROOM];

}  // namespace cmos
