/*
 * Checks what share of a glazed opening its frame and mullions take, in the plain computation and
 * in the form that edits it, and how four text fields become counts and spacings. The form tests
 * share one path: text enters through set_field, key_released follows an edit and carries the left
 * side over, and validate decides whether a record is handed back. Each test builds its own form,
 * so no state passes between them. Slots ending in _data supply the rows that Qt Test feeds one at
 * a time to the slot they are named for.
 */
#include "frame_fraction.h"
#include "multiply_params.h"

#include <QtTest>

using namespace veltrac;

namespace {

// Returns -999 for a key the record lacks. No check here expects that value, so a missing entry
// fails the comparison instead of passing as 0.
double record_value(const FfParams& r, const QString& key)
{
    for (const auto& [k, v] : r)
        if (k == key)
            return v;
    return -999;
}

} // namespace

class TestFrameFraction : public QObject {
    Q_OBJECT
private slots:
    void computation_data()
    {
        QTest::addColumn<QStringList>("fields"); // name=value overrides of the defaults
        QTest::addColumn<double>("ff");
        // In hundreds, the sides are 1.0 by 1.5, the frame 0.05 all round, with one vertical
        // mullion 0.1 wide. The opening, 0.9 × 1.4 = 1.26, leaves 0.24 of frame; the mullion adds
        // 0.14, hence 0.38.
        QTest::newRow("defaults") << QStringList{} << 0.38 / 1.5;
        // The 0.9 × 0.9 opening leaves 0.19 of frame. Mullions add 2 × 0.09 and 0.09; the two
        // crossings of 0.01 are taken off so they do not count twice: 0.44.
        QTest::newRow("two vertical one horizontal")
            << QStringList{"height=100", "nb_vert=2", "nb_hor=1"} << 0.44;
        QTest::newRow("sides fill width, no mullion")
            << QStringList{"top_left=50", "top_right=50", "nb_vert=0"} << 1.0;
        // The horizontal mullion has no length left, yet the default vertical one adds 0.14 and
        // the crossing still takes off 0.01. The result is not capped at 1.
        QTest::newRow("sides fill width, mullions exceed 100%")
            << QStringList{"top_left=50", "top_right=50", "nb_hor=1"} << (1.5 + 0.14 - 0.01) / 1.5;
        QTest::newRow("empty mullion fields count 0")
            << QStringList{"nb_vert=", "top_mid="} << (1.5 - 0.9 * 1.4) / 1.5;
    }
    void computation()
    {
        QFETCH(QStringList, fields);
        QFETCH(double, ff);
        FrameFractionForm f(std::nullopt, std::nullopt, nullptr);
        // The value is all that follows the first '=', so "nb_vert=" sets an empty text instead of
        // keeping the default.
        for (const QString& kv : fields)
            f.set_field(kv.section('=', 0, 0), kv.section('=', 1));
        QVERIFY(f.compute());
        QVERIFY2(qAbs(*f.current_ff() - ff) < 1e-12, qPrintable(QString::number(*f.current_ff())));
    }

    void defaults_show_result_lines()
    {
        FrameFractionForm f(std::nullopt, std::nullopt, nullptr);
        QCOMPARE(f.field("width"), QString("100"));
        QCOMPARE(f.field("height"), QString("150"));
        QVERIFY(f.glazing_line("fr").endsWith(" : 74.7%"));
        QVERIFY(f.frame_line("fr").endsWith(" : 25.3%"));
    }

    void mullions_push_past_one()
    {
        // Inner width 0 gives Ff 100 %; a vertical mullion spans the inner height and adds.
        FrameFractionInputs in{100, 100, 50, 50, 5, 5, 10, 10, 1, 0};
        // The mullion adds 10 × 90 over 100 × 100, so the fraction is 1.09.
        const auto ff = compute_frame_fraction(in);
        QVERIFY(ff && *ff > 1.0);
        in.width = 0;
        QVERIFY(!compute_frame_fraction(in));
        in.width = in.height = 1e308; // overflows: no fraction rather than NaN
        QVERIFY(!compute_frame_fraction(in));
    }

    void initial_size_from_element()
    {
        FrameFractionForm f(1.2 * 100, 1.4 * 100, nullptr);
        QCOMPARE(f.field("width"), QString("120"));
        QCOMPARE(f.field("height"), QString("140"));
        // A width of 0 counts as no size given, so the default 100 applies.
        FrameFractionForm zero(0.0, std::nullopt, nullptr);
        QCOMPARE(zero.field("width"), QString("100"));
    }

    // The size passed in wins over the recorded 300 by 300. Record keys and field names differ:
    // frame_left fills top_left, frame_top fills left_top and mullion_hor fills mid_thickness.
    // Keys the record lacks leave the defaults, 0 for nb_hor and 5 for top_right.
    void stored_record_reloads_all_but_size()
    {
        const FfParams stored = {{"ff", 0.5},          {"width", 300},      {"height", 300},
                                 {"nb_vert", 2},       {"frame_left", 7},   {"frame_top", 6.5},
                                 {"mullion_hor", 12}};
        FrameFractionForm f(90, 210, &stored);
        QCOMPARE(f.field("width"), QString("90"));
        QCOMPARE(f.field("nb_vert"), QString("2"));
        QCOMPARE(f.field("nb_hor"), QString("0"));
        QCOMPARE(f.field("top_left"), QString("7"));
        QCOMPARE(f.field("left_top"), QString("6.5"));
        QCOMPARE(f.field("top_right"), QString("5"));
        QCOMPARE(f.field("mid_thickness"), QString("12"));
        // A reloaded 6.5 differs from the default 5 but does not count as a user's change.
        QVERIFY(!f.frame_modified("left_top"));
    }

