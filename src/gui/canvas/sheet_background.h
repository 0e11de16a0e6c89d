#pragma once
// What a sheet shows under its elements: a raster (embedded picture, image file, rendered PDF
// page) or the line work of a DXF drawing, turned by the plan's rotation. The canvas owns one
// per sheet and calls sync_with whenever its plan record is rebound (undo, redo, open), so a
// restored rotation or another embedded background shows without anyone asking for it.

#include "canvas/canvas_items.h"
#include "dxf_reader.h"
#include "geometry.h"
#include "i18n.h"

#include <QImage>
#include <QRectF>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace veltrac {

class CanvasView;
struct Plan;

class SheetBackground {
public:
    explicit SheetBackground(CanvasView& canvas);
    ~SheetBackground();
    SheetBackground(const SheetBackground&) = delete;
    SheetBackground& operator=(const SheetBackground&) = delete;

    // Reloads what differs between the plan and what is shown: its embedded data (picture or
    // drawing) and its rotation. Nothing happens when both still match.
    void sync_with(const Plan& plan);
    // From the plan's embedded data when no path is given, else from the file (by extension).
    void load_image(const std::optional<QString>& path = std::nullopt);
    // Shows a decoded raster; it is fitted into the widget shortly after unless preserve_zoom.
    void prepare_background(const QImage& img, bool preserve_zoom);
    // Reads a DXF file and shows its line work; the sheet takes the file's path and name.
    void load_dxf(const QString& filepath);
    // Zoom and offsets that show the whole raster centred in the widget.
    void fit_image_to_canvas();
    // Turns the raster and the sheet's elements a quarter turn; nothing without a raster.
    void rotate_90_ccw();
    // Mirrors the sheet's elements about the vertical axis of their extent.
    void mirror_surfaces_vertical();

    // Adds the background's items: the blank rectangle, the raster, the line work. Part of the
    // canvas's full redraw, after the world items were deleted.
    void draw();

    const QImage& base_image() const { return base_image_; }       // as decoded
    const QImage& display_image() const { return display_image_; } // rotated, premultiplied
    const DxfRecords& dxf_entities() const { return dxf_entities_; }
    // The drawing's layers and which of them are hidden (by index), empty without a drawing.
    const std::vector<DxfLayer>& dxf_layers() const { return dxf_layers_; }
    const std::vector<char>& hidden_layers() const { return *hidden_; }
    // Shows or hides layers; the plan keeps the names of the hidden ones.
    void set_hidden_layers(const std::vector<char>& hidden);
    // The line work as world segments with a grid over them; null when there is none.
    std::shared_ptr<const DxfSegmentIndex> segments() const { return segments_; }
    // The world rectangle of what is shown (raster frame, else line-work bounds); null if none.
    QRectF extents() const;
    Point world_center() const;
    const RasterCache& raster_cache() const { return *raster_cache_; }
    // The raster's item and the blank rectangle's, while they are on the canvas.
    std::optional<CanvasItemId> raster_item() const;
    std::optional<CanvasItemId> blank_item() const { return blank_id_; }

    // Told the new drawing whenever the line work changes (the snap index listens).
    std::function<void(const DxfRecords&)> line_work_changed;

private:
    void install_dxf(DxfDrawing drawing);
    void apply_hidden(const std::vector<char>& hidden);
    void show_rotated();
    void show_error(const QString& title_key, const QString& text_key, const TrArgs& args);
    void remember(const Plan& plan);

    CanvasView& canvas_;
    QImage base_image_, display_image_;
    std::unique_ptr<RasterCache> raster_cache_;
    std::optional<CanvasItemId> raster_id_, blank_id_;
    DxfRecords dxf_entities_;
    std::vector<DxfLayer> dxf_layers_;
    std::shared_ptr<const std::vector<char>> hidden_ = std::make_shared<std::vector<char>>();
    std::shared_ptr<const DxfSegmentIndex> segments_;
    QTimer fit_job_;

    // What the shown background was loaded from, to tell by sync_with what changed.
    QByteArray loaded_image_data_, loaded_dxf_data_;
    int shown_rotation_ = 0;
};

} // namespace veltrac
