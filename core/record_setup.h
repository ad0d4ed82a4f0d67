// The first steps of every core entry: the record, the services table, the hand-off table
// (first entry) and the services anchor.
#pragma once

#include "core/private_data.h"
#include "pi/sec_handoff.h"

// OldRecord NULL: first entry, a fresh record and hand-off table over SEC's PEI temporary
// RAM. Otherwise re-entry: OldRecord is copied whole and the services table refreshed to
// point into the running image, keeping the CpuIo and PciCfg slots until they are refilled.
void SetUpRecord(CorePrivateData* Private, const EFI_SEC_PEI_HAND_OFF* SecCoreData, const CorePrivateData* OldRecord);
