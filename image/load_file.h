// The Load File PPI: turns a firmware file's TE or PE32 section into runnable code, in place
// before permanent memory (and on S3 resume for images at their linked address), otherwise
// loaded into pages and relocated.
#pragma once

#include "image/image_loader.h"
#include "pi/ppi/load_file.h"
#include "pi/services.h"

// The read handle of an image held in flash or memory: its first byte and its length.
struct ImageBuffer {
  const UINT8* Base;
  UINT32 Size;
};

// Bytes of the read routine's code copied to its page.
inline constexpr UINT32 READ_STUB_BYTES = 1024;

// The loader's read routine for an ImageBuffer: copies the bytes at FileOffset one at a time
// in rising order, at most up to the end of the image, and lowers *ReadSize to the bytes
// copied. It makes no absolute reference, so a copy of its code runs anywhere.
// Returns EFI_SUCCESS.
EFI_STATUS EFIAPI ReadFromImageBuffer(VOID* ReadHandle, UINT32 FileOffset, UINT32* ReadSize, VOID* Buffer);

// LoadFile: finds the file's TE section (else its PE32 section), checks the machine and
// either reports the image where it lies or loads and relocates it into pages of type 4.
// EntryPoint and AuthenticationState are always written (0 on failure); ImageAddress and
// ImageSize are optional and written only on success.
// Returns EFI_SUCCESS; the status of the PE32 section search when neither section exists;
// EFI_UNSUPPORTED (machine not IA32, EBC or X64); EFI_LOAD_ERROR (a section too short for
// the headers it claims, or an entry point outside the image); EFI_OUT_OF_RESOURCES (no page for the read routine);
// EFI_NOT_READY (no loader table recorded); EFI_INVALID_PARAMETER (EntryPoint or
// AuthenticationState null, or no page for the image); any loader operation's status.
EFI_STATUS EFIAPI LoadFile(const EFI_PEI_LOAD_FILE_PPI* This, EFI_PEI_FILE_HANDLE FileHandle,
                           EFI_PHYSICAL_ADDRESS* ImageAddress, UINT64* ImageSize, EFI_PHYSICAL_ADDRESS* EntryPoint,
                           UINT32* AuthenticationState);

// Loads FileHandle through instance 0 of the Load File PPI.
// Returns LocatePpi's status when there is none, otherwise LoadFile's.
EFI_STATUS LoadFileViaPpi(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FILE_HANDLE FileHandle, UINT64* ImageAddress,
                          UINT64* ImageSize, UINT64* EntryPoint);

// The core's constant descriptor for the Load File PPI (flags 0x80000010).
extern const EFI_PEI_PPI_DESCRIPTOR LoadFilePpiDescriptor;
