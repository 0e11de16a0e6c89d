/*
 * Ties the redraws of one canvas to the signals of the project document. A recorded change comes
 * back as a signal, which redraws the canvas unless drawn_change_ says that the canvas has drawn
 * it already.
 */
#include "canvas/canvas_document_link.h"

#include "canvas_host.h"
#include "canvas_view.h"
#include "project_document.h"

#include <QScopedValueRollback>

namespace veltrac {

void CanvasDocumentLink::follow(ProjectDocument& document)
{
    following_ = true;
    // The canvas is the connection's context, so the connection ends with it; the lambda uses this
    // link, which must live as long.
    QObject::connect(&document, &ProjectDocument::elements_changed, &canvas_,
                     [this](const QString& plan_id) {
                         if (plan_id == canvas_.plan_id())
                             redraw_for_document();
                     });
    QObject::connect(&document, &ProjectDocument::scale_changed, &canvas_,
                     [this](const QString& plan_id) {
                         // No sheet named: several sheets changed their scale.
                         if (plan_id.isEmpty() || plan_id == canvas_.plan_id())
                             redraw_for_document();
                     });
}

void CanvasDocumentLink::redraw_for_document()
{
    if (!drawn_change_ && !canvas_.is_home())
        canvas_.redraw_all();
}

void CanvasDocumentLink::record_change()
{
    canvas_.app().record_change(ProjectDocument::Change::Elements, canvas_.plan_id());
    if (!following_)
        canvas_.redraw_all();
}

void CanvasDocumentLink::record_drawn_change()
{
    // The flag holds only during this call, so the document's signal has to arrive before
    // record_change returns.
    const QScopedValueRollback<bool> drawn(drawn_change_, true);
    canvas_.app().record_change(ProjectDocument::Change::Elements, canvas_.plan_id());
}

void CanvasDocumentLink::plan_calibrated()
{
    const QScopedValueRollback<bool> drawn(drawn_change_, true);
    canvas_.app().plan_calibrated(canvas_.plan_id());
}

} // namespace veltrac
