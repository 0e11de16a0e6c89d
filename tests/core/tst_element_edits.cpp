// Editing elements without widgets: the type a child takes under its parent, passing a
// parent's properties on to its children, the 1 m square of a menu addition and a family edit.

#include "cecb_config.h"
#include "element_edits.h"
#include "models.h"

#include <QtTest>

using namespace veltrac;

// Lets addColumn and QFETCH carry a PointList through the data table of child_square. The macro
// specialises a Qt template, so it has to stand at global scope and name the type in full.
Q_DECLARE_METATYPE(veltrac::PointList)

namespace {

// Builds a surface with an axis-parallel outline, starting at (x, y) and running along the width
// first. The corner order matters: group_values expects a resize to start from the first point.
Surface rect(SurfaceKind kind, const QString& xml_type, double x, double y, double w, double h)
{
    Surface s;
    s.kind = kind;
    s.xml_type = xml_type;
    // A kind and type without a catalogue entry give an empty situation here instead of a bad
    // dereference. Kind, type and situation are all set before apply_cecb sees the surface.
    s.situation = situation_from_xml_type(kind, xml_type).value_or(QString());
    apply_cecb(s);
    Geometry g;
    // The same sheet name as the "P" handed to new_square_geometry and new_child_geometry below,
    // so these surfaces count as lying on the sheet being drawn on.
    g.source = QStringLiteral("P");
    g.type = QStringLiteral("polygon");
    g.is_rectangle = true;
    g.points = {Point{x, y}, Point{x + w, y}, Point{x + w, y + h}, Point{x, y + h}};
    s.geometry = g;
    return s;
}

} // namespace

// Qt Test runs the private slots one by one; a slot ending in _data fills the table for the slot
// of the same name, which then runs once per row. A column name must match the variable in QFETCH,
// and the type must match too. The tests build their own surfaces, so their order does not matter.
class TestElementEdits : public QObject {
    Q_OBJECT
private slots:
    void convert_data()
    {
        // The kind travels as an int and is cast back in convert, so SurfaceKind needs no metatype
        // declaration.
        QTest::addColumn<QString>("parent_type");
        QTest::addColumn<int>("child_kind");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("expected");
        const int opening = int(SurfaceKind::Ouverture), wall = int(SurfaceKind::Mur);
        QTest::newRow("towards heated, window") << "TowardsHeated" << opening << "Window"
                                                << "TowardsHeated";
        QTest::newRow("towards heated, any kind") << "TowardsHeated" << wall << "Facade"
                                                  << "TowardsHeated";
        QTest::newRow("facade keeps a door") << "Facade" << opening << "DoorTowardsAttachedRoom"
                                             << "Door";
        // "TowardsHeated" no longer tells whether the child was a door or a window, so the way
        // back ends at "Window". propagate meets the same loss with its door.
        QTest::newRow("former door under facade is a window")
            << "Facade" << opening << "TowardsHeated" << "Window";
        QTest::newRow("flat roof") << "FlatRoof" << opening << "WindowTowardsAttachedRoom"
                                   << "Window";
        // Under an unheated parent an opening keeps being a door or a window but takes the variant
        // towards an attached room; the "Facade" row above shows the reverse step.
        QTest::newRow("unheated side, door") << "TowardsUnheatedNoIsolation" << opening << "Door"
                                             << "DoorTowardsAttachedRoom";
        QTest::newRow("unheated side, window") << "CeilingUnheated" << opening << "Window"
                                               << "WindowTowardsAttachedRoom";
        QTest::newRow("not an opening keeps its type") << "Facade" << wall << "Trémie"
                                                       << "Trémie";
    }
    void convert()
    {
        QFETCH(QString, parent_type);
        QFETCH(int, child_kind);
        QFETCH(QString, current);
        QFETCH(QString, expected);
        Surface parent;
        // Only the type is set on the parent: the expected result follows from it, the child's
        // kind and the child's current type.
        parent.xml_type = parent_type;
        QCOMPARE(convert_parent_xml_type_for_child(parent, SurfaceKind(child_kind), current),
                 expected);
    }

