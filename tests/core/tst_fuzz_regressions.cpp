// Replays the fuzzing corpora of the outside-data readers (DXF, sheet images, update manifest,
// the start-up files): every file gives a result or a reason, never a crash or a hang. Files named for a fault they
// once triggered also check the outcome that fault must now have.

#include "dxf_reader.h"
#include "json_util.h"
#include "pdf_import.h"
#include "pdf_vectors.h"
#include "plan_image.h"
#include "recent_projects.h"
#include "recovery.h"
#include "serialization.h"
#include "update_check.h"
#include "user_settings.h"
#include "../test_files.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTest>

#include <cmath>

using namespace veltrac;
using veltrac::test::read_file;

namespace {

void add_corpus_rows(const QStringList& folders)
{
    QTest::addColumn<QString>("path");
    for (const QString& folder : folders) {
        const QDir corpus(QStringLiteral(VELTRAC_TEST_DATA "/") + folder);
        const QStringList names = corpus.entryList(QDir::Files);
        QVERIFY2(!names.isEmpty(), qPrintable(corpus.path()));
        for (const QString& name : names)
            QTest::newRow(qPrintable(folder + '/' + name)) << corpus.filePath(name);
    }
}

void add_corpus_rows(const QString& folder)
{
    add_corpus_rows(QStringList{folder});
}

} // namespace

class TestFuzzRegressions : public QObject {
    Q_OBJECT
private slots:
    void dxf_corpus_data() { add_corpus_rows(QStringLiteral("fuzz_dxf")); }
    void dxf_corpus()
    {
        QFETCH(QString, path);
        // Records each fault case must now give: lines, polylines, vertices; -1 for a refusal.
        static const QHash<QString, QList<int>> expected = {
            {"lwpolyline_count_200m.dxf", {-1}},
            {"lwpolyline_count_overflow.dxf", {-1}},
            {"lwpolyline_bulge_before_vertex.dxf", {0, 1, 1}},
            {"text_longer_than_reader_buffer.dxf", {1, 0, 0}},
            {"spline_control_points_overflow.dxf", {-1}},
            {"binary_truncated.dxf", {-1}},
            {"coordinate_overflow.dxf", {-1}},
        };
        QString error;
        const auto records = read_dxf_bytes(read_file(path), &error);
        QVERIFY(records || !error.isEmpty());
        const auto want = expected.find(QFileInfo(path).fileName());
        if (want == expected.end())
            return;
        if (want->first() < 0) {
            QVERIFY(!records);
            return;
        }
        QVERIFY2(records, qPrintable(error));
        int lines = 0, polylines = 0, vertices = 0;
        for (const DxfRecord& r : *records) {
            if (r.type == DxfRecord::Type::Line)
                ++lines;
            else
                ++polylines, vertices += int(r.points.size());
        }
        QCOMPARE((QList<int>{lines, polylines, vertices}), *want);
    }

    void image_corpus_data() { add_corpus_rows(QStringLiteral("fuzz_image")); }
    void image_corpus()
    {
        QFETCH(QString, path);
        const QString name = QFileInfo(path).fileName();
        QString error;
        const QImage img = decode_plan_image(read_file(path), &error);
        QVERIFY(!img.isNull() || !error.isEmpty());
        if (!img.isNull())
            QVERIFY(qint64(img.width()) * img.height() <= MAX_PLAN_IMAGE_PIXELS);
        if (name.startsWith(QLatin1String("seed")))
            QVERIFY2(!img.isNull(), qPrintable(error));
        if (name.startsWith(QLatin1String("oversize")))
            QVERIFY2(error.contains(QLatin1String("trop grande")), qPrintable(error));
        // An A0 sheet at 300 dpi is within the bound: this header-only file fails for its
        // missing pixels, not for its size.
        if (name.startsWith(QLatin1String("a0_")))
            QVERIFY2(!error.isEmpty() && !error.contains(QLatin1String("trop grande")),
                     qPrintable(error));
        if (name.startsWith(QLatin1String("not_allowed")))
            QVERIFY2(error.contains(QLatin1String("non pris en charge")), qPrintable(error));
    }

    void pdfinfo_corpus_data() { add_corpus_rows(QStringLiteral("fuzz_pdfinfo")); }
    void pdfinfo_corpus()
    {
        QFETCH(QString, path);
        const QByteArray output = read_file(path);
        const int pages = parse_pdfinfo_pages(output).value_or(0);
        const std::vector<PdfPageSize> sizes = parse_pdfinfo_page_sizes(output, pages);
        QCOMPARE(int(sizes.size()), pages);
        for (const PdfPageSize& s : sizes) {
            QVERIFY(std::isfinite(s.width_pt) && s.width_pt >= 0 && s.rotation_deg >= 0
                    && s.rotation_deg < 360);
            // Sides of billions of points once overflowed the pixel product.
            for (int dpi : {1, 120, 600}) {
                QVERIFY(render_memory_estimate(s, dpi) > 0);
                if (s.width_pt > 1e6)
                    QVERIFY(!page_fits_image_limit(s, dpi));
            }
        }
        // The 19,000-pt pages are refused before rendering, the others pass.
        if (QFileInfo(path).fileName() == "seed_huge_pages.txt") {
            QCOMPARE(pages, 3);
            QVERIFY(!page_fits_image_limit(sizes[0], 120));
            QVERIFY(page_fits_image_limit(sizes[1], 120));
            QCOMPARE(sizes[1].rotation_deg, 90);
        }
    }

