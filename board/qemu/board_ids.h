// Names and status codes of the QEMU board: its volumes, PEIMs and PPIs, shared by the PEIMs
// and the board's status-code listener. The layout description (layout.toml) spells the
// same GUIDs.
#pragma once

#include "pi/guid.h"

// The main firmware volume, which the flash layout table publishes.
PI_GUID(gBoardMainVolumeGuid, 0x045B4447, 0x0DFC, 0x4A3F, 0x99, 0xA4, 0x05, 0x94, 0x3F, 0x98, 0x7E, 0xDC);
// The file of the DXE stand-in (board/qemu/dxe/), which checks its module HOB names it.
PI_GUID(gBoardDxeStandInFileGuid, 0x3B7D3A8E, 0x6C41, 0x4F0B, 0x9E, 0x52, 0x1D, 0x8A, 0x60, 0xC4, 0x27, 0xF9);
// Installed by the ProbeProvider PEIM of the dispatch-order scenario.
PI_GUID(gBoardProbePpiGuid, 0x4999C5A7, 0x1429, 0x43C6, 0xBF, 0x3F, 0x36, 0xDF, 0x10, 0x8B, 0x8B, 0xD8);

// The board's own status-code values, in the range the PEI-module class leaves to the
// platform. Their checkpoints (0xE0, 0xE1, 0xEA) come from the platform's maps.
#define BOARD_SC_MEMORY_CHECK_PASSED 0x03038000u   // progress: post-memory PEIM ran from memory
#define BOARD_SC_PROBE_RAN 0x03038001u             // progress: a dispatch-order probe ran
#define BOARD_SC_MEMORY_CHECK_FAILED 0x03038006u   // error: post-memory PEIM saw flash or temporary RAM

// The standard values the board's S3 path reports (PEI-module and memory subclasses).
#define BOARD_SC_S3_STARTED 0x03031007u         // progress: S3 resume started (the boot mode is S3)
#define BOARD_SC_S3_OS_WAKE 0x03031006u         // progress: the jump to the waking vector
#define BOARD_SC_S3_RESUME_FAILED 0x03031005u   // error: a wake that cannot be resumed: normal boot
#define BOARD_SC_S3_OS_WAKE_ERROR 0x03031004u   // error: the waking vector is not usable
#define BOARD_SC_S3_MEMORY_FAILURE 0x00051007u  // error: memory: S3 resume failure (no region for PEI)

// The fallback HOB: a wake the board could not resume, and why (board/qemu/peim/boot_mode).
PI_GUID(gBoardS3FallbackHobGuid, 0x2F6B0C93, 0x5E1A, 0x4D27, 0x8B, 0x44, 0x91, 0x3C, 0x7A, 0x0E, 0x56, 0xD2);
