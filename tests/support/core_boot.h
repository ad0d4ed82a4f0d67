// A whole-core boot that migrates, on the host: the boot volume, what SEC provides,
// permanent memory for the memory PEIM to install, and the test loader, which hands back
// this binary's CoreEntry for the core's file so that the re-entered core runs here on the
// new stack.
#pragma once

#include <cstddef>

#include "tests/support/host_peims.h"

namespace coretest {

struct CoreBoot {
  CoreBoot(const fwimage::VolumeSpec& spec, const EFI_GUID& core, size_t memoryBytes);

  BigBuffer memory;
  TestVolume bfv;
  SecBed bed;
  HostLoader loader;
};

}  // namespace coretest
