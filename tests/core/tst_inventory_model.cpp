/*
 * Checks that InventoryModel tells its views about row changes precisely enough. One test feeds
 * hand-made lists through set_inventory, the other rebuilds from a project that is edited in
 * between. In both, a Mirror attached after the first fill follows the model's signals alone, and
 * its rows are compared with those computed directly from the target list. A
 * QAbstractItemModelTester watches the same model and fails the test when the signals or indexes
 * break Qt's model rules.
 */
#include "inventory_model.h"
#include "models.h"

#include <QAbstractItemModelTester>
#include <QtTest>

using namespace veltrac;

namespace {

// One row in short form: no text makes a blank row, text without ids a heading or total, text with
// ids a family.
struct Line {
    QString text;
    QStringList ids;
};
using Lines = QList<Line>;

// Rows as the builder makes them: rows with elements are families, the row map keeps the last
// row of each text.
InventoryList make_list(const Lines& lines)
{
    InventoryList list;
    for (const Line& l : lines) {
        // Empty text is tested first, so it wins over ids. {"1xMu-1", {"a"}} becomes a Family,
        // while {"Total 10", {}} becomes a Heading like the section titles.
        const InventoryRowKind kind = l.text.isEmpty() ? InventoryRowKind::Blank
            : l.ids.isEmpty()                          ? InventoryRowKind::Heading
                                                       : InventoryRowKind::Family;
        list.rows.push_back({l.text, kind, l.ids});
        if (!l.ids.isEmpty()) {
            list.row_map.insert(l.text, l.ids);
            list.has_elements = true;
        }
    }
    return list;
}

// What a view holds: rebuilt from the model's announcements alone.
class Mirror : public QObject {
public:
    // Takes a snapshot first and follows signals from then on, so the model must already hold the
    // starting rows. Passing this as context ends the connections with the Mirror. The model is
    // kept by reference and must outlive it.
    explicit Mirror(QAbstractItemModel& model) : model_(model)
    {
        for (int r = 0; r < model.rowCount(); ++r)
            rows.push_back(read(r));
        // rowsInserted comes after the model has changed, so read(r) already sees the new rows.
        // Both ends are inclusive, and going upwards puts each row at its final index.
        connect(&model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
            for (int r = first; r <= last; ++r)
                rows.insert(r, read(r));
            ++announcements;
        });
        // The range is inclusive: first 2 and last 3 take out two rows.
        connect(&model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
            rows.remove(first, last - first + 1);
            ++announcements;
        });
        connect(&model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& tl, const QModelIndex& br) {
            for (int r = tl.row(); r <= br.row(); ++r)
                rows[r] = read(r);
            // Counts rows, not signals, so one wide dataChanged costs as much as several narrow
            // ones.
            changed_rows += br.row() - tl.row() + 1;
            ++announcements;
        });
        // A reset gives the right rows too, but it counts as an announcement, so it cannot pass
        // where nothing changed.
        connect(&model, &QAbstractItemModel::modelReset, this, [this] {
            rows.clear();
            for (int r = 0; r < model_.rowCount(); ++r)
                rows.push_back(read(r));
            ++announcements;
        });
    }

    // Puts the text and the element ids into one list, so that a single comparison covers both
    // roles; a heading gives a list of one.
    QStringList read(int r) const
    {
        const QModelIndex i = model_.index(r, 0);
        return QStringList{i.data().toString()}
            + i.data(InventoryModel::ElementIdsRole).toStringList();
    }

    QList<QStringList> rows;
    int announcements = 0;
    int changed_rows = 0;

private:
    QAbstractItemModel& model_;
};

// Looks the ids up by row text instead of taking them from the row. Rows with equal text thus all
// expect the ids of the last one: "1xMu-1" with a, then again with b, gives b for both.
QList<QStringList> expected_rows(const InventoryList& list)
{
    QList<QStringList> out;
    for (const InventoryRow& row : list.rows) {
        const QStringList* ids = list.elements_of(row.text);
        out.push_back(QStringList{row.text} + (ids ? *ids : QStringList{}));
    }
    return out;
}

// With a parent this builds a window linked to it, not a wall. Only the parent's id is copied, so
// the pointer need not stay valid.
Surface wall(const QString& code, double area, const Surface* parent = nullptr)
{
    Surface s;
    s.kind = parent ? SurfaceKind::Ouverture : SurfaceKind::Mur;
    s.cecb_class = parent ? QStringLiteral("Window") : QStringLiteral("WallExterior");
    s.xml_type = parent ? QStringLiteral("Window") : QStringLiteral("Facade");
    s.code = code;
    s.area_gross = area;
    s.orientation = Orientation::South;
    s.u_value = 1.0;
    s.b_factor = 1.0;
    if (parent)
        s.parent_id = parent->id;
    s.geometry = Geometry{"A", "polygon", {Point{0, 0}, Point{1, 0}, Point{1, 1}}};
    return s;
}

// Returns the first match, or -1, which callers have to check before using it as a row.
int row_starting(const QStringList& lines, const QString& start)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(start))
            return i;
    return -1;
}

} // namespace

// Lets QtTest store Lines in a table column; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Lines)

