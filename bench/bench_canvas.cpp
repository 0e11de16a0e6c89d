// Canvas speed, each case beside its floor or peer in the same program, on a 1920 x 1080 view:
//  - a sheet of 2000 elements with code, segment-length and area labels: one pan frame at
//    zoom 2 against the same sheet without segment labels; a full redraw (rebuild + frame) at
//    zoom 2 and with every element visible, each against the sheet without segment labels, with
//    the graphics items per element counted;
//  - a pan step of 50 pixels in the shown view (what the screen repaints) against a full
//    repaint of the same view;
//  - a zoom step of the shown view after a pan step (which parks the elements outside the
//    view, the zoom bringing them back) against a zoom step alone;
//  - a pan frame of a 7000 x 5000 raster at zoom 0.2 against scaling the visible part with a
//    plain QImage::scaled each frame;
//  - a DXF of about 70 MB (lines, polylines, arcs, circles, ellipses, splines and 12,000 block
//    references, nested, mirrored and in arrays): loading into records against a line scan that
//    only splits the lines and converts group codes and values (the floor) and against ezdxf
//    reading the same file, with the peak memory of a load against the file's size; a pan
//    frame at zoom 2 against QPainter drawing just the visible segments inside the same clip
//    rectangle (the two frames in turns); hiding a layer, its redraw and frame, against one
//    frame at 60 Hz.
// The large DXF is generated once by make_big_dxf.py (python3-ezdxf) into the temp folder.

#include "bench_goals.h"
#include "../tests/peak_memory.h"
#include "canvas/canvas_items.h"
#include "canvas_view.h"
#include "dxf_reader.h"
#include "models.h"
#include "../tests/gui/fake_host.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPaintEvent>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStyleOptionGraphicsItem>

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <memory>

using namespace veltrac;

namespace {

const QSize VIEW(1920, 1080);

struct Sheet {
    FakeHost host;
    Project project;
    QString plan_id;
    std::unique_ptr<CanvasView> canvas;
    QImage frame{VIEW, QImage::Format_ARGB32_Premultiplied};

    explicit Sheet(bool segment_labels)
    {
        Plan plan(QStringLiteral("bench"));
        plan_id = plan.id;
        project.plans.insert(plan);
        QRandomGenerator rng(7);
        // 50 x 40 cells of 40 plan units, one element of 4 to 8 vertices in each.
        for (int i = 0; i < 2000; ++i) {
            const double cx = (i % 50) * 40 + 20, cy = (i / 50) * 40 + 20;
            const int n = 4 + int(rng.bounded(5));
            Surface s;
            s.kind = SurfaceKind(i % 5);
            s.code = QStringLiteral("Mu-%1").arg(i + 1);
            s.show_lengths = segment_labels;
            Geometry g;
            g.source = plan_id;
            g.type = QStringLiteral("polygon");
            g.label = s.code;
            for (int k = 0; k < n; ++k) {
                const double a = 2 * M_PI * k / n;
                const double r = 12 + rng.bounded(6.0);
                g.points.push_back(Point{cx + r * std::cos(a), cy + r * std::sin(a)});
            }
            s.geometry = g;
            project.surfaces.push_back(std::move(s));
        }
        canvas = std::make_unique<CanvasView>(host, project, plan_id);
        canvas->resize(VIEW);
    }
    void paint_frame()
    {
        frame.fill(Qt::white);
        QPainter p(&frame);
        canvas->canvas_scene()->render(&p, QRectF(QPointF(0, 0), QSizeF(VIEW)),
                                       QRectF(QPointF(0, 0), QSizeF(VIEW)));
    }
};

void pan_frames(benchmark::State& state, bool segment_labels)
{
    Sheet sheet(segment_labels);
    sheet.canvas->set_view({2.0, -300, -200});
    sheet.canvas->redraw_all();
    sheet.paint_frame();
    double dx = 1;
    for (auto _ : state) {
        sheet.canvas->navigation().pan_by(dx, 0);
        dx = -dx;
        sheet.paint_frame();
    }
}

void BM_ElementsPan_Zoom2(benchmark::State& state) { pan_frames(state, true); }
void BM_ElementsPan_Zoom2_NoSegmentLabels(benchmark::State& state) { pan_frames(state, false); }

void redraw_frames(benchmark::State& state, bool segment_labels, double zoom)
{
    Sheet sheet(segment_labels);
    sheet.canvas->set_view({zoom, zoom == 2.0 ? -300.0 : 10.0, zoom == 2.0 ? -200.0 : 10.0});
    for (auto _ : state) {
        sheet.canvas->redraw_all();
        sheet.paint_frame();
    }
    state.counters["items_per_element"] =
        double(sheet.canvas->canvas_scene()->items().size()) / double(sheet.project.surfaces.size());
}

void BM_ElementsFullRedraw_Zoom2(benchmark::State& s) { redraw_frames(s, true, 2.0); }
void BM_ElementsFullRedraw_Zoom2_Floor(benchmark::State& s) { redraw_frames(s, false, 2.0); }
// 2000 x 1600 plan units fit into 1920 x 1080 at about 0.66.
void BM_ElementsFullRedraw_AllVisible(benchmark::State& s) { redraw_frames(s, true, 0.66); }
void BM_ElementsFullRedraw_AllVisible_Floor(benchmark::State& s) { redraw_frames(s, false, 0.66); }

// The sheet in a shown window, painted the way the screen is: the view's own paint events, with
// the share of the view each one repaints.
struct ShownSheet {
    Sheet sheet{true};
    qint64 painted_px = 0;
    int paints = 0;

