// The content of the core's LastLoadedImagePpi, read by other modules in their notifications.
#pragma once

#include "pi/base.h"

#pragma pack(push, 4)
struct LoadedImageRecord {
  uint64_t ImageAddress;  // plain uint64_t: the pack applies to it
  uint64_t ImageSize;
  UINT32 FileHandle;
};
#pragma pack(pop)
static_assert(offsetof(LoadedImageRecord, ImageSize) == 8, "ImageSize at 8");
static_assert(offsetof(LoadedImageRecord, FileHandle) == 16, "FileHandle at 16");
static_assert(sizeof(LoadedImageRecord) == 20, "LoadedImageRecord is 20 bytes");
