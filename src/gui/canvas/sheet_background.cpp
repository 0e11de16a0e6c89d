/*
 * Loads and shows what lies beneath a sheet's elements: a picture, a rendered PDF page with its
 * stored line work, or a DXF drawing. load_image picks the source, the loaders fill either the
 * raster fields or the DXF fields, and draw() turns these into canvas items. sync_with compares
 * the plan with what was last loaded and redoes just the part that differs. An embedded picture
 * can stay undecoded, known by its size alone, until hold_picture needs its pixels. A large DXF is
 * read on a worker thread, and its result is checked against the current sheet before it is
 * installed.
 */
#include "canvas/sheet_background.h"

#include "canvas_host.h"
#include "canvas_view.h"
#include "canvas/home_screen.h"
#include "dxf_handover.h"
#include "dxf_sheet.h"
#include "models.h"
#include "picture_cache.h"
#include "plan_image.h"
#include "poppler.h"
#include "prompter.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGraphicsRectItem>
#include <QPointer>
#include <QProgressDialog>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

namespace veltrac {

namespace {

// Copies of one snapshot share their bytes; only a real change pays for a comparison.
bool same_bytes(const QByteArray& a, const QByteArray& b)
{
    // Two empty arrays count as equal, so callers can stand in an empty array for a missing image
    // or drawing and get no difference when nothing was loaded either.
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

} // namespace

// A theme value that does not parse as a colour gives white, so the background brush has a valid
// colour.
QColor SheetBackground::get_background_color() const
{
    const QColor c(canvas_.app().theme_value(QStringLiteral("home_bg")));
    return c.isValid() ? c : QColor(Qt::white);
}

SheetBackground::SheetBackground(CanvasView& canvas)
    : canvas_(canvas), raster_cache_(std::make_unique<RasterCache>())
{
    // Starting a running timer restarts it, so several loads within 10 ms end in a single fit.
    fit_job_.setSingleShot(true);
    fit_job_.setInterval(10);
    QObject::connect(&fit_job_, &QTimer::timeout, &canvas_, [this] { fit_image_to_canvas(); });
}

SheetBackground::~SheetBackground()
{
    // The watcher is a child of the canvas and its slot holds this object; without the disconnect
    // a read that finishes later would call into a destroyed background.
    cancel_dxf_read();
}

// Notes the plan's bytes as loaded before the loading has succeeded. A damaged picture is
// therefore reported at the load and not again at each sync_with, which then finds no difference.
void SheetBackground::remember(const Plan& plan)
{
    cancel_dxf_read(); // what the sheet shows is loaded anew
    loaded_image_data_ = plan.image_data.value_or(QByteArray());
    loaded_dxf_data_ = plan.dxf_data.value_or(QByteArray());
    shown_rotation_ = plan.rotation_deg;
}

// Keeps segments that were already decoded for the next sync_pdf_lines, together with the text
// they came from. That call uses them up whether or not they fit.
void SheetBackground::hand_decoded_lines(const QByteArray& stored, LineSegments lines)
{
    handed_text_ = stored;
    handed_lines_ = std::move(lines);
}

void SheetBackground::sync_pdf_lines()
{
    const Plan* p = canvas_.plan();
    const QByteArray stored = p && p->pdf_segments ? *p->pdf_segments : QByteArray();
    // Both are emptied here, before the early return below, so segments left over from one sheet
    // cannot be taken for another's later on.
    std::optional<LineSegments> handed = std::exchange(handed_lines_, std::nullopt);
    const QByteArray handed_text = std::exchange(handed_text_, QByteArray());
    // Compares the address, not the content. handed_text_ has kept its buffer alive, so an equal
    // address means the same text; a mere copy with equal bytes costs one more decoding, nothing
    // worse.
    if (handed_text.constData() != stored.constData() || handed_text.size() != stored.size())
        handed.reset(); // segments of another text: this one is decoded here
    const int rotation = p ? p->rotation_deg : 0;
    // A turned sheet needs the picture's size to turn its lines; they follow once it is known.
    const QSize size = rotation % 360 == 0 ? QSize() : unturned_size_;
    // The size belongs to the key. A sheet turned by 90 whose picture size is unknown passes once
    // with an empty size and gets no lines; when the size becomes 800 x 600 the key differs and
    // the lines are built.
    if (same_bytes(stored, loaded_pdf_lines_) && rotation == pdf_lines_rotation_
        && size == pdf_lines_size_)
        return;
    loaded_pdf_lines_ = stored;
    pdf_lines_rotation_ = rotation;
    pdf_lines_size_ = size;
    pdf_lines_.clear();
    if (!stored.isEmpty() && (rotation % 360 == 0 || !size.isEmpty())) {
        // The key was stored above, so damaged text leaves the lines empty and prints its message
        // once, not at each later call with the same key.
        if (auto lines = handed ? std::move(handed) : decode_line_segments(stored))
            pdf_lines_ = rotate_line_segments(*lines, size.width(), size.height(), rotation);
        else
            std::fprintf(stderr, "Veltrac: the line work of sheet %s is damaged; it is left out\n",
                         qPrintable(p->name));
    }
    // A null index is what show_pdf_lines takes as no lines to draw.
    pdf_index_ = pdf_lines_.empty() ? nullptr : std::make_shared<const DxfSegmentIndex>(pdf_lines_);
    show_pdf_lines();
    if (line_work_changed)
        line_work_changed(visible_dxf_records(dxf_entities_, *hidden_), pdf_lines_);
}

// Brings the shown background in line with the plan after an edit or undo. The plan passed must be
// the canvas's current one, because sync_pdf_lines and the loaders read canvas_.plan() and not
// this argument.
void SheetBackground::sync_with(const Plan& plan)
{
    sync_pdf_lines();
    if (!same_bytes(plan.image_data.value_or(QByteArray()), loaded_image_data_)
        || !same_bytes(plan.dxf_data.value_or(QByteArray()), loaded_dxf_data_)) {
        // A hidden canvas reads just the picture's size now; decoding every sheet of a project at
        // once would cost time and memory.
        if (canvas_.isVisible())
            load_image();
        else
            load_when_shown();
        return;
    }
    if (!dxf_layers_.empty())
        apply_hidden(hidden_layer_mask(dxf_layers_, plan.dxf_hidden_layers));
    if (plan.rotation_deg == shown_rotation_)
        return;
    // The old turning is needed by show_rotated, which turns the pixels already shown by the
    // difference.
    const int previous = shown_rotation_;
    shown_rotation_ = plan.rotation_deg;
    if (!has_raster())
        return;
    show_rotated(previous);
    raster_cache_->zoom = -1;
    canvas_.snapping().clear_snap_state();
}

void SheetBackground::show_error(const QString& title_key, const QString& text_key,
                                 const TrArgs& args)
{
    canvas_.prompter().warn(&canvas_, canvas_.tr_key(title_key),
                                  canvas_.tr_key(text_key, args));
}

// Without a path the stored data decides: an embedded drawing wins over an embedded picture, and a
// sheet with neither is cleared. A given path wins over both, and an empty path clears the
// background.
void SheetBackground::load_image(const std::optional<QString>& path)
{
    Plan* p = canvas_.plan();
    if (!p)
        return;
    remember(*p);
    if (!path) {
        if (p->dxf_data && !p->dxf_data->isEmpty())
            return load_embedded_dxf(*p->dxf_data);
        if (p->image_data && !p->image_data->isEmpty()) {
            load_embedded_picture(*p, true);
            sync_pdf_lines();
            return;
        }
    }
    if (!path || path->isEmpty())
        return clear_background();
    load_file(*path, p->pdf_page);
}

void SheetBackground::load_embedded_dxf(const QByteArray& base64)
{
    if (auto drawing = take_handed_dxf_drawing(base64))
        return install_dxf(std::move(*drawing)); // read by the import that made the sheet
    // Qt's default decoding skips illegal characters and would pass altered bytes to the DXF
    // reader; this option makes damaged text fail here with its own message.
    const auto decoded =
        QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        show_error(QStringLiteral("error_dxf"), QStringLiteral("cannot_open_dxf_embedded"),
                   {{QStringLiteral("error"), canvas_.tr_key(QStringLiteral("base64_invalid"))}});
        return;
    }
    // Read from memory: no temporary file is left behind.
    read_dxf(
        decoded.decoded.size(),
        [bytes = *decoded, lang = canvas_.app().language()] {
            DxfRead read;
            read.drawing = read_dxf_drawing(bytes, &read.error, {}, lang);
            return read;
        },
        base64, [this](DxfDrawing drawing) { install_dxf(std::move(drawing)); });
}

void SheetBackground::clear_background()
{
    clear_raster();
    if (raster_id_)
        canvas_.delete_item(*raster_id_);
    raster_id_.reset();
    canvas_.labels().draw_scale_bar();
    canvas_.snapping().clear_snap_state();
}

void SheetBackground::load_file(const QString& path, int pdf_page)
{
    // The extension is what follows the last dot, in lower case: "Floor.v2.PDF" gives "pdf". A
    // name without a dot gives an empty extension and ends in the unsupported format message.
    const QString lower = path.toLower();
    const int dot = lower.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? lower.mid(dot + 1) : QString();
    static const QStringList raster = {"png", "jpg", "jpeg", "bmp", "gif", "tiff"};
    if (raster.contains(ext))
        load_raster_file(path);
    else if (ext == QLatin1String("dxf"))
        load_dxf(path);
    else if (ext == QLatin1String("pdf"))
        load_pdf_page(path, pdf_page);
    else
        show_error(QStringLiteral("unsupported_format"), QStringLiteral("unsupported_format_ext"),
                   {{QStringLiteral("ext"), ext}});
}

void SheetBackground::load_raster_file(const QString& path)
{
    QFile file(path);
    QString error;
    QImage img;
    if (!file.open(QIODevice::ReadOnly))
        error = file.errorString();
    else
        img = decode_plan_image(&file, &error, canvas_.app().language());
    // A null image stands for both failures, the file that does not open and the data that does
    // not decode; error holds the text of whichever happened. The background shown so far stays.
    if (img.isNull()) {
        show_error(QStringLiteral("error"), QStringLiteral("cannot_open_image"),
                   {{QStringLiteral("error"), error}});
        return;
    }
    prepare_background(img, false);
    // Only the old item goes here; the new one is made by the next draw(), from the raster that
    // prepare_background has just set.
    if (raster_id_)
        canvas_.delete_item(*raster_id_);
    raster_id_.reset();
    canvas_.labels().draw_scale_bar();
}

void SheetBackground::load_pdf_page(const QString& path, int pdf_page)
{
    QString error;
    PopplerOptions options;
    options.lang = canvas_.app().language();
    // The plan counts pages from 0 and Poppler from 1, so stored page 0 is asked for as page 1.
    const auto png = render_pdf_page_png(path, pdf_page + 1, 25, &error, options);
    QImage img;
    if (png)
        img = decode_plan_image(*png, &error, canvas_.app().language());
    if (img.isNull()) {
        show_error(QStringLiteral("error_pdf"), QStringLiteral("cannot_open_pdf"),
                   {{QStringLiteral("error"), error}});
        return;
    }
    prepare_background(img, false);
}

// The loading for a canvas that is not visible. Only an embedded picture can wait; a drawing or an
// empty sheet takes the ordinary way through load_image.
void SheetBackground::load_when_shown()
{
    Plan* p = canvas_.plan();
    if (!p)
        return;
    const bool drawing = p->dxf_data && !p->dxf_data->isEmpty();
    if (drawing || !p->image_data || p->image_data->isEmpty())
        return load_image();
    remember(*p);
    load_embedded_picture(*p, false);
    sync_pdf_lines(); // the stored line work snaps before the picture is first decoded
}

// The plan must have image data, which is dereferenced unchecked. On failure it reports the error
// and returns false before any raster field is touched.
bool SheetBackground::load_embedded_picture(const Plan& plan, bool decode_now)
{
    QString error;
    const QByteArray& text = *plan.image_data;
    QImage picture;
    std::optional<QSize> size;
    if (decode_now) {
        picture = picture_cache().picture(text, plan.rotation_deg, &error,
                                          canvas_.app().language());
        // The cache returns the picture already turned, while unturned_size_ needs the size before
        // turning: at 90 degrees a 600 x 800 result is noted as 800 x 600.
        if (!picture.isNull())
            size = plan.rotation_deg % 180 == 0 ? picture.size() : picture.size().transposed();
    } else {
        // The header tells the size; the pixels wait until the sheet is shown.
        size = picture_cache().take_noted_size(text);
        if (!size)
            size = sheet_picture_size(text, 0, &error, canvas_.app().language());
    }
    if (!size) {
        show_error(QStringLiteral("error_image"), QStringLiteral("cannot_open_image_embedded"),
                   {{QStringLiteral("error"), error}});
        return false;
    }
    // Has to precede the assignments, since it empties the same fields.
    clear_raster();
    picture_text_ = text;
    unturned_size_ = *size;
    display_image_ = picture;
    shown_rotation_ = plan.rotation_deg;
    *raster_cache_ = RasterCache{};
    fit_job_.start();
    return true;
}

// A raster comes either from a file (file_raster_) or from stored text (picture_text_); clearing
// both keeps the two from mixing. Resetting the error state lets the next picture report its own
// failure.
void SheetBackground::clear_raster()
{
    file_raster_ = QImage();
    picture_text_.clear();
    unturned_size_ = QSize();
    display_image_ = QImage();
    picture_error_.clear();
    error_told_ = false;
}

RasterItem* SheetBackground::raster_graphics_item() const
{
    const auto id = raster_item();
    return id ? dynamic_cast<RasterItem*>(canvas_.item(*id)) : nullptr;
}

// Decodes the embedded picture at first need and returns at once when there is none or it is
// already held. After a failure the image stays null, so each call tries again, but the message
// and the redraw are not repeated.
void SheetBackground::hold_picture(bool later)
{
    if (picture_text_.isEmpty() || !display_image_.isNull())
        return;
    QString error;
    const QImage picture
        = picture_cache().picture(picture_text_, shown_rotation_, &error, canvas_.app().language());
    if (picture.isNull()) {
        const bool first = picture_error_.isEmpty();
        picture_error_ = error;
        if (!error_told_) {
            // Set before the box opens: its event loop can lead back into this method, which would
            // otherwise open a second box.
            error_told_ = true;
            const QString title = canvas_.tr_key(QStringLiteral("error_image"));
            const QString text = canvas_.tr_key(QStringLiteral("cannot_open_image_embedded"),
                                                {{QStringLiteral("error"), error}});
            if (later) {
                // Not inside the show: a box runs its own event loop.
                QTimer::singleShot(0, &canvas_, [canvas = QPointer<CanvasView>(&canvas_), title,
                                                 text] {
                    if (canvas)
                        canvas->prompter().warn(canvas, title, text);
                });
            } else {
                canvas_.prompter().warn(&canvas_, title, text);
            }
        }
        if (first)
            canvas_.redraw_all(); // the sheet says it
        return;
    }
    display_image_ = picture;
    // While an error was set, draw() made no raster item, so recovery needs a full redraw.
    // Otherwise the item is already in place at the right size and just receives its pixels.
    if (!picture_error_.isEmpty()) {
        picture_error_.clear();
        error_told_ = false;
        canvas_.redraw_all();
    } else if (RasterItem* item = raster_graphics_item()) {
        item->set_image(display_image_);
    }
}

// Drops the pixels but keeps the text and size, from which hold_picture can restore them. A
// picture loaded from a file is left alone, as there is no stored text to decode it from again.
void SheetBackground::release_picture()
{
    if (picture_text_.isEmpty() || display_image_.isNull())
        return;
    display_image_ = QImage();
    if (RasterItem* item = raster_graphics_item())
        item->set_image(QImage());
    *raster_cache_ = RasterCache{};
}

const QImage& SheetBackground::display_image() const
{
    // The getter is const for its callers but may have to decode first. The image is still null if
    // that fails.
    const_cast<SheetBackground*>(this)->hold_picture();
    return display_image_;
}

QImage SheetBackground::base_image() const
{
    if (!file_raster_.isNull())
        return file_raster_;
    const QImage& shown = display_image();
    if (shown.isNull() || shown_rotation_ % 360 == 0)
        return shown;
    // The shown picture was turned by minus shown_rotation_, so turning it by plus the same angle
    // restores the original position.
    return shown.transformed(QTransform().rotate(shown_rotation_), Qt::FastTransformation);
}

// Needs no decoded pixels: an 800 x 600 picture is 600 x 800 at 90 or 270 degrees and unchanged at
// 180.
QSize SheetBackground::shown_size() const
{
    return shown_rotation_ % 180 == 0 ? unturned_size_ : unturned_size_.transposed();
}

// Shows the raster at the plan's rotation; previous is the turning that display_image_ has now.
// Going from 0 to 90 turns it by -90, which is counter-clockwise on screen, and going back turns
// it by +90.
void SheetBackground::show_rotated(int previous)
{
    // Its destructor runs at each of the returns below, after the new rotation is set, so the PDF
    // lines follow the picture on every path.
    struct After {
        SheetBackground* self;
        ~After() { self->sync_pdf_lines(); }
    } after{this};
    const int rotation = canvas_.plan() ? canvas_.plan()->rotation_deg : 0;
    shown_rotation_ = rotation;
    if (!file_raster_.isNull()) {
        const QImage display = rotation % 360 == 0
            ? file_raster_
            : file_raster_.transformed(QTransform().rotate(-rotation), Qt::FastTransformation);
        // Qt's raster painting is fastest with premultiplied ARGB. The turning starts from the
        // untouched file image each time.
        display_image_ = display.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return;
    }
    // Nothing to turn yet; shown_rotation_ is already set, so hold_picture will decode at the new
    // angle.
    if (picture_text_.isEmpty() || display_image_.isNull())
        return; // made when the sheet is shown
    PictureCache& cache = picture_cache();
    if (cache.contains(picture_text_, rotation)) {
        display_image_ = cache.picture(picture_text_, rotation, nullptr);
        return;
    }
    // Quarter turns move pixels only: turning what is shown gives the picture decoded anew.
    display_image_ = display_image_.transformed(QTransform().rotate(previous - rotation),
                                                Qt::FastTransformation);
    if (display_image_.isNull())
        return hold_picture();
    cache.insert(picture_text_, rotation, display_image_);
}

// Expects a non-null image. The plan's rotation is applied, so a file placed on a turned sheet
// appears turned; the 0 passed below has no effect on a file raster.
void SheetBackground::prepare_background(const QImage& img, bool preserve_zoom)
{
    clear_raster();
    file_raster_ = img;
    unturned_size_ = img.size();
    show_rotated(0);
    *raster_cache_ = RasterCache{};
    if (!preserve_zoom)
        fit_job_.start();
}

// Writes the fitted zoom and offsets into the plan itself. With no raster, or no view from
// fit_view, it returns false and leaves the view alone.
bool SheetBackground::fit_image_to_canvas()
{
    if (!has_raster())
        return false;
    const QSize size = shown_size();
    const auto v = fit_view(canvas_.width(), canvas_.height(), size.width(), size.height());
    if (!v)
        return false;
    if (Plan* p = canvas_.plan()) {
        p->zoom = v->zoom;
        p->offset_x = v->offset_x;
        p->offset_y = v->offset_y;
    }
    raster_cache_->zoom = -1;
    canvas_.redraw_all();
    return true;
}

void SheetBackground::install_dxf(DxfDrawing drawing)
{
    canvas_.delete_tag(QStringLiteral("dxf"));
    const Plan* p = canvas_.plan();
    // Asked while the drawing is still whole, since the next line moves its records out.
    const bool never_shown = p && has_first_dxf_view(*p, drawing);
    dxf_entities_ = std::move(drawing.records);
    // Placed before the index is built and the listener called, so drawing and snapping see the
    // same coordinates.
    if (p)
        place_dxf_records(dxf_entities_, p->dxf_placement);
    if (p)
        place_dxf_texts(drawing.texts, p->dxf_placement);
    dxf_texts_ = std::make_shared<const std::vector<DxfText>>(std::move(drawing.texts));
    dxf_layers_ = std::move(drawing.layers);
    // Built from dxf_layers_, so the new layers must already be stored.
    hidden_ = std::make_shared<const std::vector<char>>(
        hidden_layer_mask(dxf_layers_, p ? p->dxf_hidden_layers : std::nullopt));
    segments_ = std::make_shared<const DxfSegmentIndex>(dxf_entities_);
    if (line_work_changed)
        line_work_changed(visible_dxf_records(dxf_entities_, *hidden_), pdf_lines_);
    canvas_.redraw_all();
    canvas_.labels().draw_scale_bar();
    if (canvas_.navigation().fit_pending())
        canvas_.navigation().fit_to_sheet(); // a drawing read on a worker arrives after the sheet's fit
    else if (never_shown)
        canvas_.navigation().fit_until_view_changed(); // its view was made for no window
}

// An equal mask changes nothing, so a sync_with that follows set_hidden_layers does not redraw a
// second time.
void SheetBackground::apply_hidden(const std::vector<char>& hidden)
{
    if (hidden == *hidden_)
        return;
    hidden_ = std::make_shared<const std::vector<char>>(hidden);
    canvas_.redraw_all();
    // The snap search follows after the picture: rebuilding its index may take a moment.
    QTimer::singleShot(0, &canvas_, [this, shown = hidden_] {
        // Compares pointers: after three changes before the event loop turns, only the last post
        // finds its own mask, and the index is rebuilt once.
        if (shown == hidden_ && line_work_changed)
            line_work_changed(visible_dxf_records(dxf_entities_, *hidden_), pdf_lines_);
    });
    canvas_.snapping().clear_snap_state();
}

void SheetBackground::set_hidden_layers(const std::vector<char>& hidden)
{
    if (Plan* p = canvas_.plan())
        p->dxf_hidden_layers = hidden_layer_names(dxf_layers_, hidden);
    apply_hidden(hidden);
}

void SheetBackground::load_dxf(const QString& filepath)
{
    // For the later check, the source is the drawing the sheet holds now, not the file: if that is
    // replaced while the worker reads, the file's result is dropped.
    const Plan* p = canvas_.plan();
    read_dxf(
        QFileInfo(filepath).size(),
        [filepath, lang = canvas_.app().language()] {
            DxfRead read;
            read.drawing = read_dxf_drawing_file(filepath, &read.error, {}, lang);
            return read;
        },
        p && p->dxf_data ? *p->dxf_data : QByteArray(),
        [this, filepath](DxfDrawing drawing) {
            // The plan is fetched again because this may run much later. Path and name change only
            // after a successful read; "site.v2.dxf" gives the name "site.v2".
            if (Plan* plan = canvas_.plan()) {
                plan->filepath = filepath;
                plan->name = QFileInfo(filepath).completeBaseName();
            }
            install_dxf(std::move(drawing));
        });
}

// Starts one read at a time, dropping an earlier one. Without a limit, or with a size below it,
// the drawing is read and installed before this returns; a size equal to the limit already goes to
// the worker.
void SheetBackground::read_dxf(qint64 size, std::function<DxfRead()> read,
                               const QByteArray& source, std::function<void(DxfDrawing)> install)
{
    cancel_dxf_read();
    const std::optional<qint64> limit = canvas_.app().dxf_background_read_bytes();
    if (!limit || size < *limit)
        return take_dxf_read(read(), install);
    // The window goes on meanwhile: timers, autosave and queued PDF pages run, and the user
    // may switch sheets, undo, or replace the project. The result is checked when it comes.
    auto* box = new QProgressDialog(canvas_.tr_key(QStringLiteral("dxf_loading")), QString(), 0, 0,
                                    canvas_.window());
    box->setObjectName(QStringLiteral("dxf_progress"));
    box->setWindowModality(Qt::NonModal);
    box->setCancelButton(nullptr);
    // Shows the box at once instead of after Qt's default delay.
    box->setMinimumDuration(0);
    box->show();
    dxf_box_ = box;
    auto* watcher = new QFutureWatcher<DxfRead>(&canvas_);
    dxf_read_ = watcher;
    // Connected before setFuture, so that the finished signal of a very quick read is not missed.
    QObject::connect(
        watcher, &QFutureWatcherBase::finished, &canvas_,
        [this, watcher, plan_id = canvas_.plan_id(), source, install = std::move(install)] {
            // The result is taken before cancel_dxf_read gives up the watcher. Cancelling ahead of
            // the checks closes the progress box even when the result is then dropped.
            DxfRead result = watcher->future().takeResult();
            cancel_dxf_read();
            const Plan* p = canvas_.plan();
            if (canvas_.plan_id() != plan_id || !p
                || !same_bytes(p->dxf_data.value_or(QByteArray()), source))
                return; // the sheet holds another drawing by now
            take_dxf_read(std::move(result), install);
        });
    // The worker owns copies of what it reads: nothing of the canvas is shared with it.
    watcher->setFuture(QtConcurrent::run(std::move(read)));
}

void SheetBackground::cancel_dxf_read()
{
    if (dxf_read_) {
        dxf_read_->disconnect(); // an abandoned worker finishes alone; its result is dropped
        // This also runs inside the watcher's own finished signal, where deleting it directly
        // would destroy the sender during its call.
        dxf_read_->deleteLater();
        dxf_read_ = nullptr;
    }
    if (dxf_box_) {
        dxf_box_->hide();
        dxf_box_->deleteLater();
        dxf_box_ = nullptr;
    }
}

// Both ways of reading end here. On an error install is not called, so the sheet's drawing, path
// and name stay as they were.
void SheetBackground::take_dxf_read(DxfRead read, const std::function<void(DxfDrawing)>& install)
{
    if (!read.drawing) {
        show_error(QStringLiteral("error_dxf"), QStringLiteral("cannot_load_file"),
                   {{QStringLiteral("error"), read.error}});
        return;
    }
    install(std::move(*read.drawing));
}

// In unzoomed picture pixels. It has meaning only with a raster, as an unset QSize is -1 x -1.
Point SheetBackground::world_center() const
{
    const QSize size = shown_size();
    return {size.width() / 2.0, size.height() / 2.0};
}

// A raster takes precedence; a drawing counts with its visible layers only. With neither, the
// rectangle is empty.
QRectF SheetBackground::extents() const
{
    if (has_raster())
        return QRectF(QPointF(0, 0), QSizeF(shown_size()));
    if (segments_ && segments_->size() > 0)
        return segments_->visible_bounds(*hidden_);
    return {};
}

void SheetBackground::rotate_90_ccw()
{
    Plan* p = canvas_.plan();
    if (!p || !has_raster())
        return;
    // Must be read before show_rotated swaps the sides. For 800 x 600 the centre moves from (400,
    // 300) to (300, 400), and the surfaces need both points to stay on the picture.
    const Point c0 = world_center();
    const int previous = p->rotation_deg;
    p->rotation_deg = (p->rotation_deg + 90) % 360;
    show_rotated(previous);
    const Point c1 = world_center();
    rotate_plan_surfaces_90_ccw(canvas_.project(), canvas_.plan_id(), c0, c1);
    const QSize size = shown_size();
    // Centres the turned picture at the same zoom: 600 pixels at zoom 1.5 take 900, which leaves
    // an offset of 50 in a canvas 1000 wide.
    p->offset_x = (canvas_.width() - size.width() * p->zoom) / 2;
    p->offset_y = (canvas_.height() - size.height() * p->zoom) / 2;
    canvas_.snapping().clear_snap_state();
    raster_cache_->zoom = -1;
    canvas_.redraw_all();
}

// Mirrors the plan's surfaces only; the picture and the line work stay as they are.
bool SheetBackground::mirror_surfaces_vertical()
{
    if (!mirror_plan_surfaces_vertical(canvas_.project(), canvas_.plan_id()))
        return false;
    canvas_.redraw_all();
    return true;
}

// The stored id may outlive its item, so it counts only while the canvas still knows it.
std::optional<CanvasItemId> SheetBackground::raster_item() const
{
    if (raster_id_ && canvas_.item(*raster_id_))
        return raster_id_;
    return std::nullopt;
}

std::optional<CanvasItemId> SheetBackground::pdf_lines_item() const
{
    if (pdf_lines_id_ && canvas_.item(*pdf_lines_id_))
        return pdf_lines_id_;
    return std::nullopt;
}

void SheetBackground::show_pdf_lines()
{
    if (const auto shown = pdf_lines_item())
        canvas_.delete_item(*shown);
    pdf_lines_id_.reset();
    const auto raster = raster_item();
    if (!pdf_index_ || !raster)
        return;
    // Above zoom 1 the picture is enlarged and blurs; the lines it was rendered from stay sharp.
    auto* item = new DxfLinesItem(pdf_index_, QColor(20, 20, 20));
    item->set_min_zoom(1.0);
    pdf_lines_id_ = canvas_.add_world_item(item, {QStringLiteral("pdf_lines"), QStringLiteral("world")});
    // The order sets the stacking: the lines go to the bottom first, then the raster beneath them.
    // Swapped, the picture would cover its lines.
    canvas_.lower_item(*pdf_lines_id_);
    canvas_.lower_item(*raster);
}

void SheetBackground::draw()
{
    // The ids are dropped without deleting anything, so the items of the previous drawing must
    // already be gone from the canvas.
    raster_id_.reset();
    pdf_lines_id_.reset();
    const int w = canvas_.width(), h = canvas_.height();
    const bool raster = has_raster() && picture_error_.isEmpty();
    if (w > 0 && h > 0 && !raster) {
        if (blank_id_)
            canvas_.delete_item(*blank_id_);
        auto* rect = new QGraphicsRectItem(0, 0, w, h);
        rect->setBrush(canvas_.is_home() ? canvas_.home_screen().bg_color
                                         : get_background_color());
        rect->setPen(Qt::NoPen);
        blank_id_ = canvas_.add_screen_item(rect, {QStringLiteral("background")});
        canvas_.lower_item(*blank_id_);
    }
    if (raster && blank_id_) {
        // A sheet with a raster shows the canvas's own background around it.
        canvas_.delete_item(*blank_id_);
        blank_id_.reset();
    }
    if (raster) {
        // Placed at its size also before it is decoded: the sheet's extent stays what it is.
        raster_id_ = canvas_.add_world_item(
            new RasterItem(display_image_, raster_cache_.get(), shown_size()),
            {QStringLiteral("world")});
        canvas_.lower_item(*raster_id_);
        // Needs raster_id_ from just above, as it draws no lines without a raster item.
        show_pdf_lines();
    }
    if (!picture_error_.isEmpty() && w > 0 && h > 0) {
        auto* text = new ScreenTextItem(
            canvas_.tr_key(QStringLiteral("picture_not_shown"),
                           {{QStringLiteral("error"), picture_error_}}),
            QFont(), QColor(190, 30, 30), ScreenTextItem::Anchor::Center);
        text->setPos(w / 2.0, h / 2.0);
        canvas_.add_screen_item(text, {QStringLiteral("ui"), QStringLiteral("picture_error")});
    }
    if (segments_ && segments_->size() > 0)
        canvas_.add_world_item(new DxfLinesItem(segments_, canvas_.app().get_dxf_color(), hidden_),
                               {QStringLiteral("dxf"), QStringLiteral("world")});
    // Unlike segments_, the pointer itself is not tested: it must refer to a list, if an empty
    // one, even when no drawing is loaded.
    if (!dxf_texts_->empty())
        canvas_.add_world_item(
            new DxfTextsItem(dxf_texts_, canvas_.app().get_dxf_color(), hidden_),
            {QStringLiteral("dxf"), QStringLiteral("dxf_texts"), QStringLiteral("world")});
}

} // namespace veltrac
