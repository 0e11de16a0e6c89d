#include "dialogs.h"
#include "i18n.h"
#include "multiply_dialog.h"
#include "prompter.h"
#include "../settle_events.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace veltrac;
using veltrac::test::settle_events;

namespace {

struct Grid {
    int nx = 0;
    double dx = 0;
    int ny = 0;
    double dy = 0;
    int calls = 0;
};

MultiplyDialog* open_dialog(Grid& g)
{
    return new MultiplyDialog(nullptr, "fr", [&g](int nx, double dx, int ny, double dy) {
        g = {nx, dx, ny, dy, g.calls + 1};
    });
}

} // namespace

class TestMultiplyDialog : public QObject {
    Q_OBJECT
private slots:
    void return_at_once_hands_back_defaults()
    {
        Grid g;
        QPointer<MultiplyDialog> d = open_dialog(g);
        QVERIFY(d->isVisible());
        QCOMPARE(d->windowModality(), Qt::NonModal);
        QVERIFY(d->minimumWidth() >= 300 && d->minimumHeight() >= 150);
        auto* columns = d->findChild<QLineEdit*>("x_count");
        QCOMPARE(columns->selectedText(), QString("1"));
        QTest::keyClick(columns, Qt::Key_Return);
        QCOMPARE(g.calls, 1);
        QCOMPARE(g.nx, 1);
        QCOMPARE(g.dx, 5.0);
        QCOMPARE(g.ny, 1);
        QCOMPARE(g.dy, 3.0);
        QTRY_VERIFY(d.isNull());
    }

    void decimal_count_is_cut()
    {
        Grid g;
        QPointer<MultiplyDialog> d = open_dialog(g);
        auto* columns = d->findChild<QLineEdit*>("x_count");
        QTest::keyClicks(columns, "2.7"); // replaces the selected text
        QTest::mouseClick(d->findChild<QPushButton*>("ok_button"), Qt::LeftButton);
        QCOMPARE(g.calls, 1);
        QCOMPARE(g.nx, 2);
        QTRY_VERIFY(d.isNull());
    }

    void empty_spacing_keeps_dialog_open()
    {
        Grid g;
        QPointer<MultiplyDialog> d = open_dialog(g);
        d->findChild<QLineEdit*>("y_spacing")->clear();
        QTest::mouseClick(d->findChild<QPushButton*>("ok_button"), Qt::LeftButton);
        settle_events();
        QCOMPARE(g.calls, 0);
        QVERIFY(!d.isNull() && d->isVisible());
        QTest::mouseClick(d->findChild<QPushButton*>("cancel_button"), Qt::LeftButton);
        QTRY_VERIFY(d.isNull());
        QCOMPARE(g.calls, 0);
    }

    void message_boxes_map_answers_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("result");
        QTest::newRow("first") << 0 << "yes";
        QTest::newRow("second") << 1 << "no";
        QTest::newRow("third") << 2 << "cancel";
        QTest::newRow("closed") << -1 << "cancel";
    }
    void message_boxes_map_answers()
    {
        QFETCH(int, answer);
        QFETCH(QString, result);
        ScriptedPrompter p;
        p.ask_answers = {answer, answer};
        QCOMPARE(confirm_yes_no_cancel(p, nullptr, "T", "M"), result);
        QCOMPARE(confirm(p, nullptr, "T", "M"), answer == 0);
        QCOMPARE(p.log[0].buttons.size(), 3);
        QCOMPARE(p.log[1].buttons.size(), 2);
        info(p, nullptr, "I", "i");
        error(p, nullptr, "E", "e");
        QCOMPARE(p.log[2].kind, QString("inform"));
        QCOMPARE(p.log[3].kind, QString("warn"));
        QCOMPARE(p.log[3].title, QString("E"));
    }

    void yes_no_cancel_speaks_the_language()
    {
        ScriptedPrompter p;
        confirm_yes_no_cancel(p, nullptr, "T", "M", "xx");
        QCOMPARE(p.log[0].buttons,
                 (QStringList{veltrac::tr("fr", "yes"), veltrac::tr("fr", "no"),
                              veltrac::tr("fr", "cancel")}));
        if (veltrac::tr("de", "yes") == "yes")
            QSKIP("translation table not available in this build");
        confirm_yes_no_cancel(p, nullptr, "T", "M", "de");
        QCOMPARE(p.log[1].buttons, (QStringList{"Ja", "Nein", "Abbrechen"}));
    }
};

QTEST_MAIN(TestMultiplyDialog)
#include "tst_multiply_dialog.moc"
