#pragma once
// What a sheet shows under its elements: a raster (embedded picture, image file, rendered PDF
// page) or the line work of a DXF drawing, turned by the plan's rotation. The canvas owns one
// per sheet and calls sync_with whenever its plan record is rebound (undo, redo, open), so a
// restored rotation or another embedded background shows without anyone asking for it.
//
// An embedded picture is decoded when it is needed (the sheet shown, drawn for an export) and
// kept in the process's picture cache, under one memory budget for all sheets; a hidden sheet
// lets go of it. Until then only its size, read from the file's header, is known. A picture
// that cannot be made is said on the sheet and in a box, never left blank.

#include "canvas/canvas_items.h"
#include "dxf_reader.h"
#include "geometry.h"
#include "i18n.h"
#include "pdf_vectors.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QProgressDialog;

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
    // As load_image() from the embedded data, but an embedded picture is only measured: it is
    // decoded when the sheet is first shown or drawn.
    void load_when_shown();
    // The sheet is shown: its picture is taken from the cache or decoded. A failure is told in
    // a box, posted when `later` (the sheet is being shown), else at once.
    void hold_picture(bool later = false);
    // The sheet is hidden: its picture stays in the cache only, which may drop it.
    void release_picture();
    // Shows a decoded raster; it is fitted into the widget shortly after unless preserve_zoom.
    void prepare_background(const QImage& img, bool preserve_zoom);
    // Reads a DXF file and shows its line work; the sheet takes the file's path and name.
    void load_dxf(const QString& filepath);
    // A large drawing is being read on a worker: it shows when the worker reports, provided
    // the sheet still holds the same drawing then.
    bool reading_dxf() const { return bool(dxf_read_); }
    // Zoom and offsets that show the whole raster centred in the widget.
    bool fit_image_to_canvas(); // true when it fitted and redrew
    // Turns the raster and the sheet's elements a quarter turn; nothing without a raster.
    void rotate_90_ccw();
    // Mirrors the sheet's elements about the vertical axis of their extent; false when the
    // sheet has nothing to mirror.
    bool mirror_surfaces_vertical();

    // The colour of a sheet without raster: the theme's home background, white when unreadable.
    QColor get_background_color() const;
    // Adds the background's items: the blank rectangle, the raster, the line work. Part of the
    // canvas's full redraw, after the world items were deleted.
    void draw();

    // The raster as decoded (not turned) and as shown (turned, premultiplied); an embedded
    // picture not held yet is decoded on asking. Null without a raster.
    QImage base_image() const;
    const QImage& display_image() const;
    // The sheet has a raster, decoded or not yet: its size is known.
    bool has_raster() const { return !unturned_size_.isEmpty(); }
    // Why the picture could not be made, as the sheet says; empty when it could.
    const QString& picture_error() const { return picture_error_; }
    const DxfRecords& dxf_entities() const { return dxf_entities_; }
    const std::vector<DxfText>& dxf_texts() const { return *dxf_texts_; }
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

    // Told the new drawing whenever the line work changes (the snap index listens): the DXF
    // records and a PDF sheet's segments as shown (turned with the picture).
    std::function<void(DxfRecords, const LineSegments&)> line_work_changed;
    const LineSegments& pdf_lines() const { return pdf_lines_; }
    // The segments of a stored line work as decoded elsewhere (on the worker that made it), for
    // the next sync with a plan holding that very text: it is not decoded again here.
    void hand_decoded_lines(const QByteArray& stored, LineSegments lines);
    // The item drawing a PDF sheet's lines over its picture, while it is on the canvas.
    std::optional<CanvasItemId> pdf_lines_item() const;

private:
    struct DxfRead {
        std::optional<DxfDrawing> drawing;
        QString error;
    };
    // Reads at once or, past the host's size, on a worker. `install` runs with the drawing;
    // from a worker only while the canvas shows the same plan and `source` is still its data.
    void read_dxf(qint64 size, std::function<DxfRead()> read, const QByteArray& source,
                  std::function<void(DxfDrawing)> install);
    void cancel_dxf_read();
    void take_dxf_read(DxfRead read, const std::function<void(DxfDrawing)>& install);
    // The steps of load_image: the plan's embedded drawing, no background, a file by its
    // extension (a picture, a drawing, a PDF page).
    void load_embedded_dxf(const QByteArray& base64);
    void clear_background();
    void load_file(const QString& path, int pdf_page);
    void load_raster_file(const QString& path);
    void load_pdf_page(const QString& path, int pdf_page);
    void install_dxf(DxfDrawing drawing);
    void apply_hidden(const std::vector<char>& hidden);
    // Brings the PDF line work in line with the plan's stored segments and rotation.
    void sync_pdf_lines();
    // Puts the PDF lines over the raster (replacing those shown), when both are there.
    void show_pdf_lines();
    // Shows the plan's rotation, coming from `previous`.
    void show_rotated(int previous);
    void show_error(const QString& title_key, const QString& text_key, const TrArgs& args);
    void remember(const Plan& plan);
    void clear_raster();
    bool load_embedded_picture(const Plan& plan, bool decode_now);
    QSize shown_size() const;
    RasterItem* raster_graphics_item() const;

    CanvasView& canvas_;
    QImage file_raster_;      // a raster read from a file, as decoded: nothing else names it
    QByteArray picture_text_; // the embedded text the picture is made from
    LineSegments pdf_lines_;
    std::shared_ptr<const DxfSegmentIndex> pdf_index_; // pdf_lines_ for drawing
    std::optional<CanvasItemId> pdf_lines_id_;
    QByteArray loaded_pdf_lines_;
    QByteArray handed_text_; // hand_decoded_lines: the text and its segments
    std::optional<LineSegments> handed_lines_;
    int pdf_lines_rotation_ = 0;
    QSize pdf_lines_size_;
    QSize unturned_size_;     // the raster's size before the plan's rotation
    QImage display_image_;
    QString picture_error_;
    bool error_told_ = false;
    std::unique_ptr<RasterCache> raster_cache_;
    std::optional<CanvasItemId> raster_id_, blank_id_;
    DxfRecords dxf_entities_;
    std::shared_ptr<const std::vector<DxfText>> dxf_texts_ =
        std::make_shared<std::vector<DxfText>>();
    std::vector<DxfLayer> dxf_layers_;
    std::shared_ptr<const std::vector<char>> hidden_ = std::make_shared<std::vector<char>>();
    std::shared_ptr<const DxfSegmentIndex> segments_;
    QTimer fit_job_;
    QPointer<QObject> dxf_read_;          // the worker's watcher, a child of the canvas
    QPointer<QProgressDialog> dxf_box_;

    // What the shown background was loaded from, to tell by sync_with what changed.
    QByteArray loaded_image_data_, loaded_dxf_data_;
    int shown_rotation_ = 0;
};

} // namespace veltrac
