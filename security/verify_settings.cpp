/*
 * Finds the key list and the policy among the boot volume's RAW files and records them in the
 * verifier's state. ReadSettings stores the volume's range, has ReadKeys fill in the keys, then
 * passes the policy file's bytes to ReadPolicy. The state keeps addresses into the volume rather
 * than copies, so the files must stay readable there. Missing keys or an unknown policy are
 * reported but do not stop the caller.
 */
#include "security/verify_settings.h"

#include "core/mem.h"
#include "pi/firmware_file.h"
#include "security/verify_report.h"

namespace {

// The data of the RAW file named Name in Volume, or false.
bool RawFile(const EFI_PEI_SERVICES** PeiServices, const EFI_GUID& Name, const EFI_FIRMWARE_VOLUME_HEADER* Volume,
             const UINT8** Data, UINT32* Length) {
  EFI_PEI_FILE_HANDLE file = nullptr;
  if (EfiError((*PeiServices)->FfsFindFileByName(&Name, const_cast<EFI_FIRMWARE_VOLUME_HEADER*>(Volume), &file)))
    return false;
  const auto* header = static_cast<const UnalignedFfsFileHeader*>(file);
  const UINT32 size = FfsFileSize(header);
  // A size below the header's would make the subtraction below wrap. A 32-byte file leaves 8 data
  // bytes after the 24-byte header.
  if (header->Type != EFI_FV_FILETYPE_RAW || size < sizeof(EFI_FFS_FILE_HEADER)) return false;
  *Data = static_cast<const UINT8*>(file) + sizeof(EFI_FFS_FILE_HEADER);
  *Length = size - (UINT32)sizeof(EFI_FFS_FILE_HEADER);
  return true;
}

// Matches the whole text, not a prefix: "log-only" followed by CR LF passes, while "log-only2"
// fails at the digit.
bool TextIs(const UINT8* Data, UINT32 Length, const char* Word) {
  const UINT32 n = AsciiLength(Word);
  if (Length < n || CompareBytes(Data, Word, n) != 0) return false;
  for (UINT32 i = n; i < Length; ++i) {
    if (Data[i] != '\n' && Data[i] != '\r') return false;
  }
  return true;
}

void ReadKeys(const EFI_PEI_SERVICES** PeiServices, VerifyState* State, const EFI_FIRMWARE_VOLUME_HEADER* Volume) {
  const UINT8* data = nullptr;
  UINT32 length = 0;
  TrustedKeys keys = RawFile(PeiServices, gVerifyTrustedKeysFileGuid, Volume, &data, &length)
                         ? ReadTrustedKeys(data, length)
                         : TrustedKeys{nullptr, 0};
  State->KeyHashes = (UINT32)(UINTN)keys.Hashes;
  State->KeyCount = keys.Count;
  if (keys.Count == 0) {
    VerifyLine line;
    line.Text("no trusted keys: nothing outside the boot volume can run");
    line.Report(PeiServices, EFI_ERROR_CODE | EFI_ERROR_MAJOR, SC_VERIFY_NO_KEYS);
  }
}

}  // namespace

VerifyMode ReadPolicy(const UINT8* Data, UINT32 Length, bool* Known) {
  *Known = true;
  if (TextIs(Data, Length, "log-only")) return VerifyMode::LogOnly;
  *Known = TextIs(Data, Length, "enforce");
  return VerifyMode::Enforce;
}

void ReadSettings(const EFI_PEI_SERVICES** PeiServices, VerifyState* State, const EFI_FIRMWARE_VOLUME_HEADER* BootVolume) {
  State->BootVolume = (UINT32)(UINTN)BootVolume;
  // A volume of 4 GiB or more does not fit the field and gets length 0, for which InBootVolume
  // answers false at every address.
  State->BootVolumeLength = BootVolume->FvLength >> 32 ? 0 : (UINT32)BootVolume->FvLength;
  ReadKeys(PeiServices, State, BootVolume);
  const UINT8* data = nullptr;
  UINT32 length = 0;
  bool known = true;
  // When the file is absent, this mode and known stay as set here, so enforcing by default is not
  // reported.
  State->Mode = (UINT32)VerifyMode::Enforce;
  if (RawFile(PeiServices, gVerifyPolicyFileGuid, BootVolume, &data, &length)) {
    State->Mode = (UINT32)ReadPolicy(data, length, &known);
    State->PolicyText = (UINT32)(UINTN)data;
    State->PolicyTextLength = length;
  }
  if (!known) {
    VerifyLine line;
    line.Text("the policy file names no policy; enforcing");
    line.Report(PeiServices, EFI_ERROR_CODE | EFI_ERROR_MINOR, SC_VERIFY_BAD_POLICY);
  }
}
