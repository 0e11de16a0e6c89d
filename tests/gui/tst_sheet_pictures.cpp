// Sheet pictures in the window and the exporter: opening a project decodes the sheet shown and
// no other; a sheet that cannot show its picture says so on the sheet and in a box; and a
// project of many sheets of 12 000² 1-bit PNG (tiny files, 576 MB each once decoded) keeps
// the memory of its pictures within the budget, in the window and in `veltrac-export --docx`.
// Peak memory is the kernel's account of a child process (wait4), beside the same child on a
// project of the same sheets with tiny pictures; under AddressSanitizer, whose shadow memory and
// quarantine the kernel counts too, it is the sanitizer allocator's count of the bytes held.

#include "canvas_view.h"
#include "config.h"
#include "i18n.h"
#include "main_window.h"
#include "models.h"
#include "picture_cache.h"
#include "prompter.h"
#include "serialization.h"
#include "sheet_pictures.h"
#include "system_limits.h"
#include "window_fixture.h"
#include "../mono_sheet.h"
#include "../settle_events.h"
#include "../peak_memory.h"
#include "../picture_test_util.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

using namespace veltrac;
using veltrac::test::MB;

namespace {


Surface wall_on(const QString& plan_id)
{
    Surface s;
    s.code = QStringLiteral("Mu-1");
    Geometry g;
    g.source = plan_id;
    g.type = QStringLiteral("polygon");
    g.label = s.code;
    g.points = {Point{10, 10}, Point{200, 10}, Point{200, 120}, Point{10, 120}};
    s.geometry = g;
    return s;
}

QString write_project(const QString& path, const std::vector<QByteArray>& pictures)
{
    Project project(QStringLiteral("Immeuble"));
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        Plan plan(QStringLiteral("Niveau %1").arg(i));
        plan.image_data = pictures[i];
        project.plan_order << plan.id;
        project.surfaces.push_back(wall_on(plan.id));
        project.plans.insert(std::move(plan));
    }
    QString error;
    if (!save_project_to_json(project, path, &error))
        return error;
    return {};
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool HEAP_COUNTED = true;
#else
constexpr bool HEAP_COUNTED = false;
#endif

// The highest count of heap bytes of this process, where it is followed; empty elsewhere.
QByteArray heap_peak_text()
{
#if defined(__SANITIZE_ADDRESS__)
    return ' ' + QByteArray::number(peak_memory::heap_peak());
#else
    return {};
#endif
}

void follow_heap()
{
#if defined(__SANITIZE_ADDRESS__)
    peak_memory::follow_heap();
#endif
}

// Child side: opens the project in the window, writes how many pictures were decoded once the
// first sheet is shown, then shows every sheet in turn and writes the count again.
int run_window_child(int argc, char** argv)
{
    follow_heap();
    return_large_blocks_when_freed(); // as the program does
    QApplication app(argc, argv);
    QString error;
    if (!load_app_config(&error))
        return 2;
    MainWindow w(std::make_unique<ScriptedPrompter>());
    w.resize(1280, 800);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w) || !w.open_project_file(QString::fromLocal8Bit(argv[2])))
        return 3;
    // A sheet decodes its picture when it is shown: what is queued by then is enough.
    veltrac::test::settle_events();
    const int at_open = picture_cache().decodes();
    for (int i = 0; i < w.notebook()->count(); ++i) {
        w.notebook()->setCurrentIndex(i);
        veltrac::test::settle_events();
    }
    QFile out(QString::fromLocal8Bit(argv[3]));
    if (!out.open(QIODevice::WriteOnly))
        return 4;
    out.write(QByteArray::number(at_open) + ' ' + QByteArray::number(picture_cache().decodes())
              + heap_peak_text());
    return 0;
}

// Child side: what `veltrac-export --docx` does with the project, in memory.
int run_export_child(int argc, char** argv)
{
    follow_heap();
    return_large_blocks_when_freed();
    QApplication app(argc, argv);
    QString error;
    if (!load_app_config(&error))
        return 2;
    const auto project = load_project_from_json(QString::fromLocal8Bit(argv[2]), &error);
    const auto sheets = project ? render_sheet_pictures(*project, "fr", &error) : std::nullopt;
    const auto doc = sheets ? build_word_annex(*project, "fr", *sheets, &error) : std::nullopt;
    if (!doc || doc->to_bytes(&error).isEmpty())
        return 3;
    QFile out(QString::fromLocal8Bit(argv[3]));
    if (!out.open(QIODevice::WriteOnly))
        return 4;
    out.write(QByteArray::number(picture_cache().decodes()) + heap_peak_text());
    return 0;
}

