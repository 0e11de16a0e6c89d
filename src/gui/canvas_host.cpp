/*
 * Records an undo step, then refreshes any sidebar, whatever kind of change.
 */
#include "canvas_host.h"

#include "sidebar.h"

namespace veltrac {

void CanvasHost::record_change(ProjectDocument::Change /*change*/, const QString& /*plan_id*/)
{
    _push_undo();
    if (Sidebar* panel = sidebar())
        panel->refresh();
}

} // namespace veltrac