    class PaintCounter : public QObject {
    public:
        explicit PaintCounter(ShownSheet& owner) : owner_(owner) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint) {
                for (const QRect& r : static_cast<QPaintEvent*>(e)->region())
                    owner_.painted_px += qint64(r.width()) * r.height();
                ++owner_.paints;
            }
            return false;
        }

    private:
        ShownSheet& owner_;
    } counter{*this};

    ShownSheet()
    {
        CanvasView& c = *sheet.canvas;
        c.viewport()->installEventFilter(&counter);
        c.show();
        c.set_view({2.0, -300, -200});
        c.redraw_all();
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void report(benchmark::State& state)
    {
        state.counters["painted_share"] = paints == 0 ? 0.0
            : double(painted_px) / double(state.iterations())
                / (double(VIEW.width()) * VIEW.height());
    }
};

void BM_ViewPanStep50(benchmark::State& state)
{
    ShownSheet shown;
    double dx = 50;
    shown.painted_px = 0;
    for (auto _ : state) {
        shown.sheet.canvas->navigation().pan_by(dx, 0);
        dx = -dx;
        shown.settle();
    }
    shown.report(state);
}

void BM_ViewFullRepaint(benchmark::State& state)
{
    ShownSheet shown;
    shown.painted_px = 0;
    for (auto _ : state)
        shown.sheet.canvas->viewport()->repaint();
    shown.report(state);
}

// A zoom step of the shown view (what the screen repaints), alternately in and out...
void zoom_steps(benchmark::State& state, bool pan_between)
{
    ShownSheet shown;
    CanvasView& c = *shown.sheet.canvas;
    const ViewTransform start = c.view();
    double dx = 50;
    bool in = true;
    for (auto _ : state) {
        if (pan_between) {
            // ... after a pan, which leaves the elements outside the view parked ...
            c.navigation().pan_by(dx, 0);
            dx = -dx;
            shown.settle();
        }
        ViewTransform v = c.view();
        v.zoom = in ? start.zoom * 1.25 : start.zoom;
        in = !in;
        c.set_view(v);
        shown.settle();
    }
}

void BM_ViewZoomStep_AfterPan(benchmark::State& state) { zoom_steps(state, true); }
// ... against a zoom step alone and a pan step.
void BM_ViewZoomStep(benchmark::State& state) { zoom_steps(state, false); }

QImage big_raster()
{
    QImage img(7000, 5000, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = qRgb((x * 7) & 255, (y * 3) & 255, (x ^ y) & 255);
    }
    return img;
}

// A pan frame of the raster item at zoom 0.2 (its scaled copy is made once, then drawn)...
void BM_RasterPan_Zoom02(benchmark::State& state)
{
    static const QImage img = big_raster();
    RasterCache cache;
    RasterItem item(img, &cache);
    QImage frame(VIEW, QImage::Format_ARGB32_Premultiplied);
    double dx = 1;
    for (auto _ : state) {
        frame.fill(Qt::white);
        QPainter p(&frame);
        p.setClipRect(QRect(QPoint(0, 0), VIEW));
        p.setTransform(QTransform(0.2, 0, 0, 0.2, 100 + dx, 40));
        dx = -dx;
        QStyleOptionGraphicsItem option;
        option.exposedRect = item.boundingRect();
        item.paint(&p, &option, nullptr);
    }
    state.counters["rebuilds"] = cache.rebuilds;
}

