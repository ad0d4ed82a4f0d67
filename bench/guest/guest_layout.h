// Where the boot-free guest finds its streams: the bench writes a directory (a count,
// then address and size of each stream) at GUEST_DIRECTORY, the streams below it, and the
// guest's code (GUEST_CODE_SIZE bytes) above it, up to 4 GiB.
#pragma once

#define GUEST_CODE_SIZE 0x10000u
#define GUEST_DIRECTORY 0xFFFEF000u
#define GUEST_DIRECTORY_SIZE 0x1000u
