/*
 * Pulls straight line segments and text out of a PDF page, and converts such segments to and from
 * a compact stored text. The two extract_pdf_page_vectors functions open a document of their own
 * and pass it to extract_from, which has Poppler draw the page into a LineWorkDev. That device
 * paints nothing: paths go through take_path, which flattens curves and leaves out glyph outlines
 * and hatches, and then through add, which drops duplicates and enforces the limit, while
 * characters are gathered into lines of text. encode_line_segments and decode_line_segments are a
 * pair and must change together.
 */
#include "pdf_vectors.h"

#include <GfxState.h>
#include <GlobalParams.h>
#include <OutputDev.h>
#include <PDFDoc.h>
#include <Stream.h>
#include <goo/GooString.h>

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_set>

namespace veltrac {

namespace {

// Poppler's global state, made once and kept for the process; its messages about damaged
// files are not ours to print.
void ensure_poppler()
{
    // Initialised once even when several worker threads arrive together, since the language guards
    // the first run of a static local.
    static GlobalParamsIniter initer([](ErrorCategory, Goffset, const char*) {});
    (void)initer;
}

constexpr double MIN_SEGMENT_PX = 0.25;   // shorter pieces are rounding noise
constexpr double FLATNESS_PX = 0.2;       // largest distance of a flattened curve from the curve
constexpr int MAX_CURVE_STEPS = 64;
// 0.2 px per dpi is 0.2 inch, or 5.08 mm: at 120 dpi a shape must be under 24 px both ways.
constexpr double GLYPH_MAX_PX_PER_DPI = 0.2; // a filled curved shape under 5 mm is a glyph
constexpr int HATCH_MIN_STROKES = 8;
constexpr qsizetype MAX_TEXT = 1 << 20; // characters of page text kept for the scale search

struct SegmentHash {
    std::size_t operator()(const LineSegment& s) const
    {
        std::array<std::uint32_t, 4> w;
        // Hashes the bit patterns, so LineSegment must begin with four packed floats, and values
        // that compare equal must have equal bits, which add sees to.
        std::memcpy(w.data(), &s, sizeof w);
        std::uint64_t h = 0x9e3779b97f4a7c15ull;
        for (std::uint32_t v : w)
            h = (h ^ v) * 0xff51afd7ed558ccdull;
        return std::size_t(h ^ (h >> 32));
    }
};

struct DevicePoint {
    double x, y;
};

// Receives every path Poppler draws and keeps its straight pieces in device pixels.
class LineWorkDev : public OutputDev {
public:
    LineWorkDev(const PdfVectorOptions& options) : options_(options) {}

    bool upsideDown() override { return true; }
    bool useDrawChar() override { return options_.want_text; }
    // Type 3 fonts draw their glyphs with page operators; reported as characters instead, they add
    // no paths to the line work.
    bool interpretType3Chars() override { return false; }
    bool needNonText() override { return true; }
    // Patterns and shadings are area fills (hatches, gradients): claiming them keeps Poppler
    // from breaking them into thousands of small paths, which are then simply not drawn.
    bool useTilingPatternFill() override { return true; }
    bool useShadedFills(int) override { return true; }
    bool tilingPatternFill(GfxState*, Gfx*, Catalog*, GfxTilingPattern*, const double*, int, int,
                           int, int, double, double) override
    {
        return true;
    }
    bool functionShadedFill(GfxState*, GfxFunctionShading*) override { return true; }
    bool axialShadedFill(GfxState*, GfxAxialShading*, double, double) override { return true; }
    bool radialShadedFill(GfxState*, GfxRadialShading*, double, double) override { return true; }
    bool gouraudTriangleShadedFill(GfxState*, GfxGouraudTriangleShading*) override
    {
        return true;
    }
    bool patchMeshShadedFill(GfxState*, GfxPatchMeshShading*) override { return true; }

    void stroke(GfxState* state) override { take_path(state, false); }
    void fill(GfxState* state) override { take_path(state, true); }
    void eoFill(GfxState* state) override { take_path(state, true); }

