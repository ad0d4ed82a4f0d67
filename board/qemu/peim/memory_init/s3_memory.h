// What MemoryInit does for S3: on a normal boot it keeps the region PEI will run in on a
// resume (and the low RAM that SEC and PEI use at every boot) out of the resumed system's
// hands and records the region; on a resume it finds that region again.
#pragma once

#include "board/qemu/peim/memory_init/memory_size.h"
#include "pi/services.h"

namespace board {

// Reserved-memory allocation HOBs for the low pages (SEC's records, the IDT, the S3 records),
// temporary RAM and Map's S3 region, then the memory record naming the region.
// EFI_SUCCESS or the first CreateHob failure (the record is then not written).
EFI_STATUS KeepS3Region(const EFI_PEI_SERVICES** PeiServices, const MemoryMap& Map);

// The region the memory record names, when the record is valid and the region lies in one RAM
// range of Map. Otherwise false, with Why saying what is wrong.
bool RecordedS3Region(const MemoryMap& Map, UINT64* Base, UINT64* Size, const char** Why);

}  // namespace board
