/*
 * Checks the orientation a plan can carry for its facade, from storage to use. It is read from and
 * written to the project JSON, copied when the plan is duplicated, offered as the starting value
 * of the element form, and pushed onto surfaces that face another way. That last path takes two
 * calls: elements_facing_otherwise gives the ids and apply_facade_orientation turns them,
 * regrouping family codes where part of a family stays behind. The tests build their own project
 * from with_plans or from JSON text, so they share no state.
 */
#include "element_form.h"
#include "export_test_util.h"
#include "facade_orientation.h"
#include "plan_ops.h"
#include "serialization.h"

#include <QtTest>

using namespace veltrac;
using namespace veltrac::test;

namespace {

// Gives two empty plans fixed ids, set before insert so that plans.find("p1") and the literals in
// the tests match. A surface put on p2 shows that work on p1 leaves it alone, while p3 serves as
// an id that does not exist.
Project with_plans()
{
    Project p("P");
    Plan a("Façade sud");
    a.id = "p1";
    Plan b("Façade est");
    b.id = "p2";
    p.plans.insert(a);
    p.plans.insert(b);
    p.plan_order = {"p1", "p2"};
    return p;
}

// A second member of a family: the code and original code that duplication gives.
QString add_member(Project& p, const SurfaceFields& fields, const QString& plan_id = "p1")
{
    const QString id = add_surface(p, fields, {}, plan_id);
    Surface* s = p.get_surface_by_id(id);
    s->original_code = s->code;
    return id;
}

} // namespace