    void left_frame_synchronises_unmodified_sides()
    {
        FrameFractionForm f(std::nullopt, std::nullopt, nullptr);
        f.set_field("top_left", "8");
        QCOMPARE(f.key_released("top_left").size(), 3);
        QCOMPARE(f.field("left_top"), QString("8"));
        QCOMPARE(f.field("top_right"), QString("8"));
        QCOMPARE(f.field("left_bottom"), QString("8"));
        // Once edited by itself, left_top stops following: the later 7 reaches the other two sides
        // and leaves its 6 alone.
        f.set_field("left_top", "6");
        f.key_released("left_top");
        QVERIFY(f.frame_modified("left_top"));
        f.set_field("top_left", "7");
        f.key_released("top_left");
        QCOMPARE(f.field("left_top"), QString("6"));
        QCOMPARE(f.field("top_right"), QString("7"));
        QCOMPARE(f.field("left_bottom"), QString("7"));
    }

    void unreadable_fields_keep_last_result_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("outcome");
        QTest::newRow("width cleared") << "width" << "" << int(FrameFractionForm::Outcome::StayOpen);
        QTest::newRow("width zero") << "width" << "0" << int(FrameFractionForm::Outcome::StayOpen);
        QTest::newRow("count decimal") << "nb_vert" << "1.5" << int(FrameFractionForm::Outcome::StayOpen);
        QTest::newRow("count negative") << "nb_hor" << "-1" << int(FrameFractionForm::Outcome::StayOpen);
        QTest::newRow("frame text") << "top_right" << "abc" << int(FrameFractionForm::Outcome::StayOpen);
        QTest::newRow("frame empty") << "top_right" << "" << int(FrameFractionForm::Outcome::HandBack);
    }
    void unreadable_fields_keep_last_result()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(int, outcome);
        FrameFractionForm f(std::nullopt, std::nullopt, nullptr);
        const QString line = f.glazing_line("fr");
        f.set_field(name, text);
        f.key_released(name);
        FfParams record;
        QCOMPARE(int(f.validate(&record)), outcome);
        // A refused text leaves the earlier result on display, while an emptied frame side is
        // accepted and recorded as 0.
        if (outcome == int(FrameFractionForm::Outcome::StayOpen))
            QCOMPARE(f.glazing_line("fr"), line);
        else
            QCOMPARE(record_value(record, "frame_right"), 0.0);
    }

    void record_carries_inputs_and_rounded_ff()
    {
        FrameFractionForm f(std::nullopt, std::nullopt, nullptr);
        FfParams r;
        QCOMPARE(f.validate(&r), FrameFractionForm::Outcome::HandBack);
        QCOMPARE(r.size(), std::size_t(11));
        QCOMPARE(r[0].first, QString("ff"));
        // The record holds 0.38 / 1.5 = 0.25333 rounded to three decimals.
        QCOMPARE(r[0].second, 0.253);
        QCOMPARE(record_value(r, "height"), 150.0);
        QCOMPARE(record_value(r, "mullion_vert"), 10.0);
        QCOMPARE(record_value(r, "nb_hor"), 0.0);
    }

    void schematic_is_centred_to_scale()
    {
        const auto shapes = frame_fraction_schematic({100, 100, 5, 5, 5, 5, 10, 10, 2, 1});
        QCOMPARE(shapes.size(), std::size_t(5)); // frame, glass, two vertical, one horizontal
        const double k = 2.2;                     // min(280 / 100, 220 / 100)
        // Both sides scale to 220, centred on (160, 130), which puts the corner at (50, 20).
        QCOMPARE(shapes[0].rect, QRectF(50, 20, 220, 220));
        QCOMPARE(shapes[1].rect, QRectF(50 + 5 * k, 20 + 5 * k, 90 * k, 90 * k));
        QCOMPARE(shapes[2].rect.width(), 10 * k);
        QVERIFY(frame_fraction_schematic({0, 100, 5, 5, 5, 5, 10, 10, 1, 0}).empty());
    }

    void multiply_parameters_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("nx");
        QTest::addColumn<double>("dx");
        QTest::addColumn<int>("ny");
        QTest::addColumn<double>("dy");
        QTest::newRow("defaults") << QStringList{"1", "5", "1", "3"} << true << 1 << 5.0 << 1 << 3.0;
        // Counts are cut toward zero, so -1.9 gives -1 and not -2; negative counts are accepted.
        QTest::newRow("decimal count cut") << QStringList{"2.7", "5", "-1.9", "3"} << true << 2 << 5.0 << -1 << 3.0;
        QTest::newRow("comma and negative spacing") << QStringList{"3", "1,5", "1", "-2"} << true << 3 << 1.5 << 1 << -2.0;
        // Refused rows carry zeros just to fill the columns; the test returns before reading them.
        QTest::newRow("empty spacing") << QStringList{"1", "", "1", "3"} << false << 0 << 0.0 << 0 << 0.0;
        QTest::newRow("text count") << QStringList{"two", "5", "1", "3"} << false << 0 << 0.0 << 0 << 0.0;
        QTest::newRow("count beyond range") << QStringList{"1e12", "5", "1", "3"} << false << 0 << 0.0 << 0 << 0.0;
    }
    void multiply_parameters()
    {
        QFETCH(QStringList, fields);
        QFETCH(bool, ok);
        const auto p = parse_multiply_params(fields[0], fields[1], fields[2], fields[3]);
        QCOMPARE(p.has_value(), ok);
        if (!ok)
            return;
        QTEST(p->x_count, "nx");
        QTEST(p->x_spacing, "dx");
        QTEST(p->y_count, "ny");
        QTEST(p->y_spacing, "dy");
    }
};

QTEST_GUILESS_MAIN(TestFrameFraction)
#include "tst_frame_fraction.moc"