    void beginString(GfxState*, const GooString*) override { run_.clear(); }
    void endString(GfxState* state) override { end_run(state); }
    void drawChar(GfxState* state, double x, double y, double dx, double dy, double, double,
                  CharCode, int, const Unicode* u, int uLen) override
    {
        DevicePoint start, end;
        state->transform(x, y, &start.x, &start.y);
        state->transform(x + dx, y + dy, &end.x, &end.y);
        // run_ stays empty until a character brings Unicode, so the run starts at the first one
        // that does. Its direction is that of this character's advance; a zero advance counts as
        // left to right.
        if (run_.isEmpty()) {
            run_start_ = start;
            const double len = std::hypot(end.x - start.x, end.y - start.y);
            run_dir_ = len > 0 ? DevicePoint{(end.x - start.x) / len, (end.y - start.y) / len}
                               : DevicePoint{1, 0};
        }
        run_end_ = end;
        for (int i = 0; i < uLen; ++i) {
            const char32_t c = char32_t(u[i]);
            run_.append(QString::fromUcs4(&c, 1));
        }
    }

    bool over_limit() const { return over_; }
    bool should_stop() const { return over_ || (options_.cancel && *options_.cancel); }
    LineSegments take_segments() { return std::move(segments_); }
    QString take_text() { return std::move(text_); }

private:
    void end_run(GfxState* state)
    {
        const QString run = run_.simplified();
        run_.clear();
        if (run.isEmpty() || text_.size() > MAX_TEXT)
            return;
        const double size = std::max(1.0, state->getTransformedFontSize());
        // Runs that continue one another along the writing direction read as one line
        // ("1", ":", "50"), whatever the page's rotation.
        bool same_line = false;
        if (has_last_) {
            const double gx = run_start_.x - last_end_.x, gy = run_start_.y - last_end_.y;
            // The gap from the end of the last run is split along that run's writing direction and
            // across it. At size 10, a run starting 3 px further on and 1 px lower gives along 3
            // and across 1, within -5..20 and under 5, so it joins with a space.
            const double along = gx * last_dir_.x + gy * last_dir_.y;
            const double across = std::abs(gx * last_dir_.y - gy * last_dir_.x);
            same_line = across < size * 0.5 && along > -size * 0.5 && along < size * 2.0;
        }
        if (!text_.isEmpty())
            text_.append(same_line ? QLatin1Char(' ') : QLatin1Char('\n'));
        text_.append(run);
        has_last_ = true;
        last_end_ = run_end_;
        last_dir_ = run_dir_;
    }

    void add(DevicePoint a, DevicePoint b)
    {
        if (over_)
            return;
        // A NaN length is not less than the minimum, so the length test below would let it
        // through.
        if (!(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x)
              && std::isfinite(b.y)))
            return;
        if (std::hypot(b.x - a.x, b.y - a.y) < MIN_SEGMENT_PX)
            return;
        // + 0.0f: a negative zero compares equal to zero, so it must hash like it.
        LineSegment s{float(a.x) + 0.0f, float(a.y) + 0.0f, float(b.x) + 0.0f, float(b.y) + 0.0f};
        // A coordinate beyond float range would be stored as infinity, and the reader then
        // refuses the sheet's whole line work.
        if (!(std::isfinite(s.x1) && std::isfinite(s.y1) && std::isfinite(s.x2)
              && std::isfinite(s.y2)))
            return;
        // The same edge drawn twice (a shape filled, then stroked) is kept once.
        if (std::make_pair(s.x2, s.y2) < std::make_pair(s.x1, s.y1))
            s = {s.x2, s.y2, s.x1, s.y1};
        // Ends are ordered by x, then y, so (5,1)-(2,9) and (2,9)-(5,1) are both stored as
        // (2,9)-(5,1). Duplicates leave here and do not count towards the limit.
        if (!seen_.insert(s).second)
            return;
        // The first distinct segment past max_segments empties the list: the caller gets the flag
        // and no lines, not a partial drawing. over_ also makes should_stop end the page.
        if (segments_.size() >= options_.max_segments) {
            over_ = true;
            segments_ = {};
            seen_ = {};
            return;
        }
        segments_.push_back(s);
    }

