// The board's "Setup" variable, as far as the built-in modules read it.
#pragma once

#include "pi/guid.h"

PI_GUID(gSetupVariableGuid, 0xEC87D643, 0xEBA4, 0x4BB5, 0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9);

// The size the setup form gives the variable; it is read whole, into a buffer of this size.
#define SETUP_VARIABLE_SIZE 1280
// Byte 17: 1 clears bit 0 of the Super I/O's register 0x1C, any other value sets it.
#define SETUP_SIO_BYTE 17
