/*
 * Checks the strings that the status line code builds and the rule that tells a calibrated plan
 * from one still on its first scale. Each check is a pair of slots: the one ending in _data fills
 * a table, and Qt Test then runs its partner once per row, where QFETCH reads the columns by name
 * and type. The calibration rule has state, so its test builds a project and lets the watch
 * observe it before and after a change.
 */
#include "status_text.h"

#include <QtTest>

using namespace veltrac;

class TestStatusText : public QObject {
    Q_OBJECT
private slots:
    void scale_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("text");
        QTest::newRow("blank sheet") << 0.01 << "1 px = 0.010 m";
        QTest::newRow("sheet from a file") << 0.05 << "1 px = 0.050 m";
        QTest::newRow("calibrated") << 0.0123456 << "1 px = 0.012 m";
        // With three decimals 0.00123 would shrink to 0.001, so small scales are expected to keep
        // two significant digits instead.
        QTest::newRow("fine scale keeps two digits") << 0.00123 << "1 px = 0.0012 m";
        QTest::newRow("half to even") << 0.0125 << "1 px = 0.013 m"; // 0.0125 is above the tie
        QTest::newRow("coarse") << 2.5 << "1 px = 2.500 m";
        // A zero scale gives no length, so a question mark takes the place of the number.
        QTest::newRow("not a scale") << 0.0 << "1 px = ? m";
    }
    void scale()
    {
        QFETCH(double, scale);
        QFETCH(QString, text);
        QCOMPARE(scale_text(scale), text);
    }

    void position_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("text");
        QTest::newRow("origin") << 0.0 << 0.0 << 0.01 << "x = 0.00 m   y = 0.00 m";
        QTest::newRow("blank sheet") << 1234.0 << 560.0 << 0.01 << "x = 12.34 m   y = 5.60 m";
        // Coordinates left of the origin keep their sign: -250 px at 0.02 m per pixel is -5.00 m.
        QTest::newRow("left of the sheet") << -250.0 << 40.0 << 0.02 << "x = -5.00 m   y = 0.80 m";
    }
    void position()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(double, scale);
        QFETCH(QString, text);
        QCOMPARE(pointer_position_text(Point{x, y}, scale), text);
    }

    void snap_and_warning_texts_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << "fr" << "" << "";
        QTest::newRow("fr vertex") << "fr" << "project_point" << "Accrochage : sommet d’élément";
        QTest::newRow("de edge") << "de" << "project_segment" << "Fangen: Kante eines Elements";
        QTest::newRow("it line") << "it" << "dxf_segment" << "Aggancio: linea del piano";
        QTest::newRow("unknown type shown as is") << "fr" << "grid" << "Accrochage : grid";
    }
    void snap_and_warning_texts()
    {
        QFETCH(QString, lang);
        QFETCH(QString, type);
        QFETCH(QString, text);
        QCOMPARE(snap_status_text(lang, type), text);
        // Runs with each row, so the warning prefix is checked in French, German and Italian.
        QVERIFY(uncalibrated_warning(lang).startsWith(QStringLiteral("⚠ ")));
    }

    void calibrated_rule_data()
    {
        QTest::addColumn<double>("first"); // scale when the window first saw the sheet
        QTest::addColumn<double>("now");
        QTest::addColumn<double>("calibrated_to"); // 0: no calibration in this run
        QTest::addColumn<bool>("calibrated");
        QTest::newRow("blank sheet") << 0.01 << 0.01 << 0.0 << false;
        QTest::newRow("sheet from a file") << 0.05 << 0.05 << 0.0 << false;
        QTest::newRow("read with another scale") << 0.0123 << 0.0123 << 0.0 << true;
        QTest::newRow("scale changed in this run") << 0.01 << 0.0117 << 0.0 << true;
        QTest::newRow("changed onto the other default") << 0.01 << 0.05 << 0.0 << true;
        // The scale never differs from the first one seen, so the explicit mark is what makes it
        // calibrated.
        QTest::newRow("calibrated onto its own default") << 0.01 << 0.01 << 0.01 << true;
        // The mark was set for 0.0123 but the plan is back at 0.05, so a mark counts just for the
        // scale it names.
        QTest::newRow("calibration undone") << 0.05 << 0.05 << 0.0123 << false;
    }
    void calibrated_rule()
    {
        QFETCH(double, first);
        QFETCH(double, now);
        QFETCH(double, calibrated_to);
        QFETCH(bool, calibrated);
        Project p(QStringLiteral("P"));
        Plan plan(QStringLiteral("Rez"));
        plan.scale_m_per_pixel = first;
        const QString id = plan.id;
        p.plans.insert(plan);
        CalibrationWatch watch;
        watch.observe(p);
        if (calibrated_to > 0)
            watch.mark_calibrated(id, calibrated_to);
        p.plans.find(id)->scale_m_per_pixel = now;
        watch.observe(p); // seen again: the first scale stays
        QCOMPARE(watch.is_calibrated(*p.plans.find(id)), calibrated);
        // Without the remembered scale and mark, the number alone decides. Rows such as 0.0123
        // look calibrated by themselves, hence the condition.
        watch.reset();
        if (!scale_looks_calibrated(*p.plans.find(id)))
            QVERIFY(!watch.is_calibrated(*p.plans.find(id)));
    }
};

QTEST_GUILESS_MAIN(TestStatusText)
#include "tst_status_text.moc"