    // Splits a cubic Bézier into n equal steps of t and appends the points after p0, which out
    // already holds. p0 is taken by value because it comes from out itself, whose storage may move
    // as points are added.
    static void flatten(DevicePoint p0, DevicePoint p1, DevicePoint p2, DevicePoint p3,
                        std::vector<DevicePoint>& out)
    {
        const double ax = p0.x - 2 * p1.x + p2.x, ay = p0.y - 2 * p1.y + p2.y;
        const double bx = p1.x - 2 * p2.x + p3.x, by = p1.y - 2 * p2.y + p3.y;
        // l is the larger second difference of the control points, which bounds how far a chord
        // can stray from the curve. With l = 20 the formula gives sqrt(0.75 * 20 / 0.2) = 8.66, so
        // 9 steps; beyond an l of about 1092 the cap of 64 applies and the distance may exceed
        // FLATNESS_PX.
        const double l = std::max(std::hypot(ax, ay), std::hypot(bx, by));
        // Bounded before the conversion: a curve spanning far beyond the page (or a NaN) would
        // not fit an int.
        const double steps = std::ceil(std::sqrt(0.75 * l / FLATNESS_PX));
        const int n = steps >= 1 ? int(std::min(steps, double(MAX_CURVE_STEPS))) : 1;
        for (int i = 1; i <= n; ++i) {
            const double t = double(i) / n, u = 1 - t;
            const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
            out.push_back({a * p0.x + b * p1.x + c * p2.x + d * p3.x,
                           a * p0.y + b * p1.y + c * p2.y + d * p3.y});
        }
    }

    // Brings the current path to device pixels, filters it as a whole and hands its pieces to add.
    // The filters judge the entire path, so nothing is added until its subpaths are converted.
    void take_path(GfxState* state, bool filled)
    {
        if (over_)
            return;
        const GfxPath* path = state->getPath();
        if (!path || path->getNumSubpaths() == 0)
            return;
        const int subpaths = path->getNumSubpaths();
        bool curved = false;
        double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
        // Each subpath as device points; a curve's control points replaced by its flattening.
        std::vector<std::vector<DevicePoint>> runs(static_cast<std::size_t>(subpaths));
        for (int i = 0; i < subpaths; ++i) {
            const GfxSubpath* sub = path->getSubpath(i);
            const int n = sub->getNumPoints();
            auto at = [&](int j) {
                DevicePoint p;
                state->transform(sub->getX(j), sub->getY(j), &p.x, &p.y);
                return p;
            };
            std::vector<DevicePoint>& run = runs[std::size_t(i)];
            if (n <= 0)
                continue;
            run.push_back(at(0));
            for (int j = 1; j < n;) {
                // A curve takes three points from j: two controls and its end. The bound on j + 2
                // keeps a truncated curve from being read past the subpath; its points then count
                // as straight.
                if (j + 2 < n && sub->getCurve(j)) {
                    flatten(run.back(), at(j), at(j + 1), at(j + 2), run);
                    curved = true;
                    j += 3;
                } else {
                    run.push_back(at(j));
                    ++j;
                }
            }
            // A filled outline is closed whether or not the path says so.
            if (filled && run.size() > 2
                && (run.front().x != run.back().x || run.front().y != run.back().y))
                run.push_back(run.front());
            for (const DevicePoint& p : run) {
                min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
                min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
            }
        }
        // Text turned into outlines: small filled shapes made of curves.
        const double glyph = GLYPH_MAX_PX_PER_DPI * options_.dpi;
        // Both extents must be small and a curve must be present: a small straight-edged fill,
        // such as an arrowhead, is kept, and so is a long thin curved one.
        if (filled && curved && max_x - min_x < glyph && max_y - min_y < glyph)
            return;
        // Judged within one path: parallel lines that are stroked one path at a time are kept.
        if (!filled && is_hatch(runs))
            return;
        for (const auto& run : runs)
            for (std::size_t k = 1; k < run.size(); ++k)
                add(run[k - 1], run[k]);
    }