QString program_dir()
{
    return QCoreApplication::applicationDirPath();
}

} // namespace

class TestSheetPictures : public QObject, public veltrac::test::WindowFixture {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(files_.isValid());
        QString error;
        QVERIFY2(set_up_windows(&error), qPrintable(error));
    }

    // Opening shows the first sheet at once and decodes no other; each sheet shown later
    // decodes its own; back on a sheet shown before, the cache has it.
    void opening_decodes_the_sheet_shown()
    {
        std::vector<QByteArray> pictures;
        for (int i = 0; i < 4; ++i)
            pictures.push_back(mono_sheet_base64(300, i));
        const QString path = files_.filePath(QStringLiteral("four.vltc"));
        QCOMPARE(write_project(path, pictures), QString());
        auto window = make_window();
        MainWindow& w = *window;
        w.resize(1280, 800);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        picture_cache().clear();
        const int before = picture_cache().decodes();
        QVERIFY(w.open_project_file(path));
        QCOMPARE(w.notebook()->count(), 4);
        QCOMPARE(picture_cache().decodes() - before, 1);
        CanvasView* first = w.get_active_canvas();
        QVERIFY(!first->background().base_image().isNull());
        QCOMPARE(first->background().base_image().size(), QSize(300, 300));
        // Every sheet knows its size (fit, extents) before its picture is decoded.
        for (int i = 1; i < 4; ++i) {
            auto* canvas = qobject_cast<CanvasView*>(w.notebook()->widget(i));
            QVERIFY(canvas->background().has_raster());
            QCOMPARE(canvas->background().extents(), QRectF(0, 0, 300, 300));
        }
        QCOMPARE(picture_cache().decodes() - before, 1);
        w.notebook()->setCurrentIndex(2);
        QCOMPARE(picture_cache().decodes() - before, 2);
        w.notebook()->setCurrentIndex(0);
        QCOMPARE(picture_cache().decodes() - before, 2);
        QVERIFY(prompter_->log.isEmpty());
        w.project().modified = false;
    }

    // A picture whose header reads but whose pixels do not: the sheet says so and one box
    // tells it, when the sheet is shown; the elements stay on the sheet.
    void picture_that_cannot_be_made_is_said()
    {
        QImage img(400, 300, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter(&img).drawEllipse(20, 20, 300, 200);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "PNG");
        const QByteArray cut = png.left(png.size() / 2).toBase64(); // pixels cut off
        const QString path = files_.filePath(QStringLiteral("cut.vltc"));
        QCOMPARE(write_project(path, {mono_sheet_base64(200, 0), cut}), QString());

        auto window = make_window();
        MainWindow& w = *window;
        w.resize(1280, 800);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.open_project_file(path));
        QVERIFY(prompter_->log.isEmpty()); // the header was fine: nothing to say yet
        w.notebook()->setCurrentIndex(1);
        auto* canvas = w.get_active_canvas();
        QTRY_COMPARE(prompter_->log.size(), 1);
        QCOMPARE(prompter_->log[0].kind, QStringLiteral("warn"));
        const QString error = canvas->background().picture_error();
        QVERIFY(!error.isEmpty());
        QVERIFY2(prompter_->log[0].text.contains(error), qPrintable(prompter_->log[0].text));
        const auto said = canvas->find_withtag(QStringLiteral("picture_error"));
        QCOMPARE(said.size(), 1);
        const auto* text = dynamic_cast<ScreenTextItem*>(canvas->item(said.first()));
        QVERIFY(text);
        QCOMPARE(text->text(), veltrac::tr("fr", "picture_not_shown", {{"error", error}}));
        QVERIFY(canvas->background().blank_item());
        QVERIFY(!canvas->background().raster_item());
        QTRY_VERIFY(!w.project().surfaces[1].geometry->canvas_id.empty()); // its wall is drawn
        // Shown again: the sheet still says it, the box is not repeated.
        w.notebook()->setCurrentIndex(0);
        w.notebook()->setCurrentIndex(1);
        veltrac::test::settle_events();
        QCOMPARE(prompter_->log.size(), 1);
        QCOMPARE(canvas->find_withtag(QStringLiteral("picture_error")).size(), 1);
        w.project().modified = false;
    }

    // The annex refuses a sheet whose picture is damaged, naming it in the export's language.
    void annex_names_the_damaged_sheet()
    {
        for (const QString lang : {QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("it")}) {
            Project project;
            Plan plan(QStringLiteral("Rez"));
            plan.image_data = QByteArray("iVBOR*w0K");
            project.plan_order << plan.id;
            project.plans.insert(std::move(plan));
            QString error;
            QVERIFY(!render_sheet_pictures(project, lang, &error));
            const QString reason = veltrac::tr(lang, QStringLiteral("cannot_open_image_embedded"),
                                               {{QStringLiteral("error"),
                                                 veltrac::tr(lang, QStringLiteral("base64_invalid"))}});
            QCOMPARE(error, veltrac::tr(lang, QStringLiteral("sheet_picture_failed"),
                                        {{QStringLiteral("name"), QStringLiteral("Rez")},
                                         {QStringLiteral("error"), reason}}));
        }
    }

