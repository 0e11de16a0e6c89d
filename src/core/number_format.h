#pragma once
// One place for how numbers become text: shortest round-trip reals for files, fixed decimals
// rounded half-to-even on the exact binary value for everything the user reads.

#include <QString>

#include <string>

namespace veltrac {

// Shortest decimal text that reads back to the same double ("53.076511", "0.1", "2.0" for 2).
// Integral values keep a ".0" so the text still reads as a real.
std::string shortest_real(double value);
QString format_shortest(double value);

// Fixed-point text with the given number of decimals, rounded to nearest on the exact binary
// value, ties to even ("%.1f" semantics).
QString format_fixed(double value, int decimals);

// Reads a user-typed number: surrounding spaces ignored, a decimal comma accepted.
// Returns false when the text is not a finite number.
bool parse_user_number(const QString& text, double* out);

} // namespace veltrac
