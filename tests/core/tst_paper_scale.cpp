// Paper scales: the exact metres per pixel of the presets, what a user may type, the scales a
// page's text names (fr/de/it wordings, several on a page, gradients and times left out), and
// the proposal made for one import.

#include "paper_scale.h"

#include <QTest>

#include <cstring>

using namespace veltrac;

// Lets std::vector<int> serve as a column type for addColumn and QFETCH. It has to stand at global
// scope, ahead of the first use.
Q_DECLARE_METATYPE(std::vector<int>)

class TestPaperScale : public QObject {
    Q_OBJECT
private slots:
    void presets_data();
    void presets();
    void parse_data();
    void parse();
    void page_text_data();
    void page_text();
    void proposal();
    void page_list();
    void pages_named_data();
    void pages_named();
};

void TestPaperScale::presets_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<double>("expected");
    // The nearest doubles to N × 254 / (10000 × dpi); N × 0.0254 / 120 misses the last two by
    // one unit in the last place.
    QTest::newRow("1:20") << 20 << 120 << 0.004233333333333334;
    QTest::newRow("1:50") << 50 << 120 << 0.010583333333333333;
    QTest::newRow("1:100") << 100 << 120 << 0.021166666666666667;
    QTest::newRow("1:200") << 200 << 120 << 0.042333333333333334;
    QTest::newRow("1:500") << 500 << 120 << 0.10583333333333333;
    QTest::newRow("1:1000") << 1000 << 120 << 0.21166666666666667;
    // The formula is not tied to the presets: 75 × 254 / 1200000 = 0.015875.
    QTest::newRow("1:75 free") << 75 << 120 << 0.015875;
    QTest::newRow("1:100 at 72 dpi") << 100 << 72 << 0.035277777777777776;
    // A resolution of zero yields 0.0 instead of a division by zero.
    QTest::newRow("no dpi") << 100 << 0 << 0.0;
}

void TestPaperScale::presets()
{
    QFETCH(int, n);
    QFETCH(int, dpi);
    QFETCH(double, expected);
    const double m = paper_scale_m_per_pixel(n, dpi);
    QCOMPARE(m, expected); // exact: QCOMPARE on doubles is fuzzy, so compare the bits too
    // Scales are expected to be the same double wherever they are computed, so one unit in the
    // last place is already a failure.
    QVERIFY(std::memcmp(&m, &expected, sizeof m) == 0);
    // The way back from metres per pixel must return the same whole number; without a resolution
    // there is nothing to invert.
    if (dpi > 0)
        QCOMPARE(paper_scale_of(m, dpi), std::optional<int>(n));
}

void TestPaperScale::parse_data()
{
    QTest::addColumn<QString>("text");
    // Zero can stand for a refusal because a scale of 0 is itself refused.
    QTest::addColumn<int>("n"); // 0: refused
    QTest::newRow("number") << "100" << 100;
    QTest::newRow("ratio") << "1:50" << 50;
    QTest::newRow("spaced") << " 1 : 200 " << 200;
    QTest::newRow("slash") << "1/500" << 500;
    // The apostrophe groups thousands and is dropped before the number is read.
    QTest::newRow("thousands mark") << "1:2'500" << 2500;
    QTest::newRow("zero") << "0" << 0;
    // There is an upper limit; this value lies beyond it.
    QTest::newRow("too large") << "1:200000" << 0;
    // Refused as a whole rather than cut down to 100.
    QTest::newRow("decimal") << "100.5" << 0;
    QTest::newRow("text") << "cent" << 0;
    QTest::newRow("negative") << "-100" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestPaperScale::parse()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QCOMPARE(parse_paper_scale(text), n ? std::optional<int>(n) : std::nullopt);
}

void TestPaperScale::page_text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::vector<int>>("scales");
    using V = std::vector<int>;
    QTest::newRow("bare") << "PLAN 1:100" << V{100};
    QTest::newRow("spaced") << "Coupe A-A 1 : 50" << V{50};
    QTest::newRow("M") << "M 1:50" << V{50};
    QTest::newRow("fr") << "Echelle 1:200" << V{200};
    QTest::newRow("fr accent slash") << "Échelle : 1/100" << V{100};
    QTest::newRow("de") << "Massstab 1:100" << V{100};
    QTest::newRow("de sharp s") << "Maßstab 1:20" << V{20};
    QTest::newRow("it") << "Scala 1:100" << V{100};
    QTest::newRow("swiss thousands") << "Situation 1:1'000" << V{1000};
    // Scales come in the order of their first appearance, not by size, and spacing does not
    // matter: 1 : 50 and 1:50 are one entry. The 3 and 4 of the detail titles do not join the
    // ratio.
    QTest::newRow("several, each once")
        << "SITE PLAN 1 : 1000\nDETAIL 3 1 : 50\nDETAIL 4 1:50\nSCALE As indicated"
        << V{1000, 50};
    QTest::newRow("none") << "SCALE As indicated\nPlan du rez-de-chaussée" << V{};
    // A ratio with a gradient word next to it is no scale, whether the word follows, as here, or
    // comes before, as in the next row.
    QTest::newRow("slope after") << "1:50 SLOPE" << V{};
    QTest::newRow("fall before") << "FALL 1:60" << V{};
    QTest::newRow("fr pente") << "pente 1:20" << V{};
    QTest::newRow("de Gefälle") << "Gefälle: 1:50" << V{};
    QTest::newRow("it pendenza") << "1:40 pendenza" << V{};
    // FALL stands between two ratios and rules out only the one it introduces; 1:100 has to
    // survive.
    QTest::newRow("gradient beside a scale")
        << "Coupe 1:100   FALL 1:60" << V{100};
    // The tail 1:30 looks like a ratio, but a digit in front of it makes it part of a time.
    QTest::newRow("time") << "imprimé 11:30" << V{};
    // A ratio this small is taken only beside a scale word, which the next row supplies.
    QTest::newRow("small ratio alone") << "rapport 1:2" << V{};
    QTest::newRow("small ratio with a scale word") << "Echelle 1:2" << V{2};
    // A further colon means that this is no plain ratio, so its first part is not taken either.
    QTest::newRow("longer ratio") << "1:50:3" << V{};
    // Must not be read as 1:2 by stopping at the point.
    QTest::newRow("decimal") << "1:2.5" << V{};
    // The 1 belongs to the word before it, so no ratio starts there.
    QTest::newRow("inside a word") << "A1:100" << V{};
}

