// The DXE core's module HOB, checked against this image as it was loaded: its own headers.
#pragma once

#include "pi/base.h"

namespace dxe {

// Exactly one module HOB, 72 bytes, reserved bytes 0, EfiBootServicesCode, naming this
// image's file; its base is where this image lies, its length the image's SizeOfImage, its
// entry point the image's entry (EntryPoint); an allocation HOB holds the image's pages.
bool CheckModuleHob(const VOID* HobList, UINT64 EntryPoint);

}  // namespace dxe
