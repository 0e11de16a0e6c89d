// Large inputs, each step of what the window does on the GUI thread, to see which ones would
// hold it for more than two seconds:
//  - a project of 20,000 elements on 10 sheets (each with a 1984 x 1403 PNG, an A3 page at
//    120 dpi): open (read the file), full redraw of one sheet of 2000 elements in a
//    1920 x 1080 off-screen canvas (rebuild + frame), inventory rebuild, save;
//  - a DXF of 1,000,000 entities (800,000 LINE, 200,000 LWPOLYLINE): read into line records,
//    build the segment index, and the whole embedded load of a canvas;
//  - a PDF of 100 A3 pages written here: page count with pdfinfo, rendering of every page at
//    120 dpi with pdftocairo, and decoding of the 100 page images the new sheets show;
//  - peak memory, each run in a child process measured by the kernel (wait4) beside the same run
//    on a small input: a project of 20 sheets of 4000² 1-bit PNG (64 MB each once decoded)
//    opened in the window with every sheet shown in turn, and exported by `veltrac-export
//    --docx`, under a picture budget of 256 MB, side by side with every sheet decoded and kept;
//    and the whole import of the 100-page PDF into the window (renderers, pages, sheets) under
//    the same budget, beside its pages all decoded.
// Inputs are generated once into the temporary folder. After the runs, one line per goal.

#include "bench_goals.h"
#include "canvas/canvas_items.h"
#include "canvas_view.h"
#include "cecb_config.h"
#include "config.h"
#include "dxf_reader.h"
#include "inventory_rows.h"
#include "main_window.h"
#include "models.h"
#include "pdf_import.h"
#include "picture_cache.h"
#include "plan_image.h"
#include "poppler.h"
#include "prompter.h"
#include "serialization.h"
#include "system_limits.h"
#include "../tests/gui/fake_host.h"
#include "../tests/mono_sheet.h"
#include "../tests/peak_memory.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace veltrac;

namespace {

const QSize VIEW(1920, 1080);

QString temp_file(const QString& name)
{
    return QDir::temp().filePath(QStringLiteral("veltrac_bench_large_") + name);
}

// ---------------------------------------------------------------- project

QByteArray sheet_png()
{
    QImage img(1984, 1403, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 2));
    QRandomGenerator rng(3);
    for (int i = 0; i < 400; ++i)
        p.drawLine(int(rng.bounded(1984)), int(rng.bounded(1403)), int(rng.bounded(1984)),
                   int(rng.bounded(1403)));
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return png;
}

// 10 sheets of 2000 elements each: walls with a window in each, roofs, floors and SRE zones,
// classified from the catalogue, in a 50 x 40 grid of cells.
Project make_project()
{
    Project project(QStringLiteral("Quartier des Vergers"));
    const QByteArray image = sheet_png().toBase64();
    QRandomGenerator rng(11);
    for (int sheet = 0; sheet < 10; ++sheet) {
        Plan plan(QStringLiteral("Niveau %1").arg(sheet));
        plan.image_data = image;
        plan.scale_m_per_pixel = 0.0127;
        const QString plan_id = plan.id;
        project.plan_order << plan_id;
        project.plans.insert(std::move(plan));
        for (int i = 0; i < 2000; ++i) {
            const double x = (i % 50) * 38 + 10, y = (i / 50) * 34 + 10;
            Surface s;
            const int kind = i % 5;
            s.kind = kind == 0 ? SurfaceKind::Mur
                   : kind == 1 ? SurfaceKind::Ouverture
                   : kind == 2 ? SurfaceKind::Toit
                   : kind == 3 ? SurfaceKind::Plancher
                               : SurfaceKind::SRE;
            static const char* const PREFIX[] = {"Mu", "Fe", "To", "Pl", "SRE"};
            s.code = QStringLiteral("%1-%2").arg(QLatin1String(PREFIX[kind])).arg(i % 40 + 1);
            s.xml_type = default_xml_type_for(s.kind);
            s.situation = situation_from_xml_type(s.kind, s.xml_type.value_or(QString()),
                                                  QStringLiteral("fr"))
                              .value_or(QString());
            if (s.xml_type)
                apply_cecb(s, true, true);
            s.orientation = ALL_ORIENTATIONS[std::size_t(i) % ALL_ORIENTATIONS.size()];
            s.area_gross = 5 + rng.generateDouble() * 30;
            if (kind == 1)
                s.parent_id = project.surfaces.back().id;
            Geometry g;
            g.source = plan_id;
            g.label = s.code;
            g.type = QStringLiteral("polygon");
            g.is_rectangle = kind != 3;
            g.points = {Point{x, y}, Point{x + 30, y}, Point{x + 30, y + 25}, Point{x, y + 25}};
            s.geometry = std::move(g);
            project.surfaces.push_back(std::move(s));
        }
    }
    return project;
}

