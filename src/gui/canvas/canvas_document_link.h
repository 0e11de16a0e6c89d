#pragma once
// How a sheet's canvas follows the project document: it redraws when the document says the
// sheet's elements or its scale changed, once per change, and records the changes made on it
// so that one already drawn is not drawn a second time.

class QObject;
class QString;

namespace veltrac {

class CanvasView;
class ProjectDocument;

class CanvasDocumentLink {
public:
    explicit CanvasDocumentLink(CanvasView& canvas) : canvas_(canvas) {}

    void follow(ProjectDocument& document);
    // Records a change of this sheet's elements made here as one step; the canvas redraws
    // once, from the document's signal (at once when it follows none).
    void record_change();
    // The same for a change the canvas has drawn already: no second redraw.
    void record_drawn_change();
    // A calibration of this sheet set its scale: one step, recorded while the calibration
    // redraws the sheet itself.
    void plan_calibrated();

private:
    void redraw_for_document();

    CanvasView& canvas_;
    bool following_ = false;    // redraws come from the document's signals
    bool drawn_change_ = false; // a change the canvas drew itself is being recorded
};

} // namespace veltrac