#ifdef Q_OS_LINUX
    void budget_holds_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("sheets");
        QTest::addColumn<int>("budget_mb");
        QTest::newRow("window, six sheets, room for two") << "window" << 6 << 1200;
        QTest::newRow("window, four sheets, room for one") << "window" << 4 << 700;
        QTest::newRow("export, six sheets, room for two") << "export" << 6 << 1200;
        QTest::newRow("export, four sheets, room for one") << "export" << 4 << 700;
    }
    void budget_holds()
    {
        QFETCH(QString, where);
        QFETCH(int, sheets);
        QFETCH(int, budget_mb);
        std::vector<QByteArray> big, tiny;
        for (int i = 0; i < sheets; ++i) {
            big.push_back(mono_sheet_base64(12000, i));
            QVERIFY(big.back().size() < 200 * 1024);
            tiny.push_back(mono_sheet_base64(100, i));
        }
        const QString big_path = files_.filePath(QStringLiteral("big_%1.vltc").arg(sheets));
        const QString tiny_path = files_.filePath(QStringLiteral("tiny_%1.vltc").arg(sheets));
        QCOMPARE(write_project(big_path, big), QString());
        QCOMPARE(write_project(tiny_path, tiny), QString());
        const QStringList env = {QStringLiteral("VELTRAC_PICTURE_BUDGET_MB=%1").arg(budget_mb),
                                 QStringLiteral("QT_QPA_PLATFORM=offscreen")};
        // The window is this program's child; the export is veltrac-export itself, or this
        // program doing the same where the heap is counted from within.
        auto run = [&](const QString& project) {
            const QString counts = files_.filePath(QStringLiteral("counts.txt"));
            QFile::remove(counts);
            peak_memory::ProgramRun r;
            if (where == QLatin1String("window") || HEAP_COUNTED)
                r = peak_memory::run_program(
                    QCoreApplication::applicationFilePath(),
                    {where == QLatin1String("window") ? QStringLiteral("--window-child")
                                                      : QStringLiteral("--export-child"),
                     project, counts},
                    env);
            else
                r = peak_memory::run_program(
                    program_dir() + QStringLiteral("/veltrac-export"),
                    {project, QStringLiteral("--docx"), files_.filePath(QStringLiteral("a.docx"))},
                    env);
            QFile f(counts);
            QList<QByteArray> fields =
                f.open(QIODevice::ReadOnly) ? f.readAll().split(' ') : QList<QByteArray>();
            if (HEAP_COUNTED && !fields.isEmpty())
                r.peak_bytes = fields.takeLast().toLongLong();
            return std::pair{r, fields.join(' ')};
        };
        const auto [baseline, tiny_counts] = run(tiny_path);
        QCOMPARE(baseline.exit_code, 0);
        const auto [measured, big_counts] = run(big_path);
        QCOMPARE(measured.exit_code, 0);
        if (where == QLatin1String("window"))
            QCOMPARE(big_counts, QByteArray("1 ") + QByteArray::number(sheets));
        const qint64 growth = measured.peak_bytes - baseline.peak_bytes;
        const qint64 picture = 12000LL * 12000 * 4;
        qInfo("%s: %lld MB above the small project, budget %d MB", qPrintable(where),
              growth / MB, budget_mb);
        QVERIFY2(growth >= picture, qPrintable(QString::number(growth / MB)));
        QVERIFY2(growth <= budget_mb * MB * 11 / 10,
                 qPrintable(QStringLiteral("%1 MB above the small project for a budget of %2 MB")
                                .arg(growth / MB)
                                .arg(budget_mb)));
    }
#endif

private:
    QTemporaryDir files_;
};

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--window-child") == 0)
        return run_window_child(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "--export-child") == 0)
        return run_export_child(argc, argv);
    QApplication app(argc, argv);
    TestSheetPictures t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_sheet_pictures.moc"