const QString& project_file()
{
    static const QString path = [] {
        const QString p = temp_file(QStringLiteral("project.vltc"));
        QString error;
        if (!save_project_to_json(make_project(), p, &error))
            qFatal("cannot write %s: %s", qPrintable(p), qPrintable(error));
        return p;
    }();
    return path;
}

void BM_Project20k_Open(benchmark::State& state)
{
    const QString path = project_file();
    for (auto _ : state) {
        QString error;
        auto project = load_project_from_json(path, &error);
        if (!project)
            state.SkipWithError(qPrintable(error));
        benchmark::DoNotOptimize(project);
    }
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
}

void BM_Project20k_Save(benchmark::State& state)
{
    const Project project = make_project();
    const QString path = temp_file(QStringLiteral("saved.vltc"));
    for (auto _ : state) {
        QString error;
        if (!save_project_to_json(project, path, &error))
            state.SkipWithError(qPrintable(error));
    }
}

void BM_Project20k_InventoryRebuild(benchmark::State& state)
{
    const Project project = make_project();
    for (auto _ : state)
        benchmark::DoNotOptimize(build_inventory(project, QStringLiteral("fr")));
    state.counters["rows"] = double(build_inventory(project, QStringLiteral("fr")).rows.size());
}

// Loading a sheet's background (decode of its PNG) and a full redraw of its 2000 elements, the
// view fitted to the raster as after opening.
void BM_Project20k_SheetRedraw(benchmark::State& state)
{
    Project project = make_project();
    FakeHost host;
    const QString plan_id = project.plan_order.first();
    CanvasView canvas(host, project, plan_id);
    canvas.resize(VIEW);
    canvas.background().load_image();
    canvas.background().fit_image_to_canvas();
    QImage frame(VIEW, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        canvas.redraw_all();
        frame.fill(Qt::white);
        QPainter p(&frame);
        canvas.canvas_scene()->render(&p, QRectF(QPointF(0, 0), QSizeF(VIEW)),
                                      QRectF(QPointF(0, 0), QSizeF(VIEW)));
    }
}

void BM_Project20k_SheetLoadBackground(benchmark::State& state)
{
    Project project = make_project();
    FakeHost host;
    CanvasView canvas(host, project, project.plan_order.first());
    canvas.resize(VIEW);
    for (auto _ : state)
        canvas.background().load_image();
}

// ---------------------------------------------------------------- DXF