// ... against scaling the visible part of the raster for each frame.
void BM_RasterPan_Zoom02_ScaleVisiblePart(benchmark::State& state)
{
    static const QImage img = big_raster();
    QImage frame(VIEW, QImage::Format_ARGB32_Premultiplied);
    double dx = 1;
    for (auto _ : state) {
        frame.fill(Qt::white);
        QPainter p(&frame);
        p.setClipRect(QRect(QPoint(0, 0), VIEW));
        const QImage scaled =
            img.scaled(1400, 1000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        p.drawImage(QPointF(100 + dx, 40), scaled);
        dx = -dx;
    }
}

QString big_dxf_path()
{
    const QString dir = QDir::temp().filePath(QStringLiteral("veltrac_bench"));
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(QStringLiteral("big_entities.dxf"));
    if (!QFileInfo::exists(path)) {
        const QString script = QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(
            QStringLiteral("make_big_dxf.py"));
        QProcess::execute(QStringLiteral("/usr/bin/python3"), {script, path});
    }
    return path;
}

void BM_DxfLoad_Big(benchmark::State& state)
{
    const QString path = big_dxf_path();
    // First, while the process holds no drawing: the growth is the load's alone.
    const qint64 size = QFileInfo(path).size();
    const qint64 peak = peak_memory::peak_growth([&] {
        QString error;
        return read_dxf_drawing_file(path, &error).has_value();
    });
    for (auto _ : state) {
        QString error;
        auto records = read_dxf_file(path, &error);
        if (!records) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        benchmark::DoNotOptimize(records->data());
    }
    state.counters["peak_over_file"] = double(peak) / double(size);
    state.counters["file_MB"] = double(size) / 1e6;
}

// Reading the file's lines and converting every group code and value, nothing kept.
void BM_DxfLoad_LineScanFloor(benchmark::State& state)
{
    const QString path = big_dxf_path();
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot open");
            return;
        }
        std::string buffer;
        double sum = 0;
        long long groups = 0;
        std::size_t keep = 0;
        constexpr qint64 CHUNK = qint64(4) << 20;
        bool code_line = true;
        int code = 0;
        for (;;) {
            buffer.resize(keep + std::size_t(CHUNK));
            const qint64 n = file.read(buffer.data() + keep, CHUNK);
            buffer.resize(keep + std::size_t(std::max<qint64>(n, 0)));
            std::string_view rest(buffer);
            for (auto nl = rest.find('\n'); nl != std::string_view::npos; nl = rest.find('\n')) {
                std::string_view line = rest.substr(0, nl);
                rest.remove_prefix(nl + 1);
                while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                    line.remove_suffix(1);
                while (!line.empty() && line.front() == ' ')
                    line.remove_prefix(1);
                if (code_line) {
                    std::from_chars(line.data(), line.data() + line.size(), code);
                } else if (code >= 10 && code < 60) {
                    double v = 0;
                    std::from_chars(line.data(), line.data() + line.size(), v);
                    sum += v;
                } else if (code >= 60 && code < 100) {
                    long long v = 0;
                    std::from_chars(line.data(), line.data() + line.size(), v);
                    sum += double(v);
                }
                groups += code_line ? 0 : 1;
                code_line = !code_line;
            }
            keep = rest.size();
            std::memmove(buffer.data(), rest.data(), keep);
            if (n <= 0)
                break;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(groups);
    }
}

void BM_DxfLoad_Big_Ezdxf(benchmark::State& state)
{
    const QString path = big_dxf_path();
    for (auto _ : state) {
        const int rc = QProcess::execute(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QStringLiteral("import sys, ezdxf; ezdxf.readfile(sys.argv[1])"),
             path});
        if (rc != 0) {
            state.SkipWithError("ezdxf not available");
            return;
        }
    }
}

struct DxfSheet {
    FakeHost host;
    Project project;
    std::unique_ptr<CanvasView> canvas;
    QImage frame{VIEW, QImage::Format_ARGB32_Premultiplied};
    DxfSheet()
    {
        Plan plan(QStringLiteral("dxf"));
        const QString id = plan.id;
        project.plans.insert(plan);
        canvas = std::make_unique<CanvasView>(host, project, id);
        canvas->resize(VIEW);
        canvas->background().load_dxf(big_dxf_path());
        canvas->set_view({2.0, -15000, -15000});
    }
    void render()
    {
        frame.fill(Qt::white);
        QPainter p(&frame);
        canvas->canvas_scene()->render(&p, QRectF(QPointF(0, 0), QSizeF(VIEW)),
                                       QRectF(QPointF(0, 0), QSizeF(VIEW)));
    }
};

// Hiding (and showing again) the furniture layer: the redraw it causes and the next frame.
void BM_DxfHideLayer(benchmark::State& state)
{
    DxfSheet sheet;
    std::vector<char> hidden = sheet.canvas->background().hidden_layers();
    const auto& layers = sheet.canvas->background().dxf_layers();
    std::size_t furniture = 0;
    for (std::size_t i = 0; i < layers.size(); ++i)
        if (layers[i].name == QLatin1String("furniture"))
            furniture = i;
    for (auto _ : state) {
        hidden[furniture] = !hidden[furniture];
        sheet.canvas->background().set_hidden_layers(hidden);
        sheet.render();
        state.PauseTiming();
        QCoreApplication::processEvents(); // the snap index follows, after the frame
        state.ResumeTiming();
    }
}