class TestInventoryModel : public QObject {
    Q_OBJECT
private slots:
    // Every change of rows reaches a view through the model's announcements: a view that only
    // follows them ends with the new rows, and a change announces no more than it must.
    void updates_reach_a_view_data()
    {
        QTest::addColumn<Lines>("before");
        QTest::addColumn<Lines>("after");
        // An upper bound on the rows reported through dataChanged; inserted and removed rows do
        // not count towards it.
        QTest::addColumn<int>("max_changed_rows");

        const Lines three = {{"-- Murs --", {}}, {"1xMu-1", {"a"}}, {"Total 10", {}}};
        QTest::newRow("filled") << Lines{} << three << 0;
        QTest::newRow("emptied") << three << Lines{} << 0;
        QTest::newRow("unchanged") << three << three << 0;
        // The bound of 0 rules out rewriting the rows below the new one: the total must be moved
        // down, not reported as changed.
        QTest::newRow("row inserted in the middle")
            << three << Lines{{"-- Murs --", {}}, {"1xMu-1", {"a"}}, {"1xMu-2", {"b"}}, {"Total 10", {}}} << 0;
        QTest::newRow("row removed in the middle")
            << Lines{{"-- Murs --", {}}, {"1xMu-1", {"a"}}, {"1xMu-2", {"b"}}, {"Total 10", {}}} << three << 0;
        QTest::newRow("row text changed") << three
                                          << Lines{{"-- Murs --", {}}, {"2xMu-1", {"a", "c"}}, {"Total 10", {}}} << 1;
        // Only two rows differ, but 3 allows a single range from first to last that takes in the
        // untouched middle.
        QTest::newRow("head and tail changed")
            << three << Lines{{"-- Toits --", {}}, {"1xMu-1", {"a"}}, {"Total 12", {}}} << 3;
        // The text stays "1xMu-1" while its element goes from a to b, so comparing texts alone
        // would miss the change.
        QTest::newRow("same text, other elements")
            << three << Lines{{"-- Murs --", {}}, {"1xMu-1", {"b"}}, {"Total 10", {}}} << 1;
        // Three rows become six: three have to be inserted, and the bound lets the three old ones
        // be reported as changed.
        QTest::newRow("rows grow and change")
            << three
            << Lines{{"", {}}, {"-- Murs --", {}}, {"1xMu-9", {"z"}}, {"1xMu-1", {"a"}}, {"", {}}, {"Total 10", {}}}
            << 3;
        // Two rows reading the same share the entry of the last: changing the last one changes
        // what the untouched first one stands for.
        QTest::newRow("shared row-map entry")
            << Lines{{"1xMu-1", {"a"}}, {"-- x --", {}}, {"1xMu-1", {"b"}}}
            << Lines{{"1xMu-1", {"a"}}, {"-- x --", {}}, {"1xMu-1", {"c"}}} << 3;
    }

    void updates_reach_a_view()
    {
        QFETCH(Lines, before);
        QFETCH(Lines, after);
        QFETCH(int, max_changed_rows);

        InventoryModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Filled before the Mirror exists, so the counts below cover only the step from before to
        // after.
        model.set_inventory(make_list(before));
        Mirror mirror(model);
        const InventoryList target = make_list(after);
        model.set_inventory(target);

        QCOMPARE(model.rowCount(), int(target.rows.size()));
        QCOMPARE(mirror.rows, expected_rows(target));
        QVERIFY(mirror.changed_rows <= max_changed_rows);
        // Equal lists must cause no signal at all; a needless one would make views redo work for
        // nothing.
        if (before.size() == after.size()) {
            bool same = true;
            for (int i = 0; i < before.size(); ++i)
                same = same && before[i].text == after[i].text && before[i].ids == after[i].ids;
            if (same)
                QCOMPARE(mirror.announcements, 0);
        }
        QCOMPARE(model.inventory().lines(), target.lines());
        QCOMPARE(model.inventory().has_elements, target.has_elements);
    }

    // Rows around an edit keep their place: a view's persistent index on the heading above and
    // on the total below still names the same row after a window is added to the wall.
    void project_edits_keep_untouched_rows()
    {
        Project p("p");
        Surface w = wall("Mu-1", 10.0);
        p.surfaces = {w};
        InventoryModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.rebuild(p, "fr");
        Mirror mirror(model);
        const QStringList before = model.inventory().lines();
        // Matches only the start of the row, so the test does not depend on the figures that
        // follow the code.
        const int family = row_starting(before, "1xMu-1");
        QVERIFY(family > 0);
        // A persistent index moves along with inserted and removed rows but turns invalid if its
        // own row is removed or the model is reset. That makes the isValid check below a test of
        // how the model updates, not just of its final rows.
        const QPersistentModelIndex heading = model.index(family - 1);
        const QString heading_text = heading.data().toString();

        p.surfaces.push_back(wall("Fe-1", 2.0, &w));
        // Going through German and back changes the texts around the edit, yet the heading's row
        // has to survive both rebuilds.
        model.rebuild(p, "de");
        model.rebuild(p, "fr");
        QCOMPARE(model.inventory().lines(), build_inventory(p, "fr").lines());
        QCOMPARE(mirror.rows, expected_rows(build_inventory(p, "fr")));
        QVERIFY(heading.isValid());
        QCOMPARE(heading.data().toString(), heading_text);
        const int child = row_starting(model.inventory().lines(), "   └ 1xFe-1");
        QVERIFY(child > family);
        QCOMPARE(model.elements_at(child), QStringList{p.surfaces.back().id});
        // The window went in below the wall, so the row number found before the edit still names
        // the wall, and the wall's row does not list the window's id.
        QCOMPARE(model.index(family).data(InventoryModel::ElementIdsRole).toStringList(), QStringList{w.id});

        // Headings, totals and rows out of range stand for nothing.
        QVERIFY(model.elements_at(family - 1).isEmpty());
        // Both ends just outside the range: -1 is what a failed search gives, and rowCount() is
        // one past the last row.
        QVERIFY(model.elements_at(-1).isEmpty());
        QVERIFY(model.elements_at(model.rowCount()).isEmpty());
        QVERIFY(!model.data(model.index(model.rowCount()), Qt::DisplayRole).isValid());

        p.surfaces.clear();
        model.rebuild(p, "fr");
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(mirror.rows.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestInventoryModel)
#include "tst_inventory_model.moc"
