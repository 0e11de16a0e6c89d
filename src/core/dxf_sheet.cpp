#include "dxf_sheet.h"

#include "canvas_rules.h"

#include <algorithm>
#include <cmath>

namespace veltrac {

namespace {

std::optional<ViewTransform> first_view(const DxfDrawing& drawing)
{
    if (!drawing.has_extents)
        return std::nullopt;
    return fit_view_to_box(FIRST_VIEW_WIDTH, FIRST_VIEW_HEIGHT, 0, 0, drawing.max_x - drawing.min_x,
                           drawing.max_y - drawing.min_y);
}

} // namespace

void set_up_new_dxf_sheet(Plan& plan, const DxfDrawing& drawing)
{
    Plan::DxfPlacement at;
    if (drawing.has_extents) {
        at.origin_x = drawing.min_x;
        at.origin_y = drawing.max_y;
        // A first view of the whole drawing; a window fits it again to its own size.
        if (const auto v = first_view(drawing)) {
            plan.zoom = v->zoom;
            plan.offset_x = v->offset_x;
            plan.offset_y = v->offset_y;
        }
    }
    if (drawing.metres_per_unit) {
        at.metres_per_unit = *drawing.metres_per_unit;
        plan.scale_m_per_pixel = *drawing.metres_per_unit;
    }
    plan.dxf_placement = at;
}

void place_dxf_records(DxfRecords& records, const std::optional<Plan::DxfPlacement>& placement)
{
    if (!placement)
        return;
    const double ox = placement->origin_x, oy = placement->origin_y;
    for (DxfRecord& r : records)
        r.points.transform(1, 0, 0, -1, -ox, oy);
}

void place_dxf_texts(std::vector<DxfText>& texts,
                     const std::optional<Plan::DxfPlacement>& placement)
{
    if (!placement)
        return;
    const double ox = placement->origin_x, oy = placement->origin_y;
    for (DxfText& t : texts) {
        t.at = {t.at.x - ox, oy - t.at.y};
        t.along.y = -t.along.y;
        t.up.y = -t.up.y;
    }
}

std::vector<char> hidden_layer_mask(const std::vector<DxfLayer>& layers,
                                    const std::optional<QStringList>& hidden)
{
    std::vector<char> mask(layers.size(), 0);
    for (std::size_t i = 0; i < layers.size(); ++i)
        mask[i] = hidden ? hidden->contains(layers[i].name) : layers[i].hidden_in_file;
    return mask;
}

QStringList hidden_layer_names(const std::vector<DxfLayer>& layers,
                               const std::vector<char>& hidden)
{
    QStringList names;
    for (std::size_t i = 0; i < layers.size() && i < hidden.size(); ++i)
        if (hidden[i])
            names << layers[i].name;
    return names;
}

DxfRecords visible_dxf_records(const DxfRecords& records, const std::vector<char>& hidden)
{
    auto shown = [&](const DxfRecord& r) {
        return r.layer < 0 || std::size_t(r.layer) >= hidden.size() || !hidden[std::size_t(r.layer)];
    };
    if (std::all_of(records.begin(), records.end(), shown))
        return records;
    DxfRecords out;
    for (const DxfRecord& r : records)
        if (shown(r))
            out.push_back(r);
    return out;
}

bool has_first_dxf_view(const Plan& plan, const DxfDrawing& drawing)
{
    const auto v = first_view(drawing);
    if (!v || !plan.dxf_placement)
        return false;
    // Written to the file and read back, a number keeps all its digits; a little slack still.
    auto same = [](double a, double b) {
        return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)});
    };
    return same(plan.dxf_placement->origin_x, drawing.min_x)
        && same(plan.dxf_placement->origin_y, drawing.max_y) && same(plan.zoom, v->zoom)
        && same(plan.offset_x, v->offset_x) && same(plan.offset_y, v->offset_y);
}

} // namespace veltrac
