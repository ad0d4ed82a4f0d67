#include "board/qemu/dxe/event_print.h"

#include "board/qemu/dxe/dxe_print.h"
#include "security/tcg_event_log.h"
#include "security/tpm2_algs.h"

namespace dxe {

namespace {

UINT64 Le64(const UINT8* p) {
  UINT64 v = 0;
  for (UINT32 i = 0; i < 8; ++i) v |= (UINT64)p[i] << (8 * i);
  return v;
}

UINT32 Le32(const UINT8* p) { return p[0] | p[1] << 8 | p[2] << 16 | (UINT32)p[3] << 24; }

// Printable ASCII only: the log is outside input.
void PrintChars(const UINT8* Text, UINT32 Count, UINT32 Step) {
  for (UINT32 i = 0; i < Count; ++i) {
    UINT8 c = Text[i * Step];
    if (c == 0) break;
    DebugChar(c >= 0x20 && c < 0x7F ? (char)c : '?');
  }
}

// The layout's names of the board's volumes, by the "Fv(name)" PEI gives them.
const char* BoardVolumeName(const UINT8* Description, UINT32 Size) {
  struct Known {
    const char* Prefix;
    const char* Name;
  };
  static constexpr Known kVolumes[] = {
      {"Fv(A4C50C7F-", "FVBOOT"}, {"Fv(045B4447-", "FVMAIN"}, {"Fv(9C4E1A7B-", "FVDXE"}};
  for (const Known& k : kVolumes) {
    UINT32 n = 0;
    while (k.Prefix[n] != 0 && n < Size && Description[n] == (UINT8)k.Prefix[n]) ++n;
    if (k.Prefix[n] == 0) return k.Name;
  }
  return nullptr;
}

void PrintEventData(const tcg::Event2View& E) {
  using namespace tcg;
  if (E.EventType == EV_EFI_PLATFORM_FIRMWARE_BLOB2 && E.EventSize >= 1) {
    UINT32 d = E.Event[0];
    if (1 + d + 16 != E.EventSize) return;
    PrintChars(E.Event + 1, d, 1);
    DebugText(" ");
    if (const char* name = BoardVolumeName(E.Event + 1, d)) {
      DebugText(name);
      DebugText(" ");
    }
    PrintAddress(Le64(E.Event + 1 + d));
    DebugText("+");
    PrintHex(Le64(E.Event + 1 + d + 8), 8);
  } else if (E.EventType == EV_S_CRTM_VERSION) {
    DebugChar('"');
    PrintChars(E.Event, E.EventSize / 2, 2);
    DebugChar('"');
  } else if ((E.EventType == EV_SEPARATOR || E.EventType == EV_PLATFORM_CONFIG_FLAGS) && E.EventSize == 4) {
    PrintHex(Le32(E.Event), 8);
  } else if (E.EventType == EV_PLATFORM_CONFIG_FLAGS) {
    DebugChar('"');
    PrintChars(E.Event, E.EventSize < 80 ? E.EventSize : 80, 1);
    DebugChar('"');
  } else if (E.EventType == EV_EFI_VARIABLE_DRIVER_CONFIG && E.EventSize >= 32) {
    UINT64 chars = Le64(E.Event + 16);
    if (chars <= (E.EventSize - 32) / 2) PrintChars(E.Event + 32, (UINT32)chars, 2);
  }
}

}  // namespace

const char* EventTypeName(UINT32 Type) {
  using namespace tcg;
  switch (Type) {
    case EV_NO_ACTION: return "EV_NO_ACTION";
    case EV_SEPARATOR: return "EV_SEPARATOR";
    case EV_S_CRTM_VERSION: return "EV_S_CRTM_VERSION";
    case EV_PLATFORM_CONFIG_FLAGS: return "EV_PLATFORM_CONFIG_FLAGS";
    case EV_EFI_VARIABLE_DRIVER_CONFIG: return "EV_EFI_VARIABLE_DRIVER_CONFIG";
    case EV_EFI_PLATFORM_FIRMWARE_BLOB: return "EV_EFI_PLATFORM_FIRMWARE_BLOB";
    case EV_EFI_PLATFORM_FIRMWARE_BLOB2: return "EV_EFI_PLATFORM_FIRMWARE_BLOB2";
    default: return "EV_UNKNOWN";
  }
}

void PrintDigest(const UINT8* Digest, UINT32 Size) {
  char text[2 * tpm::kMaxDigestSize];
  for (UINT32 i = 0; i < Size && i < tpm::kMaxDigestSize; ++i) {
    text[2 * i] = "0123456789abcdef"[Digest[i] >> 4];
    text[2 * i + 1] = "0123456789abcdef"[Digest[i] & 0xF];
  }
  board::DebugBytes(text, 2 * (Size < tpm::kMaxDigestSize ? Size : tpm::kMaxDigestSize));
}

void PrintEvent(const tcg::Event2View& E) {
  DebugText("DXE: event PCR ");
  DebugDecimal(E.Pcr);
  DebugText(" ");
  DebugText(EventTypeName(E.EventType));
  DebugText(" ");
  PrintEventData(E);
  for (UINT32 i = 0; i < E.DigestCount; ++i) {
    UINT32 bank = tpm::BankIndexOf(E.AlgorithmId[i]);
    if (bank == tpm::kBankCount) continue;
    DebugText(" ");
    DebugText(tpm::kBanks[bank].Name);
    DebugText(" ");
    PrintDigest(E.Digest[i], tpm::kBanks[bank].DigestSize);
  }
  DebugChar('\n');
}

}  // namespace dxe
