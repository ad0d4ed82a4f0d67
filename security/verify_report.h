// The verifier's reports: one line of text carried as the string data of a status code, so
// that the board's console shows which file was refused and why.
#pragma once

#include "core/text_line.h"
#include "pi/status_code.h"

// Error codes (PEI module subclass, OEM range) and the debug code of the verifier's notes.
#define SC_VERIFY_NOTE 0x03038180u         // debug: settings, figures
#define SC_VERIFY_REFUSED 0x03038181u      // major error: a file may not run; it stays pending
#define SC_VERIFY_LOG_ONLY 0x03038182u     // minor error: a file that would be refused runs (log-only)
#define SC_VERIFY_NO_KEYS 0x03038183u      // major error: no usable trusted-keys file
#define SC_VERIFY_BAD_POLICY 0x03038184u   // minor error: a policy file that names no policy (enforced)

// A line of the verifier's, reported with Report(PeiServices, Type, Value).
using VerifyLine = TextLine<127>;
extern template class TextLine<127>;  // compiled once, in verify_report.cpp
