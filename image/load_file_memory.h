// Loading an image into freshly allocated pages, through the loader table the core recorded.
#pragma once

#include "image/load_file.h"

struct LoadedImage {
  UINT64 Address;
  UINT64 Size;
  UINT64 EntryPoint;
};

// The copy of ReadFromImageBuffer in its own page, made by the first load that needs it.
// EFI_SUCCESS; EFI_OUT_OF_RESOURCES when the page cannot be had.
EFI_STATUS GetReadStub(const EFI_PEI_SERVICES** PeiServices, IMAGE_READ_ROUTINE* Routine);

// Reads, places and relocates the image into pages of type 4.
// EFI_SUCCESS; GetReadStub's failure; EFI_NOT_READY without a loader table; any loader
// operation's status (EFI_INVALID_PARAMETER when no page could be had for the image);
// EFI_LOAD_ERROR when the entry point lies outside the loaded image.
EFI_STATUS LoadIntoMemory(const EFI_PEI_SERVICES** PeiServices, const ImageBuffer* Image, LoadedImage* Result);
