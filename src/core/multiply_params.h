#pragma once
// The grid of the "multiply" command as typed: columns and rows with their spacings in metres.

#include <QString>

#include <optional>

namespace veltrac {

struct MultiplyParams {
    int x_count = 1;
    double x_spacing = 5.0;
    int y_count = 1;
    double y_spacing = 3.0;
};

// Reads the four fields. A count typed as a decimal is cut toward zero ("2.7" -> 2). No value
// when a field does not read as a number, or a count lies outside the range of whole numbers.
// Counts below one and any spacing are passed on as they are.
std::optional<MultiplyParams> parse_multiply_params(const QString& x_count,
                                                    const QString& x_spacing,
                                                    const QString& y_count,
                                                    const QString& y_spacing);

} // namespace veltrac
