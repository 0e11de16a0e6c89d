/*
 * Checks the translation table and the help texts: the same keys and placeholders in French,
 * German and Italian, exact wording and number formatting, and help that falls back to French.
 * French is the reference with which the other languages are compared. `lookup_text` shows a
 * missing text as an empty optional while `tr` hands back the key, so presence is tested with the
 * former. The help tests follow a text from its file into blocks and compare the words with the
 * original. The slots share no state and can run in any order.
 */
#include "help_text.h"
#include "i18n.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace veltrac;

namespace {

// Returns the placeholders of a text with their braces and format, so "{value:.1f}" and "{value}"
// count as different. A placeholder used twice is listed twice.
QStringList placeholders(const QString& text)
{
    // Static, so the pattern is compiled once and not again for each text. Excluding braces inside
    // the match keeps two neighbouring placeholders apart.
    static const QRegularExpression re(QStringLiteral("\\{[^{}]*\\}"));
    QStringList out;
    for (auto it = re.globalMatch(text); it.hasNext();)
        out << it.next().captured(0);
    // Sorted because a translation may need its placeholders in another order. Only which ones
    // occur, and how often, is compared.
    out.sort();
    return out;
}

} // namespace

// The calls below are written `veltrac::tr` because QObject has a `tr` of its own, which would be
// found first inside this class. `veltrac::help_blocks` is qualified for the same reason: a test
// slot has that name.
class TestI18n : public QObject {
    Q_OBJECT
private slots:
    // The lists are compared as lists, so the languages must agree on the order of the keys as
    // well as on the keys. A language outside the table has no keys at all.
    void same_keys_in_every_language()
    {
        const QStringList fr = translation_keys("fr");
        QCOMPARE(QSet<QString>(fr.begin(), fr.end()).size(), fr.size()); // no key twice
        QCOMPARE(LANGUAGES(), (QStringList{"fr", "de", "it"}));
        for (const QString& lang : LANGUAGES())
            QCOMPARE(translation_keys(lang), fr);
        QVERIFY(translation_keys("en").isEmpty());
    }

    // Every key the program asks for by its literal name is in the table: a key lost from the
    // table shows the user a bare key name.
    void keys_used_in_the_sources_exist()
    {
        // Finds keys written as literals, bare or wrapped: both `tr_key("yes")` and
        // `tr_key(QStringLiteral("yes"))` give "yes". A key put together at run time does not
        // match and is not checked here.
        const QRegularExpression use(QStringLiteral(
            R"re(tr_key\((?:QStringLiteral\()?"([a-z0-9_]+)")re"));
        // The source folder is found from the test data path fixed at build time, so the test
        // needs the source tree on the machine that runs it.
        const QDir src(QStringLiteral(VELTRAC_TEST_DATA "/../../src"));
        QVERIFY(src.exists());
        QDirIterator it(src.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        int uses = 0;
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            // The counter goes up once per match, not once per file.
            for (auto m = use.globalMatch(text); m.hasNext(); ++uses) {
                const QString key = m.next().captured(1);
                // Looking in French is enough, because another test holds the key lists of all the
                // languages equal.
                QVERIFY2(lookup_text(QStringLiteral("fr"), key).has_value(),
                         qPrintable(it.filePath() + QStringLiteral(": ") + key));
            }
        }
        // Without this floor the test would pass with nothing checked if the calls were renamed
        // and the pattern stopped matching.
        QVERIFY(uses > 100); // the pattern still finds the program's uses
    }

    // One row per key: the same placeholders in every language, and no empty text.
    void placeholders_match_data()
    {
        QTest::addColumn<QString>("key");
        for (const QString& key : translation_keys("fr"))
            QTest::newRow(key.toUtf8().constData()) << key;
    }
    void placeholders_match()
    {
        QFETCH(QString, key);
        const QStringList fr = placeholders(veltrac::tr("fr", key));
        for (const QString& lang : LANGUAGES()) {
            // Tested before the placeholders, since `tr` answers a missing key with the key's own
            // name, which would only show up as a difference in placeholders.
            QVERIFY2(lookup_text(lang, key).has_value(), qPrintable(lang));
            QCOMPARE(placeholders(veltrac::tr(lang, key)), fr);
        }
        // Keys are ASCII words, except catalogue labels built from kind and type names.
        if (!key.startsWith("cecb_"))
            QVERIFY(QRegularExpression("^[a-z0-9_]+$").match(key).hasMatch());
    }

