#include "cmos/cmos_tables.h"

namespace cmos {

constexpr UINT16 CmosRegisterRange[2] = {CMOS_FIRST_REGISTER, CMOS_LAST_REGISTER};

constexpr UINT16 CmosTokenTable[CMOS_TOKEN_COUNT] = {
    0x0000,  // never matched
    0x0400,  // register 0x80, an empty field
    0x8200,  // checksum, high byte
    0x8208,  // checksum, low byte
    0x8210,  // record address, bits 31-24
    0x8218,  // record address, bits 23-16
    0x8220,  // record address, bits 15-8
    0x8228,  // record address, bits 7-0
    0x8480,  // register 0x90
    0x1230,  // sticky: RTC power lost
    0x1231,  // sticky: checksum bad
    0x1232,  // sticky: defaults loaded
    0x1233,  // sticky: first boot
};

// 0x40, 0x41, then 0x47 through 0x90.
constexpr UINT16 CmosPreservedList[CMOS_PRESERVED_COUNT] = {
    0, 0x40, 0x41, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D,
    0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57,
    0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x61,
    0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B,
    0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75,
    0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
    0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x90,
};

constexpr UINT16 CmosReservedList[CMOS_RESERVED_COUNT] = {0, 0x42, 0x43, 0x44, 0x45, 0x46};

constexpr RegisterSet CmosPreservedSet = MakeRegisterSet(CmosPreservedList, CMOS_PRESERVED_COUNT);
constexpr RegisterSet CmosReservedSet = MakeRegisterSet(CmosReservedList, CMOS_RESERVED_COUNT);

// Every default of this platform is 0, and the reserved registers' image entries start at 0.
constexpr UINT16 CmosDefaultTable[CMOS_HOB_IMAGE_ROOM] = {};

static_assert(CMOS_DEFAULT_COUNT + CMOS_RESERVED_COUNT - 1 == CMOS_HOB_IMAGE_ROOM,
              "the image holds every default and one entry per reserved register");
static_assert(CMOS_TOKEN_COUNT <= CMOS_HOB_TOKEN_ROOM && CMOS_PRESERVED_COUNT <= CMOS_HOB_PRESERVED_ROOM &&
                  CMOS_RESERVED_COUNT <= CMOS_HOB_RESERVED_ROOM,
              "the CMOS HOB has room for every table");

}  // namespace cmos
