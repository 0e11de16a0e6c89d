/*
 * Converts the four typed grid fields into numbers, refusing the whole set as soon as one cannot
 * be read.
 */
#include "multiply_params.h"

#include "number_format.h"

#include <cmath>
#include <limits>

namespace veltrac {

namespace {

bool read_count(const QString& text, int* out)
{
    double v = 0.0;
    if (!parse_user_number(text, &v))
        return false;
    v = std::trunc(v);
    // Converting a double outside the int range is undefined, so the check must come before the
    // cast. Truncating first lets 2147483647.9 through as 2147483647.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    *out = static_cast<int>(v);
    return true;
}

} // namespace

std::optional<MultiplyParams> parse_multiply_params(const QString& x_count,
                                                    const QString& x_spacing,
                                                    const QString& y_count,
                                                    const QString& y_spacing)
{
    MultiplyParams p;
    if (!read_count(x_count, &p.x_count) || !parse_user_number(x_spacing, &p.x_spacing)
        || !read_count(y_count, &p.y_count) || !parse_user_number(y_spacing, &p.y_spacing))
        return std::nullopt;
    return p;
}

} // namespace veltrac
