// Poppler tools that hang, crash or talk nonsense, and sheet images past the size bound: each
// ends in an error the window shows, within the time-out, and the canvas stays usable.

#include "canvas/canvas_items.h"
#include "canvas_view.h"
#include "fake_host.h"
#include "i18n.h"
#include "models.h"
#include "pdf_import.h"
#include "poppler.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace veltrac;

namespace {

// pdfinfo and pdftocairo stand-ins in a folder of their own, found first on PATH.
class FakePoppler {
public:
    explicit FakePoppler(const QByteArray& body) : old_path_(qgetenv("PATH"))
    {
        for (const char* name : {"pdfinfo", "pdftocairo"}) {
            QFile f(dir_.filePath(QString::fromLatin1(name)));
            f.open(QIODevice::WriteOnly);
            f.write("#!/bin/sh\n" + body + "\n");
            f.close();
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                             | QFileDevice::ExeOwner);
        }
        qputenv("PATH", dir_.path().toLocal8Bit() + ':' + old_path_);
    }
    ~FakePoppler() { qputenv("PATH", old_path_); }
    QString tool(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

private:
    QTemporaryDir dir_;
    QByteArray old_path_;
};

QString some_pdf(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("plan.pdf"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("%PDF-1.4\n%%EOF\n");
    return path;
}

} // namespace

class TestExternalFailures : public QObject {
    Q_OBJECT
private slots:
    void poppler_failures_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("key"); // the program's own words for the page count's failure
        QTest::newRow("hangs") << QByteArray("exec sleep 60") << "" << "poppler_timed_out";
        QTest::newRow("crashes") << QByteArray("kill -SEGV $$") << "" << "poppler_exit_code";
        QTest::newRow("fails") << QByteArray("echo 'Syntax Error: broken xref' >&2; exit 1")
                               << "broken xref" << "";
        QTest::newRow("prints nonsense") << QByteArray("echo nonsense") << ""
                                         << "poppler_no_page_count";
    }
    // Page count and page rendering of both the sheet route and the import route.
    void poppler_failures()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, message);
        QFETCH(QString, key);
        FakePoppler fake(script);
        QTemporaryDir dir;
        const QString pdf = some_pdf(dir);
        const PopplerOptions short_wait{700};
        QElapsedTimer clock;
        clock.start();

        QString error;
        QVERIFY(!pdf_page_count(pdf, &error, short_wait));
        QVERIFY(!error.isEmpty());
        QVERIFY2(error.contains(message), qPrintable(error));

        error.clear();
        QVERIFY(!render_pdf_page_png(pdf, 1, 25, &error, short_wait));
        QVERIFY(!error.isEmpty());

        error.clear();
        PdfRenderOptions options;
        options.timeout_ms = 700;
        QVERIFY(!render_pdf_pages(pdf, {fake.tool("pdfinfo"), fake.tool("pdftocairo")}, options,
                                  &error));
        QVERIFY(!error.isEmpty());
        QVERIFY2(error.contains(message), qPrintable(error));
        // Three runs, each bounded by its time-out (and the kill that follows it).
        QVERIFY(clock.elapsed() < 20000);

        // In the user's language, without a French word.
        if (key.isEmpty())
            return;
        for (const QString lang : {QStringLiteral("de"), QStringLiteral("it")}) {
            PopplerOptions in_lang = short_wait;
            in_lang.lang = lang;
            error.clear();
            QVERIFY(!pdf_page_count(pdf, &error, in_lang));
            // Every part of the text around its placeholders is there.
            const QStringList parts = veltrac::tr(lang, key).split(
                QRegularExpression(QStringLiteral("\\{[a-z_]+\\}")), Qt::SkipEmptyParts);
            QVERIFY(!parts.isEmpty());
            for (const QString& part : parts)
                QVERIFY2(error.contains(part), qPrintable(error));
            for (const char* word : {"délai", "dépassé", "sortie", "introuvable"})
                QVERIFY2(!error.contains(QString::fromUtf8(word)), qPrintable(error));
        }
    }

    // A PDF sheet whose renderer crashes shows the PDF error box and keeps the elements.
    void crashing_renderer_gives_the_pdf_box()
    {
        FakePoppler fake("kill -SEGV $$");
        QTemporaryDir dir;
        FakeHost host;
        Project project;
        Plan plan(QStringLiteral("Coupe"));
        const QString id = plan.id;
        project.plans.insert(std::move(plan));
        project.plan_order << id;
        CanvasView canvas(host, project, id);
        canvas.resize(300, 200);
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        canvas.background().load_image(some_pdf(dir));
        QCOMPARE(host.prompts.log.size(), 1);
        QCOMPARE(host.prompts.log.first().title, veltrac::tr(QStringLiteral("fr"), QStringLiteral("error_pdf")));
        QVERIFY(canvas.background().base_image().isNull());
        canvas.redraw_all();
    }

    // An embedded image claiming more pixels than the bound is refused with the image box.
    void oversize_embedded_image_gives_the_image_box()
    {
        QFile file(QStringLiteral(VELTRAC_TEST_DATA "/fuzz_image/oversize_20000x20000.png"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        FakeHost host;
        Project project;
        Plan plan(QStringLiteral("Scan"));
        plan.image_data = file.readAll().toBase64();
        const QString id = plan.id;
        project.plans.insert(std::move(plan));
        project.plan_order << id;
        CanvasView canvas(host, project, id);
        canvas.background().load_image();
        QCOMPARE(host.prompts.log.size(), 1);
        const auto& box = host.prompts.log.first();
        QCOMPARE(box.title, veltrac::tr(QStringLiteral("fr"), QStringLiteral("error_image")));
        QVERIFY2(box.text.contains(QStringLiteral("20000 × 20000")), qPrintable(box.text));
        QVERIFY(canvas.background().base_image().isNull());
    }

    // A drawing of long crossing lines: each one's box covers nearly the whole grid, which once
    // listed billions of cell entries (past the 32-bit offsets). The index still finds exactly
    // the segments whose box meets a window.
    void long_crossing_dxf_lines_stay_indexed()
    {
        std::vector<DxfRecord> records;
        QRandomGenerator rng(17);
        for (int i = 0; i < 200000; ++i) {
            const double a = rng.bounded(10000.0), b = rng.bounded(10000.0);
            records.push_back({DxfRecord::Type::Line, {{0, a}, {10000, 10000 - b}}});
        }
        const DxfSegmentIndex index(records);
        QCOMPARE(index.size(), records.size());
        const QRectF window(4950, 4950, 100, 100);
        std::vector<QLineF> found;
        index.query(window, found);
        std::size_t expected = 0;
        for (const QLineF& s : index.segments())
            if (std::max(s.x1(), s.x2()) >= window.left() && std::min(s.x1(), s.x2()) <= window.right()
                && std::max(s.y1(), s.y2()) >= window.top()
                && std::min(s.y1(), s.y2()) <= window.bottom())
                ++expected;
        QCOMPARE(found.size(), expected);
    }
};

QTEST_MAIN(TestExternalFailures)
#include "tst_external_failures.moc"
