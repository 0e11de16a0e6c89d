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

// Shortest text for a field or message: "5" for 5, "0.5" for 0.5 (no ".0" on whole values).
QString format_compact(double value);

// Fixed-point text with the given number of decimals, rounded to nearest on the exact binary
// value, ties to even ("%.1f" semantics). Always a decimal point, whatever the system locale.
QString format_fixed(double value, int decimals);

// The value format_fixed prints, read back as a number (non-finite values pass through).
double round_decimals(double value, int decimals);

// Reads a number written by the program (files, settings, texts it made): a decimal point only,
// never the system locale's separator. Returns false when the text is not a finite number.
bool parse_real(QStringView text, double* out);

// Reads a user-typed number: surrounding spaces ignored, a decimal comma accepted.
// Returns false when the text is not a finite number.
bool parse_user_number(const QString& text, double* out);

} // namespace veltrac
