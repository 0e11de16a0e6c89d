/*
 * Checks ProjectDocument mainly through the signals it sends: each test builds a document around a
 * small project, attaches spies, performs an operation and compares the counts. Edits are made
 * directly on project() and then reported with record(), which adds an undo step, sets the
 * modified mark and tells listeners what changed. Undo, redo and open exchange the whole project
 * and announce that instead. The order inside open() matters most: listeners run while the old
 * project still lives, and the new history starts only after they have finished.
 */
#include "project_document.h"

#include <QSignalSpy>
#include <QtTest>

using namespace veltrac;

namespace {

using Change = ProjectDocument::Change;
using Replacement = ProjectDocument::Replacement;

// Every signal of a document, counted.
struct Spies {
    // Counting starts here, so a test creates its spies after the setup whose signals it wants to
    // ignore.
    explicit Spies(ProjectDocument& d)
        : elements(&d, &ProjectDocument::elements_changed),
          plans(&d, &ProjectDocument::plans_changed),
          scale(&d, &ProjectDocument::scale_changed),
          replaced(&d, &ProjectDocument::project_replaced),
          modified(&d, &ProjectDocument::modified_changed),
          path(&d, &ProjectDocument::file_path_changed)
    {
    }
    // "elements=1 plans=0 ..." so that a failing row shows every count at once.
    QString counts() const
    {
        return QStringLiteral("elements=%1 plans=%2 scale=%3 replaced=%4 modified=%5 path=%6")
            .arg(elements.count())
            .arg(plans.count())
            .arg(scale.count())
            .arg(replaced.count())
            .arg(modified.count())
            .arg(path.count());
    }
    QSignalSpy elements, plans, scale, replaced, modified, path;
};

// The sheet's scale is left at the Plan default, which the undo test relies on. The caller gets
// ownership and passes it on to the document.
std::unique_ptr<Project> project_with_sheet(const QString& name)
{
    auto p = std::make_unique<Project>(name);
    Plan plan;
    plan.id = QStringLiteral("sheet-a");
    plan.name = QStringLiteral("Rez");
    p->plans.insert(plan);
    p->plan_order = {plan.id};
    return p;
}

} // namespace

class TestProjectDocument : public QObject {
    Q_OBJECT
private slots:
    // change -> the signals it emits, once, and the modified mark it leaves.
    void record_emits_what_changed_data()
    {
        // The enum travels as an int and is cast back in the test, so it needs no metatype of its
        // own.
        QTest::addColumn<int>("change");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("expected");
        QTest::newRow("elements") << int(Change::Elements) << "sheet-a"
                                  << "elements=1 plans=0 scale=0 replaced=0 modified=1 path=0";
        QTest::newRow("plans") << int(Change::Plans) << ""
                               << "elements=0 plans=1 scale=0 replaced=0 modified=1 path=0";
        QTest::newRow("scale") << int(Change::Scale) << "sheet-a"
                               << "elements=0 plans=0 scale=1 replaced=0 modified=1 path=0";
        // Sets the modified mark and records a step, but has no signal naming what changed.
        QTest::newRow("other") << int(Change::Other) << ""
                               << "elements=0 plans=0 scale=0 replaced=0 modified=1 path=0";
    }
    void record_emits_what_changed()
    {
        QFETCH(int, change);
        QFETCH(QString, plan);
        QFETCH(QString, expected);
        ProjectDocument doc(project_with_sheet("p"));
        Spies spies(doc);
        doc.record(Change(change), plan);
        QCOMPARE(spies.counts(), expected);
        QVERIFY(doc.modified());
        QVERIFY(doc.can_undo());
        // Only the Elements and Scale signals are checked for a sheet id; the rows for the other
        // changes leave these spies empty, and front() on an empty spy is invalid.
        if (!spies.elements.isEmpty())
            QCOMPARE(spies.elements.front().front().toString(), plan);
        if (!spies.scale.isEmpty())
            QCOMPARE(spies.scale.front().front().toString(), plan);
        QCOMPARE(spies.modified.front().front().toBool(), true);

        // A second change of a modified project records a step and says what changed, but the
        // mark does not change again.
        doc.record(Change(change), plan);
        QCOMPARE(spies.modified.count(), 1);
        // The history counts the starting state too: one at the start plus two records makes 3.
        QCOMPARE(doc.history().undo_size(), std::size_t(3));
    }

