// The version of the code that measures first (the boot volume's measuring PEIM and what it
// trusts): the EV_S_CRTM_VERSION event's data, a UCS-2 string with its terminating zero.
// fwimage measure reads the same string to predict the log.
#pragma once

namespace tcg {

inline constexpr char16_t kCrtmVersion[] = u"PEI-Q35 1.0";

}  // namespace tcg
