// Points of the boot that a board may time. The core marks them; its own implementation
// (boot_phase.cpp) records nothing, and a board replaces that file to keep the time stamps.
#pragma once

#include "pi/base.h"

enum class BootPhase : UINT32 {
  CoreEntered,       // SEC called CoreEntry
  PeimCalled,        // the dispatcher is about to call a PEIM's entry point
  PeimReturned,      // that PEIM's entry point has returned
  MigrationStarted,  // the PEIM that installed permanent memory has returned
  CoreReentered,     // the core's copy in memory runs
  DxeIplEntered,
  DecompressBegin,   // a compressed section is being expanded
  DecompressEnd,
  DxeCoreLoadBegin,  // the DXE core search and load
  DxeCoreLoadEnd,
  PageTablesBegin,   // the hand-off's page tables are sized, allocated and written
  PageTablesEnd,
  CopyBegin,         // bytes moved into memory: an image's sections put in place, the HOB
  CopyEnd,           // list moved into permanent memory, a volume copied there from flash
};

void MarkBootPhase(BootPhase Phase);