    // Elements changed on several sheets -> one step, each sheet told once.
    void record_elements_names_each_sheet_once_data()
    {
        QTest::addColumn<QStringList>("plans");
        QTest::addColumn<QStringList>("told");
        QTest::newRow("one sheet") << QStringList{"a"} << QStringList{"a"};
        // The repeated "a" is dropped and the order of first mention is kept.
        QTest::newRow("two sheets, one named twice")
            << QStringList{"a", "b", "a"} << QStringList{"a", "b"};
        // An empty list still sends one signal, with an empty sheet id, so listeners learn of the
        // change.
        QTest::newRow("elements on no sheet") << QStringList{} << QStringList{""};
    }
    void record_elements_names_each_sheet_once()
    {
        QFETCH(QStringList, plans);
        QFETCH(QStringList, told);
        ProjectDocument doc(project_with_sheet("p"));
        Spies spies(doc);
        doc.record_elements(plans);
        QStringList sheets;
        for (const QList<QVariant>& call : spies.elements)
            sheets << call.front().toString();
        QCOMPARE(sheets, told);
        QCOMPARE(spies.counts(), QStringLiteral("elements=%1 plans=0 scale=0 replaced=0 modified=1 path=0")
                                     .arg(told.size()));
        QVERIFY(doc.modified());
        // However many sheets are named, one step is added: the starting state plus one.
        QCOMPARE(doc.history().undo_size(), std::size_t(2));
    }

    void undo_and_redo_replace_the_project_modified()
    {
        ProjectDocument doc(project_with_sheet("p"));
        // The edit comes first and record() after it, as the step stores the state the edit has
        // produced.
        doc.project().plans.find(QStringLiteral("sheet-a"))->scale_m_per_pixel = 0.5;
        doc.record(Change::Scale, QStringLiteral("sheet-a"));
        // Clears the modified mark, so that the undo below has a change of mark to announce.
        doc.mark_saved(QStringLiteral("/tmp/house.vltc"));
        QVERIFY(!doc.modified());

        Spies spies(doc);
        QVERIFY(doc.undo());
        // Although only a scale differs, undo reports a replaced project and no scale change. The
        // mark is set because the content no longer matches what was saved.
        QCOMPARE(spies.counts(), QStringLiteral("elements=0 plans=0 scale=0 replaced=1 "
                                                "modified=1 path=0"));
        QCOMPARE(spies.replaced.front().front().value<Replacement>(), Replacement::Restored);
        QVERIFY(doc.modified());
        // The project is fetched anew through doc.project(), since undo has replaced the one
        // edited above.
        QCOMPARE(doc.project().plans.find(QStringLiteral("sheet-a"))->scale_m_per_pixel,
                 Plan().scale_m_per_pixel);

        QVERIFY(doc.redo());
        QCOMPARE(spies.replaced.count(), 2);
        QCOMPARE(spies.modified.count(), 1); // still modified
        QCOMPARE(doc.project().plans.find(QStringLiteral("sheet-a"))->scale_m_per_pixel, 0.5);

        // Nothing left to redo: nothing happens, nothing is said.
        QVERIFY(!doc.redo());
        QCOMPARE(spies.replaced.count(), 2);
    }

    void listeners_leave_the_previous_project_while_it_lives()
    {
        ProjectDocument doc(project_with_sheet("first"));
        // A raw pointer into the document, valid only until open() lets the first project go. It
        // is therefore read inside the listener, and the names are kept as strings for the checks
        // afterwards.
        Project* seen_before = &doc.project();
        QString previous_name, current_name;
        connect(&doc, &ProjectDocument::project_replaced, this, [&] {
            previous_name = seen_before->name; // still alive while listeners move
            current_name = doc.project().name;
        });
        doc.open(project_with_sheet("second"), QStringLiteral("/tmp/second.vltc"));
        QCOMPARE(previous_name, QStringLiteral("first"));
        QCOMPARE(current_name, QStringLiteral("second"));
    }

