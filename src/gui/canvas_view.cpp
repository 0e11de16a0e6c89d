#include "canvas_view.h"

#include "canvas_host.h"
#include "models.h"

namespace veltrac {

CanvasView::CanvasView(CanvasHost& host, Project& project, const QString& plan_id,
                       QWidget* parent)
    : QGraphicsView(parent), host_(host), project_(&project), plan_id_(plan_id)
{
}

Plan* CanvasView::plan()
{
    return project_->plans.find(plan_id_);
}

void CanvasView::set_project(Project& project)
{
    project_ = &project;
    redraw_all();
}

void CanvasView::redraw_all() {}

void CanvasView::_load_home_assets() {}

} // namespace veltrac