const QByteArray& big_dxf()
{
    static const QByteArray bytes = [] {
        QRandomGenerator rng(5);
        QByteArray out = "0\nSECTION\n2\nENTITIES\n";
        out.reserve(120'000'000);
        auto num = [&](double v) { out += QByteArray::number(v, 'f', 3); out += '\n'; };
        for (int i = 0; i < 1'000'000; ++i) {
            const double x = rng.bounded(50000.0), y = rng.bounded(50000.0);
            if (i % 5 != 4) {
                out += "0\nLINE\n8\nMURS\n10\n";
                num(x);
                out += "20\n";
                num(y);
                out += "11\n";
                num(x + rng.bounded(200.0) - 100);
                out += "21\n";
                num(y + rng.bounded(200.0) - 100);
            } else {
                out += "0\nLWPOLYLINE\n8\nFENETRES\n90\n4\n70\n1\n";
                for (int k = 0; k < 4; ++k) {
                    out += "10\n";
                    num(x + (k == 1 || k == 2 ? 120 : 0));
                    out += "20\n";
                    num(y + (k >= 2 ? 80 : 0));
                }
            }
        }
        out += "0\nENDSEC\n0\nEOF\n";
        return out;
    }();
    return bytes;
}

void BM_Dxf1M_Read(benchmark::State& state)
{
    const QByteArray& bytes = big_dxf();
    for (auto _ : state) {
        QString error;
        auto records = read_dxf_bytes(bytes, &error);
        if (!records || records->size() != 1'000'000)
            state.SkipWithError("DXF not read");
        benchmark::DoNotOptimize(records);
    }
    state.counters["MB"] = double(bytes.size()) / 1e6;
}

void BM_Dxf1M_Index(benchmark::State& state)
{
    QString error;
    const auto records = read_dxf_bytes(big_dxf(), &error);
    for (auto _ : state) {
        DxfSegmentIndex index(*records);
        benchmark::DoNotOptimize(index.size());
    }
}

// What a sheet with this drawing embedded costs when its tab is made: Base64 decode, read,
// index, redraw.
void BM_Dxf1M_CanvasLoadEmbedded(benchmark::State& state)
{
    Project project;
    Plan plan(QStringLiteral("site"));
    plan.dxf_data = big_dxf().toBase64();
    const QString id = plan.id;
    project.plans.insert(std::move(plan));
    project.plan_order << id;
    FakeHost host;
    CanvasView canvas(host, project, id);
    canvas.resize(VIEW);
    for (auto _ : state)
        canvas.background().load_image();
}

// ---------------------------------------------------------------- PDF

// A PDF of `pages` A3 landscape pages, each with 300 lines and a title, written by hand so the
// benchmark needs no other tool.
QByteArray make_pdf(int pages)
{
    QByteArray pdf = "%PDF-1.4\n";
    std::vector<qsizetype> offsets;
    auto object = [&](const QByteArray& body) {
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(qsizetype(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
    };
    // 1: catalog, 2: page tree, 3: font, then a page and its content per page.
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(4 + 2 * i) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Count " + QByteArray::number(pages) + " /Kids [" + kids + "] >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    QRandomGenerator rng(9);
    for (int i = 0; i < pages; ++i) {
        QByteArray content = "0.6 w\n";
        for (int k = 0; k < 300; ++k)
            content += QByteArray::number(rng.bounded(1191)) + ' '
                + QByteArray::number(rng.bounded(842)) + " m "
                + QByteArray::number(rng.bounded(1191)) + ' '
                + QByteArray::number(rng.bounded(842)) + " l S\n";
        content += "BT /F1 24 Tf 60 780 Td (Plan " + QByteArray::number(i + 1) + ") Tj ET\n";
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1191 842] /Resources << /Font << "
               "/F1 3 0 R >> >> /Contents "
               + QByteArray::number(5 + 2 * i) + " 0 R >>");
        object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content
               + "endstream");
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(qsizetype(offsets.size()) + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(qsizetype(offsets.size()) + 1)
        + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

const QString& pdf_file()
{
    static const QString path = [] {
        const QString p = temp_file(QStringLiteral("100_pages.pdf"));
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly) || f.write(make_pdf(100)) < 0)
            qFatal("cannot write %s", qPrintable(p));
        return p;
    }();
    return path;
}

PdfTools pdf_tools()
{
    QString error;
    return {poppler_tool(QStringLiteral("pdfinfo"), &error),
            poppler_tool(QStringLiteral("pdftocairo"), &error)};
}