    void pdf_vectors_corpus_data() { add_corpus_rows(QStringLiteral("fuzz_pdf_vectors")); }
    void pdf_vectors_corpus()
    {
        QFETCH(QString, path);
        QString error;
        const auto page = extract_pdf_page_vectors(read_file(path), 1, PdfVectorOptions{}, &error);
        QVERIFY(page || !error.isEmpty());
        if (!page)
            return;
        // Every kept segment is finite, so its stored form reads back.
        const auto back = decode_line_segments(encode_line_segments(page->segments));
        QVERIFY(back);
        QCOMPARE(back->size(), page->segments.size());
    }

    void manifest_corpus_data() { add_corpus_rows(QStringLiteral("fuzz_manifest")); }
    void manifest_corpus()
    {
        QFETCH(QString, path);
        QString error;
        const auto m = parse_update_manifest(read_file(path), QStringLiteral("fr"), &error);
        QVERIFY(m || !error.isEmpty());
        if (m)
            QVERIFY(is_allowed_update_url(m->url) && compare_versions(m->version, m->version) == 0);
    }

    // The start-up files, user settings and recovery copies: their own seeds and the project
    // corpus, which their fuzz target gets too. Seeds named for a reader read; those named
    // "refused" are refused with a reason. What reads is written and read back the same.
    void startup_corpus_data()
    {
        add_corpus_rows(QStringList{QStringLiteral("fuzz_startup"), QStringLiteral("fuzz_corpus")});
    }
    void startup_corpus()
    {
        QFETCH(QString, path);
        const QString name = QFileInfo(path).fileName();
        const QByteArray bytes = read_file(path);
        QString settings_why;
        const auto settings = settings_from_json(bytes, &settings_why);
        QVERIFY(settings || !settings_why.isEmpty());
        if (settings) {
            // What start-up takes from them, and the file the next save writes.
            QVERIFY(recent_projects(*settings).size() <= RECENT_PROJECTS_LIMIT);
            QVERIFY(!settings->value("language", QStringLiteral("fr")).isNull());
            const QByteArray written = to_pretty_json(settings->doc());
            QString error;
            const auto again = settings_from_json(written, &error);
            QVERIFY2(again, qPrintable(error));
            QCOMPARE(to_pretty_json(again->doc()), written);
        }
        QString recovery_why;
        const auto project = recovery_project_from_json(bytes, &recovery_why);
        QVERIFY(project || !recovery_why.isEmpty());
        if (project) {
            const QByteArray written = project_to_json(*project);
            QString error;
            const auto again = project_from_json(written, &error);
            QVERIFY2(again, qPrintable(error));
            QCOMPARE(project_to_json(*again), written);
        }
        if (name.startsWith(QLatin1String("settings_")))
            QVERIFY2(settings, qPrintable(settings_why));
        if (name.startsWith(QLatin1String("recovery_")))
            QVERIFY2(project, qPrintable(recovery_why));
        if (name.startsWith(QLatin1String("refused_settings")))
            QVERIFY(!settings);
        if (name.startsWith(QLatin1String("refused_recovery")))
            QVERIFY(!project);
        // Nesting without end is refused at the limit, by both readers, before it costs memory.
        if (name.startsWith(QLatin1String("refused")) && name.contains(QLatin1String("nested"))) {
            QVERIFY2(settings_why.contains(QLatin1String("nested more than")), qPrintable(settings_why));
            QVERIFY2(recovery_why.contains(QLatin1String("nested more than")), qPrintable(recovery_why));
        }
    }

    // A zero significand with a large exponent once read as a huge or tiny garbage number.
    void json_numbers_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("integer");
        QTest::newRow("zero e100") << QByteArray("0e100") << 0.0 << false;
        QTest::newRow("negative zero e100") << QByteArray("-0.000E100") << -0.0 << false;
        QTest::newRow("zero") << QByteArray("0") << 0.0 << true;
        QTest::newRow("minus zero") << QByteArray("-0") << 0.0 << true;
        QTest::newRow("integer") << QByteArray("-42") << -42.0 << true;
        QTest::newRow("large integer") << QByteArray("9007199254740993") << 9007199254740993.0
                                       << true;
        QTest::newRow("full precision") << QByteArray("0.1000000000000000055511151231257827")
                                        << 0.1 << false;
        QTest::newRow("exponent") << QByteArray("1.5e3") << 1500.0 << false;
        QTest::newRow("underflow") << QByteArray("1e-400") << 0.0 << false;
    }
    void json_numbers()
    {
        QFETCH(QByteArray, text);
        QFETCH(double, value);
        QFETCH(bool, integer);
        rapidjson::Document doc;
        QString error;
        QVERIFY2(parse_json("[" + text + "]", doc, &error), qPrintable(error));
        QVERIFY(doc.IsArray() && doc.Size() == 1 && doc[0].IsNumber());
        QCOMPARE(doc[0].IsInt64() || doc[0].IsUint64(), integer);
        QCOMPARE(doc[0].GetDouble(), value);
        QCOMPARE(std::signbit(doc[0].GetDouble()), std::signbit(value));
    }

    void json_errors()
    {
        rapidjson::Document doc;
        QString error;
        QVERIFY(!parse_json("[1e400]", doc, &error));
        QVERIFY(error.contains(QLatin1String("byte")));
        QVERIFY(!parse_json("{\"a\": \xff}", doc, &error));
        // What follows a NUL byte was once left unread.
        static const char after_nul[] = "{}\0{\"a\": 1";
        QVERIFY(!parse_json(QByteArray(after_nul, sizeof after_nul - 1), doc, &error));
        QVERIFY2(error.contains(QLatin1String("NUL byte")), qPrintable(error));
        QVERIFY(parse_json("{\"version\": \"1.0\", \"n\": [1, 2.5, true, null]}", doc, &error));
        QCOMPARE(doc["n"][1].GetDouble(), 2.5);
    }
};

QTEST_GUILESS_MAIN(TestFuzzRegressions)
#include "tst_fuzz_regressions.moc"