class TestFacadeOrientation : public QObject {
    Q_OBJECT
private slots:
    // The value column holds raw JSON, quotes included, because the test splices it into the
    // document unchanged. An empty error means the load must succeed. Otherwise it is text the
    // failure message must contain: the rejected name, or the key when the value has the wrong
    // type.
    void stored_with_the_plan_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("south") << QByteArray("\"South\"") << QString();
        QTest::newRow("north-west") << QByteArray("\"NorthWest\"") << QString();
        QTest::newRow("null reads as none") << QByteArray("null") << QString();
        QTest::newRow("horizontal") << QByteArray("\"Horizontal\"") << "\"Horizontal\"";
        QTest::newRow("unknown") << QByteArray("\"Up\"") << "\"Up\"";
        QTest::newRow("number") << QByteArray("3") << "facade_orientation";
    }
    void stored_with_the_plan()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, error);
        const QByteArray json = "{\"name\": \"P\", \"plans\": {\"p1\": {\"id\": \"p1\", \"name\": "
                                "\"A\", \"facade_orientation\": "
            + value + "}}, \"surfaces\": []}";
        QString why;
        const auto project = project_from_json(json, &why);
        if (!error.isEmpty()) {
            QVERIFY(!project);
            QVERIFY2(why.contains(error), qPrintable(why));
            return;
        }
        QVERIFY2(project, qPrintable(why));
        const Plan* plan = project->plans.find("p1");
        const QByteArray written = project_to_json(*project);
        // Null must be handled before the comparison below, which dereferences the orientation. It
        // loads as an empty optional, and writing then drops the key instead of storing null.
        if (value == "null") {
            QCOMPARE(plan->facade_orientation, std::nullopt);
            QVERIFY(!written.contains("facade_orientation")); // absent as before
            return;
        }
        // Strips the JSON quotes: "South" with its quotes is 7 bytes, so mid(1, 5) leaves South to
        // compare with orientation_value.
        QCOMPARE(orientation_value(*plan->facade_orientation).toUtf8(), value.mid(1, value.size() - 2));
        QVERIFY(written.contains("\"facade_orientation\": " + value));
        // Read again, written again: the same bytes.
        QCOMPARE(project_to_json(*project_from_json(written, &why)), written);
    }

    void survives_duplication()
    {
        Project p = with_plans();
        p.plans.find("p1")->facade_orientation = Orientation::SouthWest;
        const auto copy = duplicate_plan(p, "p1", " (copie)");
        QVERIFY(copy);
        QCOMPARE(p.plans.find(*copy)->facade_orientation, Orientation::SouthWest);
    }

    // The sheet's orientation passes to walls and openings, and also when no kind is preset. For
    // the roof, floor, SRE and bridge rows the start is empty, even though the sheet faces east.
    void dialog_starts_with_the_sheet_orientation_data()
    {
        QTest::addColumn<std::optional<Orientation>>("sheet");
        QTest::addColumn<std::optional<SurfaceKind>>("kind");
        QTest::addColumn<std::optional<Orientation>>("expected");
        const std::optional<Orientation> none;
        const std::optional<Orientation> east = Orientation::East;
        QTest::newRow("wall") << east << std::optional(SurfaceKind::Mur) << east;
        QTest::newRow("opening") << east << std::optional(SurfaceKind::Ouverture) << east;
        QTest::newRow("dialog's first kind") << east << std::optional<SurfaceKind>() << east;
        QTest::newRow("roof") << east << std::optional(SurfaceKind::Toit) << none;
        QTest::newRow("floor") << east << std::optional(SurfaceKind::Plancher) << none;
        QTest::newRow("SRE") << east << std::optional(SurfaceKind::SRE) << none;
        QTest::newRow("bridge") << east << std::optional(SurfaceKind::PontThermique) << none;
        QTest::newRow("sheet without") << none << std::optional(SurfaceKind::Mur) << none;
    }
    void dialog_starts_with_the_sheet_orientation()
    {
        REQUIRE_CATALOGUE();
        QFETCH(std::optional<Orientation>, sheet);
        QFETCH(std::optional<SurfaceKind>, kind);
        QFETCH(std::optional<Orientation>, expected);
        Project p = with_plans();
        p.plans.find("p1")->facade_orientation = sheet;
        const std::optional<Orientation> start = initial_facade_orientation(p.plans.find("p1"), kind);
        QCOMPARE(start, expected);

        ElementFormSetup setup;
        setup.geometry = Geometry{"p1", "polygon", {Point{0, 0}, Point{10, 0}, Point{10, 10}}, {}, {}};
        setup.area = 1.0;
        setup.default_kind = kind;
        // The form receives the value already filtered by kind, so an east sheet reaches it as
        // nothing for a roof.
        setup.sheet_orientation = start;
        ElementForm form(p, "fr", setup);
        QCOMPARE(form.fill(p), QString());
        // With a starting value, the form must show its French label and commit must return it
        // without further input. With none, a wall shows North. For the other kinds without a
        // start, the checks end with fill succeeding.
        if (expected) {
            QCOMPARE(form.orientation.current, orientation_label(*expected, "fr"));
            const ElementCommit commit = form.commit(p);
            QVERIFY2(commit.ok, qPrintable(commit.message));
            QCOMPARE(commit.surface.orientation, expected);
        } else if (kind == SurfaceKind::Mur) {
            QCOMPARE(form.orientation.current, orientation_label(Orientation::North, "fr"));
        }
    }

    // Sets up a conflict: the parent wall and the inherited value say West, the sheet says East.
    // The inherited value must win. The displayed text is merely required not to be East, while
    // the committed surface has to carry West.
    void a_child_keeps_its_parent_orientation()
    {
        REQUIRE_CATALOGUE();
        Project p = with_plans();
        const QString wall_id = add_surface(p, wall("Mu-1", 20, Orientation::West));
        ElementFormSetup setup;
        setup.geometry = Geometry{"p1", "polygon", {Point{0, 0}, Point{1, 0}, Point{1, 1}}, {}, {}};
        setup.area = 1.0;
        setup.default_kind = SurfaceKind::Ouverture;
        setup.parent_id = wall_id;
        setup.inherited_orientation = Orientation::West;
        setup.sheet_orientation = Orientation::East;
        ElementForm form(p, "fr", setup);
        form.fill(p);
        QVERIFY(form.orientation.current != orientation_label(Orientation::East, "fr"));
        const ElementCommit commit = form.commit(p);
        QVERIFY2(commit.ok, qPrintable(commit.message));
        QCOMPARE(commit.surface.orientation, Orientation::West);
    }

    // One surface per case for the filter. A window without an orientation counts as facing
    // another way; a wall already facing south, the child under the north wall, the roof and the
    // wall on p2 do not.
    void elements_facing_another_way()
    {
        Project p = with_plans();
        const QString north = add_surface(p, wall("Mu-1", 10, Orientation::North));
        add_surface(p, wall("Mu-2", 10, Orientation::South));
        const QString window_without = add_surface(p, window("Fe-1", 1, std::nullopt));
        const QString west_door = add_surface(p, window("Po-1", 2, Orientation::West));
        add_surface(p, tremie(SurfaceKind::Mur, "Tr-1", 1), north);
        add_surface(p, roof("To-1", 30, "PitchedRoof", 30));
        add_surface(p, wall("Mu-3", 10, Orientation::North), {}, "p2"); // another sheet
        // The ids are compared as a list, so their order matters too: it follows the order in
        // which the surfaces were added.
        QCOMPARE(elements_facing_otherwise(p, "p1", Orientation::South),
                 (QStringList{north, window_without, west_door}));
        QVERIFY(elements_facing_otherwise(p, "p3", Orientation::South).isEmpty());
    }

    // The rule under test is that members of a family share one orientation. Turning some members
    // of a family therefore needs a new code for them, and turning them all does not.
    void applying_keeps_families_to_one_orientation()
    {
        Project p = with_plans();
        // Mu-1: two members here and one on the other sheet; Mu-2: both here.
        const QString a = add_member(p, wall("Mu-1", 10, Orientation::North));
        const QString b = add_member(p, wall("Mu-1", 10, Orientation::North));
        const QString elsewhere = add_member(p, wall("Mu-1", 10, Orientation::North), "p2");
        const QString c = add_member(p, wall("Mu-2", 12, Orientation::West));
        const QString d = add_member(p, wall("Mu-2", 12, Orientation::West));
        const QString lone = add_surface(p, window("Fe-1", 1, std::nullopt));
        const QStringList ids = elements_facing_otherwise(p, "p1", Orientation::South);
        QCOMPARE(ids, (QStringList{a, b, c, d, lone}));
        // The return value counts the turned surfaces: two of Mu-1, two of Mu-2 and the lone
        // window make 5.
        QCOMPARE(apply_facade_orientation(p, ids, Orientation::South), 5);

        // Joins family code and orientation in one string, so that a single comparison catches a
        // wrong split as well as a wrong direction.
        const auto code = [&](const QString& id) {
            const Surface* s = p.get_surface_by_id(id);
            return s->family_code() + (s->orientation ? "/" + orientation_value(*s->orientation) : "");
        };
        QCOMPARE(code(a), QString("Mu-3/South")); // split off under a fresh code, together
        QCOMPARE(code(b), QString("Mu-3/South"));
        QCOMPARE(p.get_surface_by_id(a)->geometry->label, QString("Mu-3"));
        // This member was not in the ids, so it keeps both code and direction. It is the reason a
        // and b had to leave Mu-1, and with Mu-2 taken they go to Mu-3.
        QCOMPARE(code(elsewhere), QString("Mu-1/North"));
        QCOMPARE(code(c), QString("Mu-2/South")); // the whole family turned: same code
        QCOMPARE(code(d), QString("Mu-2/South"));
        QCOMPARE(code(lone), QString("Fe-1/South"));
        // Applying must leave nothing for a second pass: the same query now comes back empty.
        QVERIFY(elements_facing_otherwise(p, "p1", Orientation::South).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFacadeOrientation)
#include "tst_facade_orientation.moc"