PdfTools tools_or_skip(benchmark::State& state)
{
    const PdfTools tools = pdf_tools();
    if (tools.pdfinfo.isEmpty() || tools.pdftocairo.isEmpty())
        state.SkipWithError("Poppler's pdfinfo or pdftocairo is missing");
    return tools;
}

void BM_Pdf100_PageCount(benchmark::State& state)
{
    if (tools_or_skip(state).pdfinfo.isEmpty())
        return;
    for (auto _ : state) {
        QString error;
        const auto n = pdf_page_count(pdf_file(), &error);
        if (!n || *n != 100)
            state.SkipWithError("page count");
    }
}

void BM_Pdf100_RenderAllPages(benchmark::State& state)
{
    const PdfTools tools = tools_or_skip(state);
    if (tools.pdftocairo.isEmpty())
        return;
    qint64 bytes = 0;
    for (auto _ : state) {
        QString error;
        const auto pages = render_pdf_pages(pdf_file(), tools, PdfRenderOptions{}, &error);
        if (!pages || pages->size() != 100) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        bytes = 0;
        for (const QByteArray& p : *pages)
            bytes += p.size();
    }
    state.counters["PNG_MB"] = double(bytes) / 1e6;
}

void BM_Pdf100_DecodePages(benchmark::State& state)
{
    const PdfTools tools = tools_or_skip(state);
    if (tools.pdftocairo.isEmpty())
        return;
    QString error;
    const auto pages = render_pdf_pages(pdf_file(), tools, PdfRenderOptions{}, &error);
    if (!pages) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    for (auto _ : state)
        for (const QByteArray& png : *pages)
            benchmark::DoNotOptimize(decode_plan_image(png, &error));
}

// ---------------------------------------------------------------- peak memory

constexpr int MEMORY_SHEETS = 20;
constexpr int MEMORY_SIDE = 4000;
constexpr int PICTURE_BUDGET_MB = 256;
constexpr double MB = 1024.0 * 1024.0;

// The 20-sheet project with sheets of `side` pixels, written once.
QString sheets_project(int side)
{
    static std::map<int, QString> paths;
    auto& path = paths[side];
    if (!path.isEmpty())
        return path;
    path = temp_file(QStringLiteral("sheets_%1.vltc").arg(side));
    Project project(QStringLiteral("Immeuble"));
    for (int i = 0; i < MEMORY_SHEETS; ++i) {
        Plan plan(QStringLiteral("Niveau %1").arg(i));
        plan.image_data = mono_sheet_base64(side, i);
        project.plan_order << plan.id;
        project.plans.insert(std::move(plan));
    }
    QString error;
    if (!save_project_to_json(project, path, &error))
        qFatal("cannot write %s: %s", qPrintable(path), qPrintable(error));
    return path;
}

struct ChildRun {
    bool ok = false;
    qint64 peak = 0;      // bytes
    QList<QByteArray> said; // what the child wrote, word by word
};

// Runs `program` (this benchmark when empty, in a child mode) to its end under the picture
// budget, off-screen, with settings of its own.
ChildRun run_child(const QString& program, const QStringList& args)
{
    static QTemporaryDir appdata;
    const QString out = temp_file(QStringLiteral("child.txt"));
    QFile::remove(out);
    const bool own = program.isEmpty();
    const auto r = peak_memory::run_program(
        own ? QCoreApplication::applicationFilePath() : program,
        own ? QStringList{QStringLiteral("--child")} + args + QStringList{out} : args,
        {QStringLiteral("VELTRAC_PICTURE_BUDGET_MB=%1").arg(PICTURE_BUDGET_MB),
         QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("APPDATA=") + appdata.path()});
    ChildRun run;
    run.ok = r.exit_code == 0;
    run.peak = r.peak_bytes;
    QFile f(out);
    if (own && f.open(QIODevice::ReadOnly))
        run.said = f.readAll().split(' ');
    return run;
}

