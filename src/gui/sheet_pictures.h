#pragma once
// Pictures of the sheets for the Word annex, drawn off-screen by the same canvas the window
// shows, on a copy of the project: nothing runs the event loop and no user input can change the
// project while they are made. The window and veltrac-export use the one function.

#include "docx_writer.h"
#include "export_word.h"
#include "models.h"

#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace veltrac {

inline constexpr QSize SHEET_PICTURE_SIZE(1600, 1000);

// One picture per sheet in the annex's order (the tab order, then any sheet it misses). No value
// and `error` set when a sheet cannot be shown or drawn.
std::optional<std::vector<SheetPicture>> render_sheet_pictures(Project project,
                                                               const QString& lang,
                                                               QString* error);

} // namespace veltrac
