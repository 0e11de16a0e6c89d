/*
 * Checks how numbers become text and how text becomes numbers, independently of the system's
 * locale. Writing has two forms: the shortest text that reads back to the same double, and a fixed
 * count of decimals. Reading has two forms as well: parse_user_number takes a decimal comma,
 * parse_real a point only. The slots bear the names of the functions they test, so calls need the
 * veltrac:: prefix; without it the name would resolve to the slot itself.
 */
#include "number_format.h"

#include <QtTest>

#include <charconv>
#include <clocale>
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
        // The sum is not the double nearest to 0.3, so all 17 digits are needed to tell the two
        // apart.
        QTest::newRow("0.1+0.2") << 0.1 + 0.2 << "0.30000000000000004";
        // The exponent has at least two digits.
        QTest::newRow("1e-7") << 1e-7 << "1e-07";
        QTest::newRow("smallest subnormal") << 5e-324 << "5e-324";
        QTest::newRow("smallest normal") << 2.2250738585072014e-308 << "2.2250738585072014e-308";
        QTest::newRow("largest") << 1.7976931348623157e308 << "1.7976931348623157e+308";
        // A whole number keeps a decimal part, so the text still reads as a real.
        QTest::newRow("whole") << 100.0 << "100.0";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("negative zero") << -0.0 << "-0.0";
        QTest::newRow("negative") << -273.15 << "-273.15";
        // Sixteen digits are still written out in full, whereas 1e21 below takes an exponent.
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
        // Starts at a value that no row uses, so an untouched result cannot pass for a parsed one.
        double back = 1.0;
        const auto res = std::from_chars(s.data(), s.data() + s.size(), back);
        QVERIFY(res.ec == std::errc());
        // Compares the bits because -0.0 == 0.0 is true and a lost sign would go unnoticed.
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
        // 0.25 is exact in binary and so a true half: it goes to 0.2, just as 0.75 goes to 0.8.
        QTest::newRow("0.25 tie to even") << 0.25 << 1 << "0.2";
        QTest::newRow("0.75 tie to even") << 0.75 << 1 << "0.8";
        // The stored double is 0.34999999999999997…, under the half, so it rounds down; 0.45 is
        // stored slightly above and rounds up.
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
        // The nearest double is 123456789.049999997…, so the last digit is 0 and not 1.
        QTest::newRow("large") << 123456789.05 << 1 << "123456789.0";
        // With zero decimals the point goes too.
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
        // The whole text has to be a number; a valid start is not enough.
        QTest::newRow("trailing text") << "3 m" << false << 0.0;
        QTest::newRow("infinity") << "inf" << false << 0.0;
        QTest::newRow("nan") << "nan" << false << 0.0;
        // A value beyond the range of double is refused instead of becoming infinity.
        QTest::newRow("overflow") << "1e999" << false << 0.0;
    }
    void parse_user_number()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        double out = -1.0;
        QCOMPARE(veltrac::parse_user_number(text, &out), ok);
        // The value column of refused rows is a filler, and nothing is asserted about what out
        // holds then.
        if (ok)
            QCOMPARE(out, value);
    }

    // The program's texts and files use a decimal point whatever the system locale says.
    void ignores_system_locale_data()
    {
        QTest::addColumn<QByteArray>("locale");
        for (const char* name : {"fr_FR.UTF-8", "de_DE.UTF-8", "fr_CH.UTF-8", "it_IT.UTF-8"})
            QTest::newRow(name) << QByteArray(name);
    }
    void ignores_system_locale()
    {
        QFETCH(QByteArray, locale);
        // Copied into a string because a later setlocale call may overwrite the buffer it
        // returned.
        const std::string before = std::setlocale(LC_ALL, nullptr);
        // A null result means that the locale is not installed and nothing was changed, so the
        // slot can skip before the guard exists.
        if (!std::setlocale(LC_ALL, locale.constData()))
            QSKIP(qPrintable(QStringLiteral("locale %1 is not installed").arg(locale)));
        // The first five characters are language and country: fr_FR out of fr_FR.UTF-8.
        QLocale::setDefault(QLocale(QString::fromLatin1(locale.left(5))));
        // A failing QCOMPARE returns from the slot at once. The guard still runs then, so the next
        // rows and slots do not inherit a comma locale.
        const auto restore = qScopeGuard([&] {
            std::setlocale(LC_ALL, before.c_str());
            QLocale::setDefault(QLocale::c());
        });
        QCOMPARE(veltrac::format_fixed(96.0, 1), QStringLiteral("96.0"));
        QCOMPARE(veltrac::format_fixed(3.254, 2), QStringLiteral("3.25"));
        QCOMPARE(veltrac::format_compact(0.5), QStringLiteral("0.5"));
        QCOMPARE(veltrac::round_decimals(0.1234567, 6), 0.123457);
        // -2.5 is an exact half and goes to the even -2, the same rule as in format_fixed.
        QCOMPARE(veltrac::round_decimals(-2.5, 0), -2.0);
        double v = 0.0;
        QVERIFY(veltrac::parse_real(u"1.5", &v));
        QCOMPARE(v, 1.5);
        // The comma is refused even while the active locale uses it; only the parser for typed
        // input accepts it.
        QVERIFY(!veltrac::parse_real(u"1,5", &v));
        QVERIFY(veltrac::parse_user_number(QStringLiteral("2,25"), &v));
        QCOMPARE(v, 2.25);
    }

    // Numbers the program itself wrote: a decimal point only, nothing around the number.
    void parse_real_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("point") << "0.25" << true << 0.25;
        QTest::newRow("plus") << "+4" << true << 4.0;
        QTest::newRow("exponent") << "-1.5e2" << true << -150.0;
        // Spaces on either side are accepted, as they are for typed input.
        QTest::newRow("spaces around") << " 7 " << true << 7.0;
        QTest::newRow("comma") << "1,5" << false << 0.0;
        // Dropping the plus and parsing the rest would yield -1, so a second sign has to be
        // refused explicitly.
        QTest::newRow("two signs") << "+-1" << false << 0.0;
        // A parser that stopped at the x would report 0.
        QTest::newRow("hex") << "0x10" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("infinity") << "inf" << false << 0.0;
        QTest::newRow("overflow") << "1e999" << false << 0.0;
        // A digit three from another script: QChar::isDigit is true for it, so a test for digits
        // must be limited to ASCII.
        QTest::newRow("non-ASCII digit") << QString::fromUtf8("\u0663") << false << 0.0;
    }
    void parse_real()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        double out = -1.0;
        QCOMPARE(veltrac::parse_real(text, &out), ok);
        if (ok)
            QCOMPARE(out, value);
    }
};

QTEST_GUILESS_MAIN(TestNumberFormat)
#include "tst_number_format.moc"
