// toml++ as the layout parser uses it. Built with NDEBUG, the library turns its internal
// assertions and "unreachable" points into optimizer assumptions, and malformed text reaches
// some of them; here they stay checks that throw Error instead. Include this header, never
// <toml++/toml.h> itself.
#pragma once

#include <toml++/impl/preprocessor.h>  // defines the macros once (#pragma once); redefined below

#include <string>

namespace fwimage {

[[noreturn]] void TomlCheckFailed(const char* check);

// TOML allows characters above 0x7F only inside strings and comments. The library's
// whitespace test has no answer for some of them elsewhere (the check above would then end
// the tool inside a noexcept function), so layouts are screened for them first.
// Throws Error("layout: line L column C: ...") for the first such character or bad UTF-8.
void CheckTomlCharacters(const std::string& text);

}  // namespace fwimage

#undef TOML_ASSERT
#undef TOML_ASSERT_ASSUME
#undef TOML_ASSUME
#undef TOML_UNREACHABLE
#define TOML_ASSERT(expr) ((expr) ? (void)0 : ::fwimage::TomlCheckFailed(#expr))
#define TOML_ASSERT_ASSUME(expr) TOML_ASSERT(expr)
#define TOML_ASSUME(...) TOML_ASSERT(__VA_ARGS__)
#define TOML_UNREACHABLE ::fwimage::TomlCheckFailed("unreachable")

#include <toml++/toml.h>