// The floor of a DXF pan frame: the segments visible in the sheet's view drawn straight with
// the painter, under the clip rectangle the scene's render uses.
struct VisibleSegments {
    ViewTransform v;
    std::vector<QLineF> lines;
    explicit VisibleSegments(const DxfSheet& sheet) : v(sheet.canvas->view())
    {
        const Point a = v.screen_to_world(0, 0), b = v.screen_to_world(VIEW.width(), VIEW.height());
        const QRectF world(QPointF(a.x, a.y), QPointF(b.x, b.y));
        const DxfSegmentIndex index(sheet.canvas->background().dxf_entities());
        for (const QLineF& s : index.segments())
            if (world.intersects(QRectF(s.p1(), s.p2()).normalized().adjusted(-1e-9, -1e-9, 1e-9, 1e-9)))
                lines.push_back(s);
    }
    void draw(QImage& frame, double dx) const
    {
        frame.fill(Qt::white);
        QPainter p(&frame);
        p.setClipRect(QRect(QPoint(0, 0), VIEW)); // as the scene's render does
        p.setTransform(QTransform(v.zoom, 0, 0, v.zoom, v.offset_x + dx, v.offset_y));
        QPen pen(Qt::black, 1);
        pen.setCosmetic(true);
        p.setPen(pen);
        p.drawLines(lines.data(), int(lines.size()));
    }
};

// A pan frame of the sheet, each followed by a frame of its floor, so that the host's speed,
// which changes within a minute here, weighs on both alike; the floor's mean frame time in
// seconds is the counter floor_s.
void BM_DxfPan_Zoom2(benchmark::State& state)
{
    DxfSheet sheet;
    const VisibleSegments floor(sheet);
    double dx = 1;
    double floor_seconds = 0;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        sheet.canvas->navigation().pan_by(dx, 0);
        dx = -dx;
        sheet.render();
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        t.start();
        floor.draw(sheet.frame, dx);
        floor_seconds += t.nsecsElapsed() / 1e9;
    }
    state.counters["floor_s"] = floor_seconds / double(state.iterations());
    state.counters["visible"] = double(floor.lines.size());
}

} // namespace

BENCHMARK(BM_ElementsPan_Zoom2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ElementsPan_Zoom2_NoSegmentLabels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ElementsFullRedraw_Zoom2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ElementsFullRedraw_Zoom2_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ElementsFullRedraw_AllVisible)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ElementsFullRedraw_AllVisible_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewPanStep50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewFullRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewZoomStep_AfterPan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewZoomStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterPan_Zoom02)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterPan_Zoom02_ScaleVisiblePart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DxfLoad_Big)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DxfLoad_LineScanFloor)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DxfLoad_Big_Ezdxf)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DxfHideLayer)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DxfPan_Zoom2)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    using bench::at_most;
    return bench::run_with_goals(
        argc, argv,
        {at_most("BM_ElementsPan_Zoom2", "BM_ElementsPan_Zoom2_NoSegmentLabels", 1.5,
                 "pan frame, segment labels against none"),
         at_most("BM_ElementsFullRedraw_Zoom2", "BM_ElementsFullRedraw_Zoom2_Floor", 1.5,
                 "full redraw at zoom 2, segment labels against none"),
         at_most("BM_ElementsFullRedraw_AllVisible", "BM_ElementsFullRedraw_AllVisible_Floor", 1.5,
                 "full redraw, all visible, segment labels against none"),
         at_most("BM_ElementsFullRedraw_AllVisible:items_per_element", "", 1.1,
                 "graphics items per element"),
         at_most("BM_ViewPanStep50", "BM_ViewFullRepaint", 0.25,
                 "pan step of 50 px against a full repaint of the view"),
         at_most("BM_ViewZoomStep_AfterPan", "BM_ViewZoomStep", 1.5,
                 "pan step and zoom step against a zoom step alone"),
         at_most("BM_RasterPan_Zoom02", "BM_RasterPan_Zoom02_ScaleVisiblePart", 0.25,
                 "raster pan frame against scaling the visible part"),
         at_most("BM_DxfLoad_Big", "BM_DxfLoad_Big_Ezdxf", 0.2, "DXF reading against ezdxf"),
         at_most("BM_DxfLoad_Big", "BM_DxfLoad_LineScanFloor", 3.0,
                 "DXF reading against scanning its lines and numbers"),
         at_most("BM_DxfLoad_Big:peak_over_file", "", 1.5, "DXF reading: peak memory / file size"),
         // Times are compared in seconds: one frame at 60 Hz.
         at_most("BM_DxfHideLayer", "", 1.0 / 60, "hiding a layer: redraw and frame, s (one frame)"),
         at_most("BM_DxfPan_Zoom2", "BM_DxfPan_Zoom2:floor_s", 1.5,
                 "DXF pan frame against drawing the visible segments, same clip")});
}
