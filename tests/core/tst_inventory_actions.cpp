/*
 * Exercises the two ways of changing the parent links of a project's surfaces: attaching or
 * detaching through assign_parent, and deleting through decide_deletion followed by
 * apply_deletion. The first is checked by the ids it reports and by the surfaces left in the
 * project. Deletion is split in two: a plan plus the user's answer gives a decision, and that
 * decision is then carried out on the project. The tests cover the halves separately, so the
 * decision half needs no project at all.
 */
#include "inventory_actions.h"
#include "models.h"

#include <QtTest>

using namespace veltrac;

namespace {

// Leaves the id as Surface's own construction provides it; the tests link and look up surfaces by
// that id, so it has to differ between elements.
Surface element(SurfaceKind kind, const char* code, const char* xml = nullptr)
{
    Surface s;
    s.kind = kind;
    s.code = QString::fromLatin1(code);
    if (xml)
        s.xml_type = QString::fromLatin1(xml);
    s.geometry = Geometry{"A", "polygon", {Point{0, 0}, Point{1, 0}, Point{1, 1}}};
    return s;
}

} // namespace

// QtTest runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name without the suffix.
class TestInventoryActions : public QObject {
    Q_OBJECT
private slots:
    void attach_copies_parent_values_and_refuses_loops()
    {
        Project p("p");
        Surface wall = element(SurfaceKind::Mur, "Mu-1", "Facade");
        wall.orientation = Orientation::East;
        wall.temperature_next_room = 12.0;
        Surface inner = element(SurfaceKind::Mur, "Mu-2", "Facade");
        // Makes wall the parent of inner beforehand, so that moving wall into inner further down
        // would close a loop.
        inner.parent_id = wall.id;
        Surface fe = element(SurfaceKind::Ouverture, "Fe-1", "Window");
        // The project holds copies, so results are read back from p by id; the local variables
        // keep their old values.
        p.surfaces = {wall, inner, fe};

        // The returned list names the surfaces that were changed; an empty list therefore means
        // that the request was refused.
        QCOMPARE(assign_parent(p, {fe.id}, wall.id, "fr"), QStringList{fe.id});
        const Surface& f = *p.get_surface_by_id(fe.id);
        QCOMPARE(f.parent_id, wall.id);
        QCOMPARE(f.orientation, Orientation::East);
        QCOMPARE(f.temperature_next_room, 12.0);

        // The wall may not go inside its own child, nor inside itself.
        QVERIFY(assign_parent(p, {wall.id}, inner.id, "fr").isEmpty());
        QVERIFY(assign_parent(p, {wall.id}, wall.id, "fr").isEmpty());
        // A refused move must also leave no trace: the wall is still at the top level.
        QCOMPARE(p.get_surface_by_id(wall.id)->parent_id, std::nullopt);
        // A parent that is gone changes nothing.
        QVERIFY(assign_parent(p, {fe.id}, QString("missing"), "fr").isEmpty());
        QCOMPARE(p.get_surface_by_id(fe.id)->parent_id, wall.id);
    }

    // Zones and bridges have no default type: detaching only clears the link.
    void detach_keeps_type_without_default()
    {
        Project p("p");
        Surface parent = element(SurfaceKind::Mur, "Mu-1", "Facade");
        Surface zone = element(SurfaceKind::SRE, "SRE-1", "NonHeated");
        zone.parent_id = parent.id;
        zone.b_factor = 0.5;
        Surface bridge = element(SurfaceKind::PontThermique, "PCl-1", "Balcony");
        bridge.parent_id = parent.id;
        bridge.u_value = 0.8;
        p.surfaces = {parent, zone, bridge};
        // A parent of nullopt means detach, and both ids count as changed.
        QCOMPARE(assign_parent(p, {zone.id, bridge.id}, std::nullopt, "fr").size(), 2);
        QCOMPARE(p.surfaces[1].parent_id, std::nullopt);
        QCOMPARE(p.surfaces[1].xml_type, QString("NonHeated"));
        QCOMPARE(p.surfaces[1].b_factor, 0.5);
        QCOMPARE(p.surfaces[2].xml_type, QString("Balcony"));
        QCOMPARE(p.surfaces[2].u_value, 0.8);
    }

    void answers_decide_what_goes_data()
    {
        // The enums travel through the table as int and are cast back in the test, which spares a
        // metatype for each.
        QTest::addColumn<int>("question");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("proceed");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<int>("detached");
        using Q = DeletionPlan::Question;
        using A = DeleteAnswer;
        // With no question asked the answer has no weight: even No lets the deletion go ahead.
        QTest::newRow("nothing asked") << int(Q::None) << int(A::No) << true << 1 << 0;
        QTest::newRow("confirm yes") << int(Q::Confirm) << int(A::Yes) << true << 1 << 0;
        QTest::newRow("confirm no") << int(Q::Confirm) << int(A::No) << false << 0 << 0;
        QTest::newRow("children yes") << int(Q::YesNoCancel) << int(A::Yes) << true << 3 << 0;
        // No spares the children, not the parent: "w" is deleted while c1 and c2 are detached. Yes
        // deletes all three.
        QTest::newRow("children no") << int(Q::YesNoCancel) << int(A::No) << true << 1 << 2;
        QTest::newRow("children cancel") << int(Q::YesNoCancel) << int(A::Cancel) << false << 0 << 0;
    }
    void answers_decide_what_goes()
    {
        QFETCH(int, question);
        QFETCH(int, answer);
        QFETCH(bool, proceed);
        QFETCH(int, deleted);
        QFETCH(int, detached);
        DeletionPlan plan;
        plan.question = static_cast<DeletionPlan::Question>(question);
        plan.delete_ids = {"w"};
        if (plan.question == DeletionPlan::Question::YesNoCancel)
            plan.children_ids = {"c1", "c2"};
        const DeletionDecision d = decide_deletion(plan, static_cast<DeleteAnswer>(answer));
        QCOMPARE(d.proceed, proceed);
        QCOMPARE(d.delete_ids.size(), deleted);
        QCOMPARE(d.detach_ids.size(), detached);
    }

    void removal_reports_openings_and_clears_links()
    {
        Project p("p");
        Surface wall = element(SurfaceKind::Mur, "Mu-1");
        Surface fe = element(SurfaceKind::Ouverture, "Fe-1");
        fe.parent_id = wall.id;
        Surface floor = element(SurfaceKind::Plancher, "So-1");
        p.surfaces = {wall, fe, floor};
        // "gone" matches no surface: it is skipped and must not appear among the removed ids.
        RemovalResult r = apply_deletion(p, {true, {wall.id, "gone"}, {}});
        QCOMPARE(r.removed_ids, QStringList{wall.id});
        QVERIFY(!r.opening_removed);
        QCOMPARE(p.surfaces.size(), std::size_t(2));
        // The window has moved up to index 0 and lost its link, although the decision listed
        // nothing to detach.
        QCOMPARE(p.surfaces[0].parent_id, std::nullopt);
        r = apply_deletion(p, {true, {fe.id}, {}});
        QVERIFY(r.opening_removed);
        QCOMPARE(p.surfaces.front().code, QString("So-1"));
        // With proceed false the ids are ignored, so the floor stays as the one remaining surface.
        QVERIFY(apply_deletion(p, {false, {floor.id}, {}}).removed_ids.isEmpty());
        QCOMPARE(p.surfaces.size(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestInventoryActions)
#include "tst_inventory_actions.moc"