// How much more the run on the big input took than on the small one, in MB; 0 after an error.
double growth_mb(benchmark::State& state, const ChildRun& small, const ChildRun& big)
{
    if (!small.ok || !big.ok) {
        state.SkipWithError("a child run failed");
        return 0;
    }
    return double(big.peak - small.peak) / MB;
}

void set_memory_counters(benchmark::State& state, double growth, double budget_mb)
{
    state.counters["growth_MB"] = growth;
    state.counters["budget_MB"] = budget_mb;
    state.counters["of_budget"] = growth / budget_mb;
}

// Opened in the window, then every sheet shown in turn, as a user leafing through.
void BM_Sheets20_Open(benchmark::State& state)
{
    for (auto _ : state) {
        const ChildRun small = run_child({}, {"open", sheets_project(100)});
        const ChildRun big = run_child({}, {"open", sheets_project(MEMORY_SIDE)});
        set_memory_counters(state, growth_mb(state, small, big), PICTURE_BUDGET_MB);
        state.counters["decoded_at_open"] = big.said.value(0).toDouble();
        state.counters["decoded"] = big.said.value(1).toDouble();
    }
}

void BM_Sheets20_Export(benchmark::State& state)
{
    const QString exporter = QCoreApplication::applicationDirPath() + "/veltrac-export";
    const QString docx = temp_file(QStringLiteral("annex.docx"));
    for (auto _ : state) {
        const ChildRun small = run_child(exporter, {sheets_project(100), "--docx", docx});
        const ChildRun big = run_child(exporter, {sheets_project(MEMORY_SIDE), "--docx", docx});
        set_memory_counters(state, growth_mb(state, small, big), PICTURE_BUDGET_MB);
    }
}

// The peer: every sheet decoded and kept, as before pictures had a budget.
void BM_Sheets20_AllDecoded(benchmark::State& state)
{
    for (auto _ : state) {
        const ChildRun small = run_child({}, {"decode-all", sheets_project(100)});
        const ChildRun big = run_child({}, {"decode-all", sheets_project(MEMORY_SIDE)});
        state.counters["growth_MB"] = growth_mb(state, small, big);
    }
}

// The whole import of the 100-page PDF into the window, beside the window alone. Its budget is
// the pictures' and the page files the project holds (Base64 in memory); the peer is its pages
// rendered and all decoded and kept, beside a run that decodes nothing.
void BM_Pdf100_ImportMemory(benchmark::State& state)
{
    if (tools_or_skip(state).pdftocairo.isEmpty())
        return;
    for (auto _ : state) {
        const ChildRun window = run_child({}, {"window", "-"});
        const ChildRun imported = run_child({}, {"import", pdf_file()});
        const ChildRun none = run_child({}, {"decode-all", sheets_project(100)});
        const ChildRun all = run_child({}, {"decode-pdf", pdf_file()});
        const double growth = growth_mb(state, window, imported);
        const double data_mb = imported.said.value(1).toDouble() / MB;
        set_memory_counters(state, growth, PICTURE_BUDGET_MB + data_mb);
        state.counters["sheets"] = imported.said.value(0).toDouble();
        state.counters["data_MB"] = data_mb;
        state.counters["largest_renderer_MB"] = imported.said.value(2).toDouble() / MB;
        state.counters["all_decoded_MB"] = growth_mb(state, none, all) + data_mb;
    }
}