    void propagate_data()
    {
        QTest::addColumn<std::optional<double>>("wall_temperature");
        QTest::addColumn<double>("child_temperature");
        // Without a temperature on the wall the children still get one, 20.0.
        QTest::newRow("no temperature on the wall") << std::optional<double>() << 20.0;
        QTest::newRow("the wall's temperature") << std::optional<double>(18.0) << 18.0;
    }
    // A wall changed from "Facade" to "TowardsHeated" and back, with a window, a door, a trémie
    // and a local U-value area.
    void propagate()
    {
        QFETCH(std::optional<double>, wall_temperature);
        QFETCH(double, child_temperature);
        Project project;
        Surface wall = rect(SurfaceKind::Mur, "Facade", 0, 0, 500, 300);
        wall.orientation = Orientation::South;
        Surface window = rect(SurfaceKind::Ouverture, "Window", 10, 10, 100, 100);
        Surface door = rect(SurfaceKind::Ouverture, "Door", 200, 10, 100, 200);
        Surface tremie = rect(SurfaceKind::Mur, "Trémie", 350, 10, 50, 50);
        Surface local_u = rect(SurfaceKind::Mur, "Facade", 400, 100, 50, 50);
        // Set after rect has applied the catalogue, so 0.15 is a value the catalogue did not
        // supply and propagation has to leave alone.
        local_u.u_value = 0.15;
        // The parent link has to be set before the surfaces are copied into the project; later
        // changes to these locals would not reach it. From there on they serve only for their ids.
        for (Surface* c : {&window, &door, &tremie, &local_u})
            c->parent_id = wall.id;
        project.surfaces = {wall, window, door, tremie, local_u};
        // Looks the element up again and returns a copy, so each call gives the state at that
        // moment. The copies read after the first propagation are stale after the second.
        auto get = [&](const Surface& s) { return *project.get_surface_by_id(s.id); };

        Surface& w = project.surfaces[0];
        w.xml_type = QStringLiteral("TowardsHeated");
        w.temperature_next_room = wall_temperature;
        // All four children are counted, the trémie included, although its type stays as it is.
        QCOMPARE(propagate_to_children(project, wall.id, "fr").size(), 4);
        for (const Surface& c : {get(window), get(door)}) {
            QCOMPARE(c.xml_type, QStringLiteral("TowardsHeated"));
            // The situation is a text in the language given to propagate_to_children. This lookup
            // uses the default language and has to agree with "fr"; the one after the second pass
            // names "de".
            QCOMPARE(c.situation, *situation_from_xml_type(SurfaceKind::Ouverture,
                                                           "TowardsHeated"));
            QCOMPARE(c.temperature_next_room, child_temperature);
            QCOMPARE(c.orientation, Orientation::South);
        }
        QCOMPARE(get(tremie).xml_type, QStringLiteral("Trémie"));
        QCOMPARE(get(local_u).xml_type, QStringLiteral("TowardsHeated"));
        QCOMPARE(get(local_u).u_value, 0.15); // a U of its own stays

        project.surfaces[0].xml_type = QStringLiteral("Facade");
        project.surfaces[0].orientation = Orientation::East;
        propagate_to_children(project, wall.id, "de");
        for (const Surface& c : {get(window), get(door)}) {
            // The door comes back as a window too, since its type was "TowardsHeated" in between.
            QCOMPARE(c.xml_type, QStringLiteral("Window"));
            QCOMPARE(c.situation, *situation_from_xml_type(SurfaceKind::Ouverture, "Window",
                                                           "de"));
            // The test never clears the wall's own temperature, yet the openings lose theirs: with
            // 18.0 on the wall they go from 18.0 to none once the type is no longer
            // "TowardsHeated".
            QCOMPARE(c.temperature_next_room, std::nullopt);
            QCOMPARE(c.orientation, Orientation::East);
            QCOMPARE(c.b_factor, 1.0);
        }
        QCOMPARE(get(tremie).xml_type, QStringLiteral("Trémie"));
        QCOMPARE(get(local_u).xml_type, QStringLiteral("Facade"));
    }