    void texts_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cecb it") << "it" << "cecb" << "CECE";
        QTest::newRow("cecb de") << "de" << "cecb" << "GEAK";
        QTest::newRow("yes de") << "de" << "yes" << "Ja";
        QTest::newRow("yes it") << "it" << "yes" << "Sì";
        QTest::newRow("cancel de") << "de" << "cancel" << "Abbrechen";
        QTest::newRow("line breaks kept") << "fr" << "delete_with_children"
                                               << "L'élément {code} possède des éléments liés :"
                                                  "\n\n{names}\n\nVoulez-vous également les "
                                                  "supprimer ?";
        QTest::newRow("tab text de") << "de" << "delete_tab_confirm"
                                     << "Das Löschen dieses Tabs entfernt alle enthaltenen "
                                        "Flächen.\n\nCtrl+Z macht das Löschen rückgängig.";
        // A text that cannot be found comes back as its key. The next row shows the same for a
        // language outside the table, even though the key itself exists.
        QTest::newRow("unknown key") << "de" << "no_such_key" << "no_such_key";
        QTest::newRow("unknown language") << "en" << "open_project" << "open_project";
        // Without arguments the text is returned as stored, so the placeholder stays visible with
        // its format.
        QTest::newRow("no args keeps braces") << "fr" << "sre_total"
                                              << "SRE totale = {value:.1f} m²";
    }
    void texts()
    {
        QFETCH(QString, lang);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(veltrac::tr(lang, key), expected);
    }

    // The texts that were wrong: a confirmation that said nothing, then one that called an
    // undoable deletion final; an Italian text in German.
    void mended_texts()
    {
        for (const char* lang : {"fr", "de", "it"}) {
            const QString text = veltrac::tr(lang, "delete_tab_confirm");
            // The undo hint must stand in a paragraph of its own, after an empty line, in the
            // three languages.
            QVERIFY2(text.contains("\n\nCtrl+Z "), lang);
            // The three words for "final" are looked for in each text, whatever its language, so a
            // text pasted into the wrong language is caught too.
            for (const char* final_word : {"définitive", "endgültig", "irreversibile"})
                QVERIFY2(!text.contains(final_word), lang);
        }
        const QString fr = veltrac::tr("fr", "delete_tab_confirm");
        QVERIFY(fr.contains("onglet") && fr.contains("surfaces"));
        const QString it = veltrac::tr("it", "xml_not_allowed");
        QVERIFY(it != veltrac::tr("de", "xml_not_allowed"));
        QVERIFY(it.startsWith("Tipo XML {xml}"));
    }

    void formatting_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        // One decimal is kept, so 123.456 becomes 123.5. The German row has the same decimal
        // point, so the number does not follow the language.
        QTest::newRow("sre fr") << "fr" << "sre_total" << "value" << QVariant(123.456)
                                << "SRE totale = 123.5 m²";
        QTest::newRow("sre de") << "de" << "sre_total" << "value" << QVariant(123.456)
                                << "EBF gesamt = 123.5 m²";
        // Ties go to even on the exact binary value: 0.25 is exact, 0.35 lies below.
        QTest::newRow("tie to even") << "fr" << "roofs_total" << "value" << QVariant(0.25)
                                     << "Total toitures = 0.2 m²";
        // 0.75 is exact in binary and lies midway between 0.7 and 0.8. The even digit 8 wins, just
        // as 0.25 goes down to the even 2.
        QTest::newRow("tie to even up") << "fr" << "roofs_total" << "value" << QVariant(0.75)
                                        << "Total toitures = 0.8 m²";
        QTest::newRow("binary below tie") << "fr" << "roofs_total" << "value" << QVariant(0.35)
                                          << "Total toitures = 0.3 m²";
        // An integer passes through the same format and gains its decimal: 12 gives "12.0".
        QTest::newRow("integer argument") << "it" << "floors_total" << "value" << QVariant(12)
                                          << "Totale pavimenti = 12.0 m²";
        QTest::newRow("facade heading") << "fr" << "facades_section" << "orientation"
                                        << QVariant("SO") << "---- Façades SO ----";
        QTest::newRow("unused argument ignored") << "fr" << "open_project" << "value"
                                                 << QVariant(1.0) << "Ouvrir un projet";
        // A placeholder without an argument stays in the text with its format, while the others
        // are still filled in.
        QTest::newRow("missing argument left") << "fr" << "facades_total" << "orientation"
                                               << QVariant("N")
                                               << "Total façades N = {value:.1f} m²";
    }
    void formatting()
    {
        QFETCH(QString, lang);
        QFETCH(QString, key);
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        QCOMPARE(veltrac::tr(lang, key, {{name, value}}), expected);
    }

    void several_placeholders()
    {
        // A number without a format and a string are filled into one text. The second case mixes a
        // string with a formatted number: 10.04 becomes 10.0.
        QCOMPARE(veltrac::tr("de", "delete_element", {{"count", 3}, {"code", "Fe-1"}}),
                 QStringLiteral("3 Flächen vom Typ Fe-1 löschen?"));
        QCOMPARE(veltrac::tr("fr", "facades_total", {{"orientation", "NE"}, {"value", 10.04}}),
                 QStringLiteral("Total façades NE = 10.0 m²"));
    }

    void help_texts()
    {
        for (const QString& lang : LANGUAGES()) {
            QString error;
            const auto text = load_help_text(lang, &error);
            QVERIFY2(text.has_value(), qPrintable(error));
            // A minimum length and a few terms that must occur catch a help file that is empty,
            // cut short or not the right one.
            QVERIFY(text->size() > 2000);
            QVERIFY(text->contains("Ctrl+Z") && text->contains("PCl-0") && text->contains(".vltc"));
        }
        QVERIFY(load_help_text("de") != load_help_text("fr"));
        // A language without a help file reads the French one.
        QCOMPARE(load_help_text("en"), load_help_text("fr"));
    }

    void help_fallback_data()
    {
        QTest::addColumn<QStringList>("files"); // languages with a help file
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("expected"); // empty: the read fails
        QTest::newRow("own file") << QStringList{"fr", "de"} << "de" << "de";
        QTest::newRow("missing language reads French") << QStringList{"fr"} << "de" << "fr";
        // A language code that is really a path is treated like an unknown language and gets the
        // French help.
        QTest::newRow("path in the code reads French") << QStringList{"fr"} << "../help_fr"
                                                       << "fr";
        // French is the last resort. Italian help is present, but it does not stand in for it.
        QTest::newRow("no French either") << QStringList{"it"} << "de" << "";
    }
    void help_fallback()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, lang);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const QString& l : files) {
            QFile f(dir.filePath("help_" + l + ".txt"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The content names its own language, so the result shows which file was read. The
            // accented letter checks that it is decoded as UTF-8.
            f.write(QStringLiteral("aide é %1").arg(l).toUtf8());
        }
        QString error;
        const auto text = load_help_text_from(dir.path(), lang, &error);
        if (expected.isEmpty()) {
            QVERIFY(!text);
            // The error names the French file, the one tried last.
            QVERIFY2(error.contains("help_fr.txt"), qPrintable(error));
        } else {
            QCOMPARE(text, std::optional<QString>(QStringLiteral("aide é ") + expected));
        }
    }

    // The wrapped lines of a help file back into the blocks the help window reflows; each
    // block written "kind|indent|hang|text", "+" before one that follows a blank line.
    void help_blocks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("blocks");
        // The line of dashes marks the line above it as a heading and disappears. The "+" records
        // the blank line before the paragraph.
        QTest::newRow("heading and wrapped paragraph")
            << "1. LES PLANS\n------------\n\nLe fond de chaque\nplan est gardé.\n"
            << QStringList{"H|0||1. LES PLANS", "+P|0||Le fond de chaque plan est gardé."};
        // Two spaces before the dash give an indent of 2, and the dash with its space is the hang.
        // The line starting with "b ;" is aligned under the entry's text and joins it. The last
        // line is back at the margin and starts a new paragraph.
        QTest::newRow("entries continue under their text")
            << "Le dialogue :\n  - Un : a,\n    b ;\n  - Deux\n« Créer » valide."
            << QStringList{"P|0||Le dialogue :", "P|2|- |- Un : a, b ;", "P|2|- |- Deux",
                           "P|0||« Créer » valide."};
        QTest::newRow("term above its indented description")
            << "Polygone\n  Cliquez chaque\n  sommet.\n\nCalibration\n  Voir 2."
            << QStringList{"P|0||Polygone", "P|2||Cliquez chaque sommet.", "+P|0||Calibration",
                           "P|2||Voir 2."};
        // The hang is the term up to where its text starts: "xml : " is six characters wide, and
        // the lines that continue it are indented by six spaces. "doc: " works the same way with
        // five.
        QTest::newRow("term and text, continued under the text")
            << "xml : fichier\n      réelle,\n      SIA.\ndoc: annexe\n     Word.\nFin."
            << QStringList{"P|0|xml : |xml : fichier réelle, SIA.", "P|0|doc: |doc: annexe Word.",
                           "P|0||Fin."};
        // Two or more spaces separate the columns and become one tab. The single space in "Suppr,
        // Retour arrière" does not split the cell.
        QTest::newRow("table rows stay apart")
            << "Ctrl+Z                 annuler\nSuppr, Retour arrière  supprimer l'élément\n"
               "Molette                zoomer"
            << QStringList{"R|0||Ctrl+Z\tannuler", "R|0||Suppr, Retour arrière\tsupprimer l'élément",
                           "R|0||Molette\tzoomer"};
        // The carriage returns must not end up in the text, and a line of nothing but spaces
        // counts as blank.
        QTest::newRow("Windows line ends and blank lines of spaces")
            << "Un\r\ndeux\r\n   \r\ntrois"
            << QStringList{"P|0||Un deux", "+P|0||trois"};
    }
    void help_blocks()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, blocks);
        QStringList got;
        for (const HelpBlock& b : veltrac::help_blocks(text)) {
            const char* kind = b.kind == HelpBlock::Heading ? "H"
                : b.kind == HelpBlock::Row                  ? "R"
                                                            : "P";
            // An empty hang leaves two bars side by side, as in "P|0||Fin.". The hang is written
            // on its own and again at the start of the text, because the block's text includes it.
            got << QString::fromLatin1(b.after_gap ? "+" : "") + QLatin1String(kind) + '|'
                       + QString::number(b.indent) + '|' + b.hang + '|' + b.text;
        }
        QCOMPARE(got, blocks);
    }

    // Every help file comes back whole: no word lost or added by the joining.
    void help_blocks_keep_every_word()
    {
        for (const QString& lang : LANGUAGES()) {
            const auto text = load_help_text(lang);
            QVERIFY(text);
            QStringList words;
            for (const HelpBlock& b : veltrac::help_blocks(*text))
                words << b.text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
            QStringList expected = text->split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
            // Underlines are the one thing the joining may drop: words of three or more characters
            // made only of "=" or only of "-". A single dash that opens a list entry is shorter
            // and must survive.
            expected.removeIf([](const QString& w) {
                return w.size() >= 3 && (w == QString(w.size(), '=') || w == QString(w.size(), '-'));
            });
            // Order counts as well, so words moved from one block to another place fail the test.
            QCOMPARE(words, expected);
            // Far fewer blocks than lines: the paragraphs were joined.
            QVERIFY(veltrac::help_blocks(*text).size() * 2 < size_t(text->count('\n')));
        }
    }
};

// The tests need no window and no display. The include below it brings in the code generated for
// the Q_OBJECT class of this source file.
QTEST_GUILESS_MAIN(TestI18n)
#include "tst_i18n.moc"