// Child side of the runs above; writes what it saw to the last argument.
int run_child_mode(const QStringList& args)
{
    return_large_blocks_when_freed(); // as the programs do
    const QString mode = args.value(0);
    QFile out(args.value(args.size() - 1));
    QString error;
    if (args.size() < 3 || !load_app_config(&error) || !out.open(QIODevice::WriteOnly))
        return 2;
    if (mode == QLatin1String("decode-pdf")) {
        const auto pages = render_pdf_pages(args[1], pdf_tools(), PdfRenderOptions{}, &error);
        if (!pages)
            return 3;
        std::vector<QImage> kept;
        for (const QByteArray& png : *pages)
            kept.push_back(sheet_picture_from_image(decode_plan_image(png, &error), 0, &error));
        out.write(QByteArray::number(qsizetype(kept.size())));
        return 0;
    }
    if (mode == QLatin1String("decode-all")) {
        const auto project = load_project_from_json(args[1], &error);
        if (!project)
            return 3;
        std::vector<QImage> kept;
        for (const Plan& plan : project->plans)
            if (plan.image_data)
                kept.push_back(decode_sheet_picture(*plan.image_data, plan.rotation_deg, &error));
        out.write(QByteArray::number(qsizetype(kept.size())));
        return 0;
    }
    MainWindow w(std::make_unique<ScriptedPrompter>());
    w.resize(1280, 800);
    w.show();
    QCoreApplication::processEvents();
    if (mode == QLatin1String("open")) {
        if (!w.open_project_file(args[1]))
            return 5;
        const int at_open = picture_cache().decodes();
        for (int i = 0; i < w.notebook()->count(); ++i) {
            w.notebook()->setCurrentIndex(i);
            QCoreApplication::processEvents();
        }
        out.write(QByteArray::number(at_open) + ' ' + QByteArray::number(picture_cache().decodes()));
    } else if (mode == QLatin1String("import")) {
        w._import_pdf_as_multiple_plans(args[1]);
        while (w.is_importing_pdf())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        qint64 data = 0;
        for (const Plan& plan : w.project().plans)
            data += plan.image_data.value_or(QByteArray()).size();
        rusage children{};
        ::getrusage(RUSAGE_CHILDREN, &children);
        out.write(QByteArray::number(w.notebook()->count()) + ' ' + QByteArray::number(data) + ' '
                  + QByteArray::number(qint64(children.ru_maxrss) * 1024));
    }
    w.project().modified = false;
    return 0;
}

} // namespace

BENCHMARK(BM_Project20k_Open)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Project20k_SheetLoadBackground)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Project20k_SheetRedraw)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Project20k_InventoryRebuild)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Project20k_Save)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Dxf1M_Read)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Dxf1M_Index)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Dxf1M_CanvasLoadEmbedded)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Pdf100_PageCount)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Pdf100_RenderAllPages)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Pdf100_DecodePages)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Sheets20_Open)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Sheets20_Export)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Sheets20_AllDecoded)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Pdf100_ImportMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "--child") == 0)
        return run_child_mode(QCoreApplication::arguments().mid(2));
    // Every sheet decoded would take MEMORY_SHEETS pictures; within the budget, this share.
    const double budget_share = 1.1 * PICTURE_BUDGET_MB
        / (MEMORY_SHEETS * double(MEMORY_SIDE) * MEMORY_SIDE * 4 / MB);
    return bench::run_with_goals(
        argc, argv,
        {bench::at_most("BM_Sheets20_Open:decoded_at_open", "", 1,
                        "opening shows the first sheet, decodes no other"),
         bench::at_most("BM_Sheets20_Open:of_budget", "", 1.1,
                        "20 sheets shown in the window: within the picture budget"),
         bench::at_most("BM_Sheets20_Export:of_budget", "", 1.1,
                        "20 sheets exported by veltrac-export --docx: within the budget"),
         bench::at_most("BM_Sheets20_Open:growth_MB", "BM_Sheets20_AllDecoded:growth_MB",
                        budget_share, "window beside every sheet decoded"),
         bench::at_most("BM_Sheets20_Export:growth_MB", "BM_Sheets20_AllDecoded:growth_MB",
                        budget_share, "export beside every sheet decoded"),
         bench::at_most("BM_Pdf100_ImportMemory:of_budget", "", 1.1,
                        "100-page PDF into the window: pictures and page data within budget"),
         bench::at_most("BM_Pdf100_ImportMemory:growth_MB",
                        "BM_Pdf100_ImportMemory:all_decoded_MB", 1.0,
                        "PDF import beside its pages all decoded")});
}
