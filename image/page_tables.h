// Identity-mapping page tables for the 64-bit hand-off: one block of consecutive 4 KiB
// pages holding, in order, the PML4, the PDPT area, the page directories and one page table
// that maps the first 2 MiB in 4 KiB pages (so that page 0 can be told apart from the rest).
#pragma once

#include "pi/base.h"

#define DEFAULT_PHYSICAL_ADDRESS_BITS 32u
// One PML4 page holds 512 entries of 512 GiB each: 4-level paging reaches 48 bits, so a
// wider machine (one with 5-level paging, up to 52 bits) gets the 48-bit space mapped. Below
// 32 bits the flash at the top of the first 4 GiB would not be mapped.
#define MIN_PHYSICAL_ADDRESS_BITS 32u
#define MAX_PHYSICAL_ADDRESS_BITS 48u
// Without 1 GiB pages every GiB needs a page directory: 512 GiB (39 bits) at most.
#define MAX_2MB_PAGE_ADDRESS_BITS 39u

#define PAGE_ENTRY_POINTER 0x003ull  // Present, Read/Write
#define PAGE_ENTRY_LARGE 0x083ull    // Present, Read/Write, Page Size

// Pages the tables for PhysicalAddressBits need; 0 for a width below 32. Widths above 48
// (39 without 1 GiB pages) are mapped as 48 (39).
UINT32 CountPageTablePages(UINT8 PhysicalAddressBits, BOOLEAN OneGbPages);

// Writes the tables into the block at BlockAddress, which must hold
// CountPageTablePages(PhysicalAddressBits, OneGbPages) pages; nothing for a width below 32.
void BuildIdentityPageTables(UINT8 PhysicalAddressBits, BOOLEAN OneGbPages, UINT64 BlockAddress);
