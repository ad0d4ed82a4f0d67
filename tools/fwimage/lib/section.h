// Section builders. Each returns one complete section (4-byte common header + body).
// Sections of a stream start at multiples of 4 from the stream's start: use SectionStream.
#pragma once

#include <string>
#include <vector>

#include "pi/section.h"
#include "tools/fwimage/lib/bytes.h"
#include "tools/fwimage/lib/guid.h"

namespace fwimage {

constexpr size_t kMaxSectionSize = 0xFFFFFF;  // the 24-bit size form only

// Any type with any body (tests build odd sections with it). Throws Error above 0xFFFFFF.
Bytes Section(uint8_t type, const Bytes& body);
// A header with an arbitrary Size field, whatever the body length (damaged sections for tests).
Bytes SectionWithSize(uint8_t type, uint32_t sizeField, const Bytes& body);

Bytes RawSection(const Bytes& data);
Bytes FreeformSection(const EFI_GUID& subType, const Bytes& data);
Bytes Pe32Section(const Bytes& image);
Bytes TeSection(const Bytes& image);
Bytes DepexSection(const Bytes& program);  // program: compiled opcodes (see depex.h)
// Compiles `text` (depex.h) and wraps it; throws Error on a bad expression.
Bytes DepexSectionFromText(const std::string& text, const GuidNames& extra = {});
Bytes FvImageSection(const Bytes& volume);
Bytes UserInterfaceSection(const std::string& name);  // UCS-2, NUL-terminated
Bytes VersionSection(uint16_t build, const std::string& text);

// Compression section over an inner section stream. Type 0 (EFI_NOT_COMPRESSED) stores the
// stream as is; type 1 (EFI_STANDARD_COMPRESSION) codes it with the encoder of compress.h.
Bytes CompressionSection(const Bytes& innerStream, uint8_t type = EFI_NOT_COMPRESSED);
// GUID-defined section: 24-byte header (+ extraHeader bytes, DataOffset after them) + data.
Bytes GuidDefinedSection(const EFI_GUID& definition, const Bytes& data,
                         uint16_t attributes = EFI_GUIDED_SECTION_PROCESSING_REQUIRED,
                         const Bytes& extraHeader = {});

// Sections start at multiples of 4 and files at multiples of 8, so an image section that is
// a file's first section has its data at file offset 28, 4 bytes off every multiple of 8.
// This empty RAW section, put first, moves the image to file offset 32, which a pad file in
// front of the file can then align to any power of two.
Bytes AlignmentPadSection();

// Concatenates sections, padding each but the last with zeros to a multiple of 4.
Bytes SectionStream(const std::vector<Bytes>& sections);

}  // namespace fwimage
