// Section builders. Each returns one complete section (4-byte common header + body).
// Sections of a stream start at multiples of 4 from the stream's start: use SectionStream.
#pragma once

#include <string>
#include <vector>

#include "pi/section.h"
#include "tools/fwimage/lib/bytes.h"
#include "tools/fwimage/lib/compress.h"
#include "tools/fwimage/lib/guid.h"

namespace fwimage {

// Sections of up to this many bytes have the 4-byte header; larger ones the 8-byte extended
// header (Size 0xFFFFFF, then a 32-bit ExtendedSize), which only FFS3 volumes may hold.
constexpr size_t kMaxSectionSize = 0xFFFFFF;
constexpr size_t kMaxExtendedSectionSize = 0xFFFFFFFF;

// Any type with any body (tests build odd sections with it), in the header form its size
// needs. Throws Error above 4 GiB.
Bytes Section(uint8_t type, const Bytes& body);
// Size of a section's header: 8 for the extended form, else 4. Throws Error when cut short.
size_t SectionHeaderSize(const Bytes& section);
// A header with an arbitrary Size field, whatever the body length (damaged sections for tests).
Bytes SectionWithSize(uint8_t type, uint32_t sizeField, const Bytes& body);

Bytes RawSection(const Bytes& data);
Bytes FreeformSection(const EFI_GUID& subType, const Bytes& data);
Bytes Pe32Section(const Bytes& image);
Bytes TeSection(const Bytes& image);
Bytes DepexSection(const Bytes& program);  // program: compiled opcodes (see depex.h)
// Compiles `text` as a PEI expression (depex.h) and wraps it; throws Error on a bad one.
Bytes DepexSectionFromText(const std::string& text, const GuidNames& extra = {});
Bytes DxeDepexSection(const Bytes& program);
// Compiles `text` as a DXE expression (BEFORE, AFTER and SOR allowed) and wraps it.
Bytes DxeDepexSectionFromText(const std::string& text, const GuidNames& extra = {});
Bytes FvImageSection(const Bytes& volume);
Bytes UserInterfaceSection(const std::string& name);  // UCS-2, NUL-terminated
Bytes VersionSection(uint16_t build, const std::string& text);

// Compression section over an inner section stream. Type 0 (EFI_NOT_COMPRESSED) stores the
// stream as is; type 1 (EFI_STANDARD_COMPRESSION) codes it with the encoder of compress.h,
// in the published form (4-bit position-set count) unless the 5-bit variant is asked for:
// other readers of type-1 sections know only the published one.
Bytes CompressionSection(const Bytes& innerStream, uint8_t type = EFI_NOT_COMPRESSED,
                         PositionBits form = PositionBits::Four);
// GUID-defined section: 24-byte header (28 in the extended form; + extraHeader bytes,
// DataOffset after them) + data.
Bytes GuidDefinedSection(const EFI_GUID& definition, const Bytes& data,
                         uint16_t attributes = EFI_GUIDED_SECTION_PROCESSING_REQUIRED,
                         const Bytes& extraHeader = {});
// The CRC32 GUID-defined section: the data stays readable in place (no processing required)
// and the header's 32-bit CRC (IEEE 802.3, as the UEFI CalculateCrc32) covers it.
Bytes Crc32Section(const Bytes& data, uint16_t attributes = EFI_GUIDED_SECTION_AUTH_STATUS_VALID);
uint32_t Crc32(const uint8_t* data, size_t length);

// Sections start at multiples of 4 and files at multiples of 8, so an image section that is
// a file's first section has its data at file offset 28, 4 bytes off every multiple of 8.
// This empty RAW section, put first, moves the image to file offset 32, which a pad file in
// front of the file can then align to any power of two.
Bytes AlignmentPadSection();

// A section search opens the first encapsulation it meets and answers from inside it, so a
// file's dependency section must come before any encapsulation: behind one, a search that
// can open it (after memory, with the Decompress PPI) never sees the dependency.
bool IsEncapsulationSection(uint8_t type);  // COMPRESSION, GUID_DEFINED, DISPOSABLE
bool IsDependencySection(uint8_t type);     // PEI_DEPEX, DXE_DEPEX, MM_DEPEX

// Concatenates sections, padding each but the last with zeros to a multiple of 4.
Bytes SectionStream(const std::vector<Bytes>& sections);

}  // namespace fwimage