void TestPaperScale::page_text()
{
    QFETCH(QString, text);
    QFETCH(std::vector<int>, scales);
    QCOMPARE(find_paper_scales(text), scales);
}

void TestPaperScale::proposal()
{
    using V = std::vector<int>;
    // Each inner vector holds the scales found on one page. A common scale needs every page to
    // name exactly one, and the same one.
    const PaperScaleProposal agree = propose_paper_scale({V{100}, V{100}, V{100}});
    QCOMPARE(agree.common, std::optional<int>(100));
    // The agreed scale is listed as a candidate too.
    QCOMPARE(agree.candidates.size(), std::size_t(1));

    // A page without a scale, or with two, breaks the agreement: candidates with their pages.
    const PaperScaleProposal mixed = propose_paper_scale({V{100}, V{}, V{100, 20}, V{500}});
    QCOMPARE(mixed.common, std::nullopt);
    // Candidates are sorted by scale, not by page: 20 comes first though it is found on page 3
    // after 100. Page numbers start at 1, and page 2, which names no scale, appears nowhere.
    const std::vector<PaperScaleCandidate> expected = {{20, {3}}, {100, {1, 3}}, {500, {4}}};
    QVERIFY(mixed.candidates == expected);

    const PaperScaleProposal none = propose_paper_scale({V{}, V{}});
    QCOMPARE(none.common, std::nullopt);
    QVERIFY(none.candidates.empty());
    // With no pages at all there is nothing to agree on, so the result is empty rather than a
    // default.
    QCOMPARE(propose_paper_scale({}).common, std::nullopt);
}

void TestPaperScale::page_list()
{
    QCOMPARE(page_list_text({1}), QStringLiteral("1"));
    // Two neighbouring pages stay a list; the next case shows longer runs shortened to first and
    // last.
    QCOMPARE(page_list_text({1, 2}), QStringLiteral("1, 2"));
    QCOMPARE(page_list_text({1, 2, 3, 5, 7, 8, 9, 10}), QStringLiteral("1-3, 5, 7-10"));
}

// A message about pages names one page in the singular, several in the plural, in each language.
void TestPaperScale::pages_named_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<std::vector<int>>("pages");
    QTest::addColumn<QString>("expected");
    const QString lines = QStringLiteral("pdf_lines_over_limit");
    const QString scale = QStringLiteral("paper_scale_candidate");
    // The number of pages picks the wording. In French the plural changes the noun and the
    // possessive and adds "par page" to the limit, so the forms are whole sentences.
    QTest::newRow("lines, one page, fr") << lines << "fr" << std::vector<int>{3}
        << "Trop de traits sur la page 3 (plus de 1000000) : son dessin vectoriel n’est pas gardé, l’accrochage n’y trouve que les éléments.";
    QTest::newRow("lines, two pages, fr") << lines << "fr" << std::vector<int>{1, 3}
        << "Trop de traits sur les pages 1, 3 (plus de 1000000 par page) : leur dessin vectoriel n’est pas gardé, l’accrochage n’y trouve que les éléments.";
    QTest::newRow("lines, one page, de") << lines << "de" << std::vector<int>{2}
        << "Zu viele Linien auf der Seite 2 (mehr als 1000000): ihre Vektorzeichnung wird nicht übernommen, das Fangen findet dort nur die Elemente.";
    // Three pages in a row appear as 2-4, the form that page_list_text gives, and still take the
    // plural.
    QTest::newRow("lines, a run of pages, de") << lines << "de" << std::vector<int>{2, 3, 4}
        << "Zu viele Linien auf den Seiten 2-4 (mehr als 1000000 pro Seite): ihre Vektorzeichnung wird nicht übernommen, das Fangen findet dort nur die Elemente.";
    QTest::newRow("lines, one page, it") << lines << "it" << std::vector<int>{1}
        << "Troppe linee sulla pagina 1 (più di 1000000): il suo disegno vettoriale non viene conservato, l’aggancio vi trova solo gli elementi.";
    // One page again takes the singular noun, with the ratio's 50 coming from the n argument.
    QTest::newRow("scale, one page, it") << scale << "it" << std::vector<int>{5} << "1:50 (pagina 5)";
    QTest::newRow("scale, two pages, fr") << scale << "fr" << std::vector<int>{1, 2} << "1:50 (pages 1, 2)";
}

void TestPaperScale::pages_named()
{
    QFETCH(QString, key);
    QFETCH(QString, lang);
    QFETCH(std::vector<int>, pages);
    QFETCH(QString, expected);
    // Both arguments go in for both messages; the limit text shows only max and the candidate text
    // only n, so an argument without a place in the text leaves no trace.
    QCOMPARE(pages_text(lang, key, pages,
                        {{QStringLiteral("max"), 1000000}, {QStringLiteral("n"), 50}}),
             expected);
}

// These tests need no application object, so the language is passed in explicitly as an argument.
QTEST_APPLESS_MAIN(TestPaperScale)
#include "tst_paper_scale.moc"