    // Many separate single strokes all in one direction: a hatch drawn as lines.
    static bool is_hatch(const std::vector<std::vector<DevicePoint>>& runs)
    {
        if (int(runs.size()) < HATCH_MIN_STROKES)
            return false;
        double dir_x = 0, dir_y = 0;
        bool first = true;
        for (const auto& run : runs) {
            if (run.size() != 2)
                return false;
            double dx = run[1].x - run[0].x, dy = run[1].y - run[0].y;
            const double len = std::hypot(dx, dy);
            if (!(len > 0))
                return false;
            dx /= len, dy /= len;
            // Directions are compared with the first stroke, so the tolerance does not add up from
            // one to the next. The cross product of unit vectors is the sine of the angle: 0.01 is
            // about 0.57 degrees, and a reversed stroke just changes its sign.
            if (first) {
                dir_x = dx, dir_y = dy, first = false;
                continue;
            }
            // Parallel within about half a degree, either way round.
            if (std::abs(dx * dir_y - dy * dir_x) > 0.01)
                return false;
        }
        return true;
    }

    PdfVectorOptions options_;
    LineSegments segments_;
    std::unordered_set<LineSegment, SegmentHash> seen_;
    bool over_ = false;

    QString text_;
    QString run_;
    DevicePoint run_start_{0, 0}, run_end_{0, 0}, run_dir_{1, 0};
    bool has_last_ = false;
    DevicePoint last_end_{0, 0}, last_dir_{1, 0};
};

QString open_error(int code)
{
    switch (code) {
    case errOpenFile:
        return QStringLiteral("the file cannot be opened");
    case errBadCatalog:
        return QStringLiteral("its catalogue is damaged");
    case errDamaged:
        return QStringLiteral("the file is damaged");
    case errEncrypted:
        return QStringLiteral("the file is encrypted");
    default:
        return QStringLiteral("not a readable PDF (error %1)").arg(code);
    }
}

std::optional<PdfPageVectors> extract_from(PDFDoc& doc, int page, const PdfVectorOptions& options,
                                           QString* error)
{
    if (!doc.isOk()) {
        if (error)
            *error = open_error(doc.getErrorCode());
        return std::nullopt;
    }
    if (page < 1 || page > doc.getNumPages()) {
        if (error)
            *error = QStringLiteral("the PDF has no page %1").arg(page);
        return std::nullopt;
    }
    const double dpi = options.dpi > 0 ? options.dpi : 120;
    PdfPageVectors out;
    double w = doc.getPageMediaWidth(page), h = doc.getPageMediaHeight(page);
    const int rotate = ((doc.getPageRotate(page) % 360) + 360) % 360;
    if (rotate == 90 || rotate == 270)
        std::swap(w, h);
    // The picture's size as the renderer makes it: the box at the dpi, rounded up.
    out.width_px = int(std::ceil(std::clamp(w * dpi / 72.0, 0.0, 1e6)));
    // A page 842 points high at 120 dpi gives 842 * 120 / 72 = 1403.3, so 1404 px. The clamp keeps
    // the size of a damaged box within int.
    out.height_px = int(std::ceil(std::clamp(h * dpi / 72.0, 0.0, 1e6)));

    LineWorkDev dev(options);
    // Poppler calls this while drawing and stops the page when it returns true, on cancellation or
    // once the limit is passed.
    auto abort = [](void* data) { return static_cast<LineWorkDev*>(data)->should_stop(); };
    // The media box uncropped, as the page pictures are rendered.
    doc.displayPage(&dev, page, dpi, dpi, 0, true, false, false, abort, &dev);
    out.over_limit = dev.over_limit();
    out.segments = dev.take_segments();
    out.text = dev.take_text();
    // A cancelled page also comes back as a value, with what was gathered so far; the caller must
    // look at its own cancel flag.
    return out;
}

} // namespace

std::optional<PdfPageVectors> extract_pdf_page_vectors(const QString& pdf_path, int page,
                                                       const PdfVectorOptions& options,
                                                       QString* error)
{
    ensure_poppler();
    // Opened anew for each call, so threads extracting different pages share no document.
    PDFDoc doc(std::make_unique<GooString>(pdf_path.toLocal8Bit().toStdString()));
    return extract_from(doc, page, options, error);
}

