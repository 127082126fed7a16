// Numbers typed into a parameter dialog field, read by the C runtime's rules
// (the way every Edit dialog has always read them): nothing is validated.
//
// dialogReal: as atof (leading blanks skipped, then the longest prefix strtod
// accepts, in the "C" number format: decimal, exponent, hexadecimal, "inf",
// "nan"), then rounded to single precision. Text that does not start with a
// number, and empty text, give 0. Beyond float range gives +-infinity (a plain
// conversion would be undefined behaviour there).
//
// dialogInteger: as atoi (leading blanks, sign, digits; anything after the
// digits ignored, so "2.5" gives 2), else 0. Values beyond 32 bits are clamped
// to INT32_MIN / INT32_MAX instead of wrapping, so "4294967296" in a "(0|1)"
// switch counts as on like every other non-zero number.
//
// dialogSwitch: a "(0|1)" field, on when its integer is not 0 ("-1" and "2.5"
// are on, "0.9" is off).
//
// Only the first `maxChars` characters count: a dialog field reads that many.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

float dialogReal(const std::string& text, size_t maxChars = 63);
int32_t dialogInteger(const std::string& text, size_t maxChars = 63);
inline bool dialogSwitch(const std::string& text, size_t maxChars = 63) { return dialogInteger(text, maxChars) != 0; }
