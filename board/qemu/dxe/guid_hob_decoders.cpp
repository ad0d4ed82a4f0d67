#include "board/qemu/dxe/guid_hob_decoders.h"

#include "board/qemu/dxe/dxe_print.h"

namespace dxe {

namespace {

// Little-endian, built byte by byte so that Data needs no alignment. The casts keep a top byte of
// 0x80 or more from being shifted into the sign bit of an int.
UINT32 Load32(const UINT8* p) { return p[0] | (UINT32)p[1] << 8 | (UINT32)p[2] << 16 | (UINT32)p[3] << 24; }
UINT16 Load16(const UINT8* p) { return (UINT16)(p[0] | p[1] << 8); }
UINT64 Load64(const UINT8* p) { return Load32(p) | (UINT64)Load32(p + 4) << 32; }

void TooShort(UINT32 Size) {
  DebugText(" (");
  DebugDecimal(Size);
  DebugText(" bytes, too short)");
}

}  // namespace

// "type:pages" pairs up to the end entry (type 14) or the end of the data.
void DecodeMemoryTypes(const UINT8* Data, UINT32 Size) {
  for (UINT32 at = 0; at + 8 <= Size; at += 8) {
    DebugChar(' ');
    DebugDecimal(Load32(Data + at));
    DebugChar(':');
    DebugDecimal(Load32(Data + at + 4));
  }
  // A Size of 20 prints two pairs and then this mark for the 4 bytes left over.
  if (Size % 8 != 0) DebugText(" +odd bytes");
}

void DecodeFlashLayout(const UINT8* Data, UINT32 Size) {
  UINT32 at = 0;
  // Each entry takes 24 bytes: a 64-bit address at 0, the size at 12 and the flags at 20. A size
  // of 0 ends the list.
  for (; at + 24 <= Size; at += 24) {
    const UINT32 size = Load32(Data + at + 12);
    if (size == 0) break;
    DebugChar(' ');
    PrintAddress(Load64(Data + at));
    DebugChar('+');
    PrintAddress(size);
    DebugText(" flags ");
    PrintHex(Load32(Data + at + 20), 3);
    DebugChar(';');
  }
  // The condition still holds only after the break. Two used entries in 48 bytes leave at at 48,
  // and 72 > 48 reports the missing end.
  DebugText(at + 24 <= Size ? " end" : " (no end entry)");
}

void DecodeErrorStatusCode(const UINT8* Data, UINT32 Size) {
  if (Size < 8) return TooShort(Size);
  DebugText(" type ");
  PrintHex(Load32(Data), 8);
  DebugText(" value ");
  PrintHex(Load32(Data + 4), 8);
}

void DecodeRecoveryCapsule(const UINT8* Data, UINT32 Size) {
  // Eight bytes of address and the state byte at offset 8 make 9.
  if (Size < 9) return TooShort(Size);
  DebugText(" at ");
  PrintAddress(Load64(Data));
  DebugText(Data[8] == 0 ? ", loaded" : ", failed");
}

void DecodeShadowCallback(const UINT8* Data, UINT32 Size) {
  // The last field read covers bytes 8 to 11; bytes 4 to 7 are not printed.
  if (Size < 12) return TooShort(Size);
  DebugText(" file ");
  PrintHex(Load32(Data), 8);
  DebugText(" callback ");
  PrintHex(Load32(Data + 8), 8);
}

// Offsets after the GUID HOB header: flags, checksum, first and last register.
void DecodeCmos(const UINT8* Data, UINT32 Size) {
  if (Size < 10) return TooShort(Size);
  DebugText(" flags ");
  PrintHex(Load32(Data), 8);
  DebugText(" checksum ");
  PrintHex(Load16(Data + 4), 4);
  DebugText(" registers ");
  PrintHex(Load16(Data + 6), 2);
  DebugChar('-');
  PrintHex(Load16(Data + 8), 2);
}

// The PM1 status register as PEI found it (the HOB's data starts with it).
void DecodePmStatus(const UINT8* Data, UINT32 Size) {
  if (Size < 2) return TooShort(Size);
  DebugText(" PM1 status ");
  PrintHex(Data[0] | Data[1] << 8, 4);
}

// The board's S3 fallback HOB (board/qemu/lib/s3_fallback_hob.h, the part after the GUID).
void DecodeS3Fallback(const UINT8* Data, UINT32 Size) {
  if (Size < 11) return TooShort(Size);
  DebugText(" status ");
  PrintHex(Data[0] | Data[1] << 8 | Data[2] << 16 | (UINT32)Data[3] << 24, 8);
  DebugText(", choice ");
  DebugDecimal(Data[4]);
  DebugText(", PM1 status ");
  PrintHex(Data[8] | Data[9] << 8, 4);
  DebugText(", CMOS 0x0F ");
  PrintHex(Data[10], 2);
}

}  // namespace dxe