std::optional<PdfPageVectors> extract_pdf_page_vectors(const QByteArray& pdf_bytes, int page,
                                                       const PdfVectorOptions& options,
                                                       QString* error)
{
    ensure_poppler();
    // The stream reads the bytes in place; they outlive the document.
    QByteArray bytes = pdf_bytes;
    bytes.detach();
    auto* stream = new MemStream(bytes.data(), 0, Goffset(bytes.size()), Object(objNull));
    // Takes over the stream and deletes it. It must stay declared after bytes, so that it is
    // destroyed first.
    PDFDoc doc(stream);
    return extract_from(doc, page, options, error);
}

std::optional<int> pdf_vector_page_count(const QString& pdf_path, QString* error)
{
    ensure_poppler();
    PDFDoc doc(std::make_unique<GooString>(pdf_path.toLocal8Bit().toStdString()));
    if (!doc.isOk()) {
        if (error)
            *error = open_error(doc.getErrorCode());
        return std::nullopt;
    }
    return doc.getNumPages();
}

QByteArray encode_line_segments(const LineSegments& segments)
{
    if (segments.empty())
        return {};
    // Four 32-bit floats per segment, so 1000 segments are 16,000 bytes before compression.
    // decode_line_segments depends on this order and size.
    QByteArray raw(qsizetype(segments.size() * 16), Qt::Uninitialized);
    char* out = raw.data();
    for (const LineSegment& s : segments)
        for (float v : {s.x1, s.y1, s.x2, s.y2}) {
            qToLittleEndian(v, out);
            out += 4;
        }
    return qCompress(raw, 6).toBase64();
}

std::optional<LineSegments> decode_line_segments(const QByteArray& base64)
{
    if (base64.isEmpty())
        return LineSegments{};
    const auto packed = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!packed || packed.decoded.size() < 4)
        return std::nullopt;
    // qCompress's header holds the length; refuse absurd ones before allocating.
    const quint32 declared = qFromBigEndian<quint32>(packed.decoded.constData());
    // The length must be whole segments of 16 bytes and at most 2^30 bytes, which is 67,108,864
    // segments.
    if (declared % 16 != 0 || declared > (1u << 30))
        return std::nullopt;
    const QByteArray raw = qUncompress(*packed);
    // A declared length of 0 passes the test above and stops here: an empty list is stored as an
    // empty text, not as compressed nothing.
    if (raw.size() != qsizetype(declared) || raw.isEmpty())
        return std::nullopt;
    LineSegments out(std::size_t(raw.size() / 16));
    const char* in = raw.constData();
    for (LineSegment& s : out) {
        for (float* v : {&s.x1, &s.y1, &s.x2, &s.y2}) {
            *v = qFromLittleEndian<float>(in);
            in += 4;
            if (!std::isfinite(*v))
                return std::nullopt;
        }
    }
    return out;
}

LineSegments rotate_line_segments(const LineSegments& segments, int w, int h, int rotation_deg)
{
    // -90 becomes 270 and 450 becomes 90; an angle that is no multiple of 90 falls to the default
    // below and leaves the points as they are.
    const int r = ((rotation_deg % 360) + 360) % 360;
    if (r == 0)
        return segments;
    const float fw = float(w), fh = float(h);
    auto map = [&](float x, float y) -> std::pair<float, float> {
        switch (r) {
        // A quarter turn anticlockwise in a picture whose y grows downwards: with w = 100, (30,
        // 10) goes to (10, 70), and the top right corner (100, 0) to the top left. 270 turns the
        // other way. w and h are the size before turning.
        case 90:
            return {y, fw - x};
        case 180:
            return {fw - x, fh - y};
        case 270:
            return {fh - y, x};
        default:
            return {x, y};
        }
    };
    LineSegments out;
    out.reserve(segments.size());
    for (const LineSegment& s : segments) {
        const auto [ax, ay] = map(s.x1, s.y1);
        const auto [bx, by] = map(s.x2, s.y2);
        out.push_back({ax, ay, bx, by});
    }
    return out;
}

} // namespace veltrac
