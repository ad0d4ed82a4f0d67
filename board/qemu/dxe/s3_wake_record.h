// The wake record of the DXE stand-in at BOARD_S3_WAKE_RECORD: the board's header (waking
// vector, checksum) and what the stand-in needs to get back into long mode and to check its
// memory. The 32-bit waking code (s3_wake_stub.cpp) reads it at the fixed offsets below.
#pragma once

#include "board/qemu/board_map.h"
#include "board/qemu/lib/s3_records.h"

namespace dxe {

#pragma pack(push, 1)
struct DxeWakeRecord {
  board::S3WakeRecordHeader Header;
  UINT32 Resumes;        // resumes so far
  UINT32 Cycles;         // suspends the boot script asked for
  UINT64 PatternBase;
  UINT64 PatternLength;
  UINT64 PatternSeed;
  UINT64 PageTables;     // CR3 of the hand-off's identity map
  UINT64 Stack;          // RSP for the 64-bit resume code
  UINT16 GdtLimit;       // the LGDT operand: the GDT the stand-in runs on
  UINT32 GdtBase;
  UINT16 Reserved0;
  UINT32 LongModeEntry;  // the far pointer into 64-bit code
  UINT16 CodeSelector;
  UINT16 Reserved1;
  UINT32 DamageBeforeLast;  // 1: spoil this record, 2: the board's memory record, before the last suspend
  UINT32 Reserved2;
};
#pragma pack(pop)

#define DXE_WAKE_PAGE_TABLES 48
#define DXE_WAKE_STACK 56
#define DXE_WAKE_GDT 64
#define DXE_WAKE_FAR_POINTER 72
static_assert(__builtin_offsetof(DxeWakeRecord, PageTables) == DXE_WAKE_PAGE_TABLES, "wake record layout");
static_assert(__builtin_offsetof(DxeWakeRecord, Stack) == DXE_WAKE_STACK, "wake record layout");
static_assert(__builtin_offsetof(DxeWakeRecord, GdtLimit) == DXE_WAKE_GDT, "wake record layout");
static_assert(__builtin_offsetof(DxeWakeRecord, LongModeEntry) == DXE_WAKE_FAR_POINTER, "wake record layout");
static_assert(sizeof(DxeWakeRecord) == 88 && sizeof(DxeWakeRecord) <= BOARD_S3_WAKE_RECORD_MAX, "wake record size");

inline DxeWakeRecord* WakeRecord() { return reinterpret_cast<DxeWakeRecord*>((UINTN)BOARD_S3_WAKE_RECORD); }

}  // namespace dxe