    // A child whose kind has no row for the parent's type keeps its own type and values.
    void propagate_without_catalogue_row()
    {
        Project project;
        Surface roof = rect(SurfaceKind::Toit, "FlatRoof", 0, 0, 500, 300);
        Surface local_u = rect(SurfaceKind::Mur, "Facade", 10, 10, 50, 50);
        local_u.parent_id = roof.id;
        // Copied after the parent link is set and before the propagation, as the reference for the
        // four values compared below.
        const Surface before = local_u;
        project.surfaces = {roof, local_u};
        propagate_to_children(project, roof.id, "fr");
        const Surface& after = *project.get_surface_by_id(local_u.id);
        QCOMPARE(after.xml_type, before.xml_type);
        QCOMPARE(after.situation, before.situation);
        QCOMPARE(after.cecb_class, before.cecb_class);
        QCOMPARE(after.u_value, before.u_value);
    }

    void square_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("side");
        // The side is 1 m divided by the scale in metres per pixel: 1 / 0.01 = 100 px, 1 / 0.02 =
        // 50 px. A scale that is zero, negative or infinite cannot be divided by sensibly, and the
        // expected 100 px show that the default equals 0.01.
        QTest::newRow("1 cm per pixel") << 0.01 << 100.0;
        QTest::newRow("2 cm per pixel") << 0.02 << 50.0;
        QTest::newRow("zero scale uses the default") << 0.0 << 100.0;
        QTest::newRow("negative scale uses the default") << -1.0 << 100.0;
        QTest::newRow("infinite scale uses the default") << qInf() << 100.0;
    }
    void square()
    {
        QFETCH(double, scale);
        QFETCH(double, side);
        // The fractional x of 12.5 shows that the given point becomes the first corner without
        // rounding.
        const Geometry g = new_square_geometry("P", {12.5, 7}, scale);
        QCOMPARE(g.source, QStringLiteral("P"));
        QVERIFY(g.is_rectangle);
        QCOMPARE(g.type, QStringLiteral("polygon"));
        QCOMPARE(g.label, QString());
        const PointList expected = {Point{12.5, 7}, Point{12.5 + side, 7},
                                    Point{12.5 + side, 7 + side}, Point{12.5, 7 + side}};
        QCOMPARE(g.points, expected);
    }

    // The square of a new child at the pointer, inside its parent: at 1 cm per pixel the
    // square has 100 px sides; a parent smaller than that gets a smaller child.
    void child_square_data()
    {
        QTest::addColumn<PointList>("parent");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<PointList>("expected");
        const PointList wall = {Point{0, 0}, Point{500, 0}, Point{500, 300}, Point{0, 300}};
        QTest::newRow("room to spare") << wall << QPointF(50, 40)
            << PointList{Point{50, 40}, Point{150, 40}, Point{150, 140}, Point{50, 140}};
        // From (450, 250) the square would reach (550, 350), beyond the wall's (500, 300). It
        // moves back by 50 px each way, to (400, 200), and keeps its size.
        QTest::newRow("near the right edge: moved in") << wall << QPointF(450, 250)
            << PointList{Point{400, 200}, Point{500, 200}, Point{500, 300}, Point{400, 300}};
        // Only the height is cut, from 100 to 60 px, and the top moves from 10 to 0; the width
        // stays at 100 px, so the result is no longer a square.
        QTest::newRow("parent lower than 1 m") << PointList{Point{0, 0}, Point{500, 0},
                                                           Point{500, 60}, Point{0, 60}}
            << QPointF(10, 10)
            << PointList{Point{10, 0}, Point{110, 0}, Point{110, 60}, Point{10, 60}};
        // The slanted side is x + y = 150. A 100 px square from (20, 20) fits the bounding box,
        // but its far corner (120, 120) sums to 240; halved to 50 px the corner (70, 70) sums to
        // 140 and lies inside.
        QTest::newRow("triangle: halved until it fits")
            << PointList{Point{0, 0}, Point{150, 0}, Point{0, 150}} << QPointF(20, 20)
            << PointList{Point{20, 20}, Point{70, 20}, Point{70, 70}, Point{20, 70}};
    }
    void child_square()
    {
        QFETCH(PointList, parent);
        QFETCH(QPointF, at);
        QFETCH(PointList, expected);
        Surface wall = rect(SurfaceKind::Mur, "Facade", 0, 0, 1, 1);
        // rect supplies the type and the sheet; its 1 × 1 outline is only there to be replaced by
        // the row's.
        wall.geometry->points = parent;
        const Geometry g = new_child_geometry("P", {at.x(), at.y()}, 0.01, wall);
        QVERIFY(g.is_rectangle);
        QCOMPARE(g.points, expected);
    }

    // A parent that cannot hold a child (an open line, another sheet) leaves the plain square.
    void child_square_without_outline()
    {
        // The two parents fail for one reason each: this one is on sheet "P" but open, the other
        // is a polygon but on "Q". The plain square from (5, 5) to (105, 105) then reaches well
        // beyond their 10 px outlines.
        Surface line = rect(SurfaceKind::PontThermique, "Balcony", 0, 0, 10, 10);
        line.geometry->type = QStringLiteral("polyline");
        Surface elsewhere = rect(SurfaceKind::Mur, "Facade", 0, 0, 10, 10);
        elsewhere.geometry->source = QStringLiteral("Q");
        for (const Surface& parent : {line, elsewhere})
            QCOMPARE(new_child_geometry("P", {5, 5}, 0.01, parent).points,
                     new_square_geometry("P", {5, 5}, 0.01).points);
    }

    // Three 1 × 2 m windows edited together to 1 × 1.5 m: each from its own first corner.
    void group_values()
    {
        // Lies at the origin while the members lie at y = 40, so a position wrongly taken over
        // would show. Only the size comes across: 40 + 150 = 190 for the lower edge.
        Surface updated = rect(SurfaceKind::Ouverture, "Door", 0, 0, 100, 150);
        updated.code = QStringLiteral("Fe-4");
        updated.description = QStringLiteral("neu");
        for (double x : {0.0, 300.0, 600.0}) {
            Surface member = rect(SurfaceKind::Ouverture, "Window", x, 40, 100, 200);
            member.code = QStringLiteral("Fe-1");
            member.original_code = QStringLiteral("Fe-1");
            QVERIFY(apply_group_values(member, updated));
            const PointList expected = {Point{x, 40}, Point{x + 100, 40}, Point{x + 100, 190},
                                        Point{x, 190}};
            QCOMPARE(member.geometry->points, expected);
            QCOMPARE(member.code, QStringLiteral("Fe-4"));
            QCOMPARE(member.original_code, QStringLiteral("Fe-4"));
            QCOMPARE(member.geometry->label, QStringLiteral("Fe-4"));
            QCOMPARE(member.xml_type, QStringLiteral("Door"));
            QCOMPARE(member.description, QStringLiteral("neu"));
            QVERIFY(!apply_group_values(member, updated)); // same size again: no change
        }
        // A member on a sheet of twice the scale gets half the pixels, the same metres.
        Surface other = rect(SurfaceKind::Ouverture, "Window", 10, 10, 50, 100);
        // The factor converts the updated size to this sheet's pixels: 100 × 0.5 = 50 wide and 150
        // × 0.5 = 75 high, so the far corner is (60, 85).
        QVERIFY(apply_group_values(other, updated, 0.5));
        const PointList half = {Point{10, 10}, Point{60, 10}, Point{60, 85}, Point{10, 85}};
        QCOMPARE(other.geometry->points, half);
    }
};

// Starts a plain QCoreApplication, so the tests need no display. The moc include below is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestElementEdits)
#include "tst_element_edits.moc"
