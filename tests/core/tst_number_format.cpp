#include "number_format.h"

#include <QtTest>

#include <charconv>
#include <cstring>

using namespace veltrac;

class TestNumberFormat : public QObject {
    Q_OBJECT
private slots:
    void shortest_real_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("53.076511") << 53.076511 << "53.076511";
        QTest::newRow("0.1") << 0.1 << "0.1";
        QTest::newRow("0.1+0.2") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("1e-7") << 1e-7 << "1e-07";
        QTest::newRow("smallest subnormal") << 5e-324 << "5e-324";
        QTest::newRow("smallest normal") << 2.2250738585072014e-308 << "2.2250738585072014e-308";
        QTest::newRow("largest") << 1.7976931348623157e308 << "1.7976931348623157e+308";
        QTest::newRow("whole") << 100.0 << "100.0";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("negative zero") << -0.0 << "-0.0";
        QTest::newRow("negative") << -273.15 << "-273.15";
        QTest::newRow("2^53+2") << 9007199254740994.0 << "9007199254740994.0";
        QTest::newRow("1e21") << 1e21 << "1e+21";
        QTest::newRow("third") << 1.0 / 3.0 << "0.3333333333333333";
    }
    void shortest_real()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        const std::string s = veltrac::shortest_real(value);
        QCOMPARE(QString::fromStdString(s), text);
        double back = 1.0;
        const auto res = std::from_chars(s.data(), s.data() + s.size(), back);
        QVERIFY(res.ec == std::errc());
        QVERIFY(std::memcmp(&back, &value, sizeof value) == 0);
    }

    void not_finite_is_null()
    {
        QCOMPARE(veltrac::shortest_real(std::numeric_limits<double>::quiet_NaN()), "null");
        QCOMPARE(veltrac::shortest_real(std::numeric_limits<double>::infinity()), "null");
    }

    // Rounding goes by the exact binary value; exact halves go to the even digit.
    void format_fixed_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("0.25 tie to even") << 0.25 << 1 << "0.2";
        QTest::newRow("0.75 tie to even") << 0.75 << 1 << "0.8";
        QTest::newRow("0.35 is below half") << 0.35 << 1 << "0.3";
        QTest::newRow("0.45 is above half") << 0.45 << 1 << "0.5";
        QTest::newRow("2.5 tie to even") << 2.5 << 0 << "2";
        QTest::newRow("3.5 tie to even") << 3.5 << 0 << "4";
        QTest::newRow("0.125 tie to even") << 0.125 << 2 << "0.12";
        QTest::newRow("0.375 tie to even") << 0.375 << 2 << "0.38";
        QTest::newRow("2.675 is below half") << 2.675 << 2 << "2.67";
        QTest::newRow("1.005 is below half") << 1.005 << 2 << "1.00";
        QTest::newRow("11.547") << 11.547005383792516 << 1 << "11.5";
        QTest::newRow("negative") << -1.25 << 1 << "-1.2";
        QTest::newRow("large") << 123456789.05 << 1 << "123456789.0";
        QTest::newRow("no decimals") << 572.9869 << 0 << "573";
    }
    void format_fixed()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(veltrac::format_fixed(value, decimals), text);
    }

    void parse_user_number_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("point") << "0.25" << true << 0.25;
        QTest::newRow("comma") << "1,5" << true << 1.5;
        QTest::newRow("spaces") << "  2 " << true << 2.0;
        QTest::newRow("negative") << "-3" << true << -3.0;
        QTest::newRow("exponent") << "1e-3" << true << 0.001;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("word") << "abc" << false << 0.0;
        QTest::newRow("trailing text") << "3 m" << false << 0.0;
        QTest::newRow("infinity") << "inf" << false << 0.0;
        QTest::newRow("nan") << "nan" << false << 0.0;
        QTest::newRow("overflow") << "1e999" << false << 0.0;
    }
    void parse_user_number()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        double out = -1.0;
        QCOMPARE(veltrac::parse_user_number(text, &out), ok);
        if (ok)
            QCOMPARE(out, value);
    }
};

QTEST_GUILESS_MAIN(TestNumberFormat)
#include "tst_number_format.moc"
