/*
 * Turns a Status into fixed text through one switch; the strings are literals, so a caller may
 * keep the pointer and never frees it.
 */
#include "security/tpm_status.h"

namespace tpm {

const char* StatusName(Status Value) {
  // Without a default case, a compiler that warns about unhandled enumerators can point out a new
  // Status that has no name here.
  switch (Value) {
    case Status::Success: return "success";
    case Status::NoTpm: return "no-tpm";
    case Status::UnsupportedInterface: return "unsupported-interface";
    case Status::LocalityNotGranted: return "locality-not-granted";
    case Status::NotReady: return "command-ready-timeout";
    case Status::BurstTimeout: return "burst-count-timeout";
    case Status::StatusNeverValid: return "status-never-valid";
    case Status::ExpectMismatch: return "expect-mismatch";
    case Status::ResponseTimeout: return "response-timeout";
    case Status::ResponseTooLarge: return "response-too-large";
    case Status::ResponseMalformed: return "response-malformed";
    case Status::CommandTooLarge: return "command-too-large";
    case Status::ResponseCode: return "response-code";
    case Status::BadResponse: return "bad-response";
    case Status::UnsupportedBank: return "unsupported-bank";
    case Status::NoBanks: return "no-banks";
    case Status::StartupStateFailed: return "startup-state-failed";
  }
  // Reached by a number outside the enumerators, such as 17 cast from a stored UINT32, so the
  // result is never null.
  return "unknown";
}

}  // namespace tpm
