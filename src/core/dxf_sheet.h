#pragma once
// A DXF drawing on its sheet: where it lies (upright for new sheets, as read for older ones),
// the scale its units give, and which of its layers are shown.

#include "dxf_reader.h"
#include "models.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace veltrac {

// The view size a new drawing's first view is fitted to, before any window shows it.
inline constexpr double FIRST_VIEW_WIDTH = 1600;
inline constexpr double FIRST_VIEW_HEIGHT = 1000;

// A new sheet for a drawing: upright with its drawn extents from the world origin, viewed whole,
// and the scale of its units when it has any (else the sheet keeps its starting scale).
void set_up_new_dxf_sheet(Plan& plan, const DxfDrawing& drawing);

// Whether the sheet still has the first view set_up_new_dxf_sheet gave it for this drawing: no
// window has shown it (a sheet made by the companion program), so a window fits it to itself.
bool has_first_dxf_view(const Plan& plan, const DxfDrawing& drawing);

// The records moved to where the plan places them; unchanged without a placement.
void place_dxf_records(DxfRecords& records, const std::optional<Plan::DxfPlacement>& placement);
// The texts moved (and turned upright) with them.
void place_dxf_texts(std::vector<DxfText>& texts,
                     const std::optional<Plan::DxfPlacement>& placement);

// The layers hidden on the sheet, by index: those named by the plan, or without a list those
// frozen or off in the file.
std::vector<char> hidden_layer_mask(const std::vector<DxfLayer>& layers,
                                    const std::optional<QStringList>& hidden);
// The names of the layers a mask hides, in layer order.
QStringList hidden_layer_names(const std::vector<DxfLayer>& layers,
                               const std::vector<char>& hidden);

// The records on shown layers (all of them when nothing is hidden).
DxfRecords visible_dxf_records(const DxfRecords& records, const std::vector<char>& hidden);

} // namespace veltrac
