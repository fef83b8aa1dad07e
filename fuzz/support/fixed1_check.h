#pragma once

namespace kelvora::fuzz {

// Checks the one-decimal text of a finite value against the value's exact
// decimal expansion: the nearest tenth, and at a tie of its 18-significant-
// digit form the one away from zero; no minus sign on a text that shows
// zero; the decimal symbol only swapped in. Beyond 17 integer digits, where
// the tenths lie past 18 digits, the text is the value to 18 digits.
void CheckFormatFixed1(double value);

// The tolerance of a one-decimal round trip: half a tenth, plus the rounding
// of the 18-digit form and of reading the text back.
double RoundTripBound(double value);

} // namespace kelvora::fuzz