    void open_starts_the_history_after_the_listeners()
    {
        ProjectDocument doc(project_with_sheet("p"));
        // Gives the document a modified mark and an undo step, so the test can see open() drop
        // both.
        doc.record(Change::Elements, QStringLiteral("sheet-a"));
        Spies spies(doc);
        // A listener that makes the project whole (the window adds a home placeholder).
        connect(&doc, &ProjectDocument::project_replaced, this, [&doc] {
            Plan home;
            home.id = QStringLiteral("home");
            doc.project().plans.insert(home);
        });
        auto opened = project_with_sheet("opened");
        opened->modified = false;
        doc.open(std::move(opened), QStringLiteral("/tmp/opened.vltc"));
        QCOMPARE(spies.replaced.count(), 1);
        QCOMPARE(spies.replaced.front().front().value<Replacement>(), Replacement::Opened);
        QCOMPARE(spies.path.count(), 1);
        // One change of mark, from modified to not modified; the listener's insertion does not set
        // it again.
        QCOMPARE(spies.modified.count(), 1);
        QVERIFY(!doc.modified());
        QCOMPARE(doc.file_path(), std::optional<QString>(QStringLiteral("/tmp/opened.vltc")));
        QVERIFY(!doc.can_undo());
        // The first record holds what the listeners added.
        doc.record();
        // Undo returns to the starting state of the new history. It contains "home" only if that
        // state was taken after the listeners ran; taken earlier, this undo would remove the
        // sheet.
        QVERIFY(doc.undo());
        QVERIFY(doc.project().plans.contains(QStringLiteral("home")));
    }

    void save_names_the_project_and_clears_the_mark()
    {
        ProjectDocument doc(project_with_sheet("p"));
        doc.record();
        Spies spies(doc);
        // The project takes its name from the file name, without folder and suffix.
        doc.mark_saved(QStringLiteral("/tmp/Maison Rochat.vltc"));
        QCOMPARE(spies.counts(), QStringLiteral("elements=0 plans=0 scale=0 replaced=0 "
                                                "modified=1 path=1"));
        QCOMPARE(spies.modified.front().front().toBool(), false);
        QCOMPARE(doc.project().name, QStringLiteral("Maison Rochat"));
        // Saving again under the same name changes nothing the title shows.
        doc.record();
        doc.mark_saved(QStringLiteral("/tmp/Maison Rochat.vltc"));
        QCOMPARE(spies.path.count(), 1);
        // Three changes in all: cleared by the first save, set by record(), cleared by the second
        // save.
        QCOMPARE(spies.modified.count(), 3);
    }

    void file_copy_leaves_out_placeholders()
    {
        ProjectDocument doc(project_with_sheet("p"));
        Plan home;
        home.id = QStringLiteral("home");
        doc.project().plans.insert(home);
        // The placeholder is entered in all three places that can refer to a sheet: the plans,
        // their order and the active id.
        doc.project().plan_order << home.id;
        doc.project().active_plan_id = home.id;
        // Tells the document which sheet is the placeholder to leave out.
        doc.set_home_plan_id(home.id);
        const Project file = doc.project_for_file();
        QVERIFY(!file.plans.contains(home.id));
        QCOMPARE(file.plan_order, QStringList{QStringLiteral("sheet-a")});
        // The active id is emptied, as it would otherwise point to a sheet the copy does not
        // contain.
        QVERIFY(!file.active_plan_id);
        QVERIFY(doc.project().plans.contains(home.id)); // the open project keeps it
    }
};

QTEST_GUILESS_MAIN(TestProjectDocument)
#include "tst_project_document.moc"
