// Reading a signed section (pi/cert_block.h) out of a byte range: the cert block sits between
// the GUID-defined header and DataOffset, and the signed data runs from DataOffset to the
// section's end.
#pragma once

#include "pi/cert_block.h"
#include "pi/section.h"

struct SignedSectionView {
  const EFI_CERT_BLOCK_RSA_2048_SHA256* Block;
  const UINT8* Data;
  UINT32 DataLength;
};

enum class SectionForm : UINT8 {
  Signed,         // a well-formed signed section; the view is filled in
  OtherGuid,      // a GUID-defined section of another definition
  Malformed,      // too short for its header or cert block, a size past Length, or a DataOffset
                  // that does not end the cert block
  WrongHashType,  // the cert block names a hash other than SHA-256
};

// Reads the section at Section, which must lie whole in the Length bytes there (its own size
// may not run past them). Only Signed fills *View.
SectionForm ReadSignedSection(const VOID* Section, UINT32 Length, SignedSectionView* View);
