/*
 * Checks project snapshots and the undo history, using the project's JSON text as the yardstick:
 * two projects are held equal when they serialise to the same bytes. A snapshot is taken from a
 * live project, optionally against an earlier snapshot so that unchanged records can be reused,
 * and restoring it must match a trip through the file format. The history test then pushes whole
 * projects and walks back and forth through them.
 */
#include "serialization.h"
#include "undo_history.h"

#include <QtTest>

using namespace veltrac;

namespace {

Project project_with(int elements)
{
    Project p(QStringLiteral("Chalet"));
    Plan plan(QStringLiteral("Rez"));
    // Ids are set by hand so that geometry can name its plan and separate builds with the same
    // count can be compared byte for byte.
    plan.id = QStringLiteral("plan-a");
    plan.image_data = QByteArray(1 << 20, 'A');
    plan.pdf_dpi = 120;
    plan.pdf_segments = QByteArray(1 << 16, 'B');
    p.plans.insert(plan);
    Plan other(QStringLiteral("Étage"));
    other.id = QStringLiteral("plan-b");
    p.plans.insert(other);
    // The tab order is the reverse of the insertion order, so mixing up the two would show.
    p.plan_order = {QStringLiteral("plan-b"), QStringLiteral("plan-a")};
    for (int i = 0; i < elements; ++i) {
        Surface s;
        s.id = QStringLiteral("e%1").arg(i);
        s.code = QStringLiteral("Mu-%1").arg(i + 1);
        s.area_gross = i * 1.5;
        s.ff_params = {{"width", 1.0}, {"ff", 0.2}};
        Geometry g;
        g.source = QStringLiteral("plan-a");
        g.type = QStringLiteral("polyline");
        // The gap and the negative zero are values that a careless conversion would lose.
        g.points = {Point{double(i), 0}, std::nullopt, Point{0, -0.0}};
        // The canvas id, lock, background flag and overlay ids are run-time state. They are filled
        // here so that the restore test can see them dropped.
        g.canvas_id = {7, 8};
        s.geometry = g;
        s.is_locked = i % 2 == 0;
        s.is_background = true;
        s._overlay_ids = {9};
        if (i > 0)
            s.parent_id = QStringLiteral("e0");
        p.surfaces.push_back(s);
    }
    Dimension d;
    d.geometry.source = QStringLiteral("plan-b");
    d.geometry.type = QStringLiteral("polyline");
    d.geometry.points = {Point{0, 0}, Point{3, 4}};
    d.length = 5.0;
    d.canvas_ids = {3};
    p.dimensions.push_back(d);
    return p;
}

// What the project file would make of the project.
QByteArray through_file(const Project& p)
{
    // Writes, reads and writes again, so repairs made while reading are part of the result. The
    // project read back is dereferenced unchecked and must therefore be readable.
    return project_to_json(*project_from_json(project_to_json(p), nullptr));
}

} // namespace

class TestUndoHistory : public QObject {
    Q_OBJECT
private slots:
    void restore_gives_what_the_file_gives()
    {
        Project live = project_with(5);
        live.surfaces[3].parent_id = QStringLiteral("missing"); // repaired like on reading
        live.plans.reorder({QStringLiteral("plan-a")});         // out of tab order
        const Project back = ProjectSnapshot::take(live).restore();
        QCOMPARE(project_to_json(back), through_file(live));
        QVERIFY(!back.modified);
        for (const Surface& s : back.surfaces) {
            QVERIFY(!s.is_locked && !s.is_background && s._overlay_ids.empty());
            QVERIFY(s.geometry->canvas_id.empty());
        }
        QVERIFY(back.dimensions[0].canvas_ids.empty());
        // No surface has the id "missing", so the link is cleared and not kept dangling.
        QCOMPARE(back.surfaces[3].parent_id, std::nullopt);
    }

    void unchanged_pieces_are_shared()
    {
        Project live = project_with(50);
        const ProjectSnapshot first = ProjectSnapshot::take(live);
        // Index 7 lies before the erased surface, so the edited record keeps its index in both
        // snapshots.
        live.surfaces[7].u_value = 0.25;
        live.surfaces[9].is_locked = !live.surfaces[9].is_locked; // run-time only: no change
        live.surfaces.erase(live.surfaces.begin() + 20);           // later ones shift
        const ProjectSnapshot second = ProjectSnapshot::take(live, &first);
        QCOMPARE(second.surface_count(), std::size_t(49));
        for (std::size_t i = 0; i < 49; ++i) {
            // Maps an index after the erase to the one before it: record 20 of the second snapshot
            // was record 21 of the first.
            const std::size_t before = i < 20 ? i : i + 1;
            if (i == 7)
                QVERIFY(second.surface_record(i) != first.surface_record(before));
            else
                QCOMPARE(second.surface_record(i), first.surface_record(before));
        }
        // A changed field is a change even when it compares equal as a number.
        live.surfaces[0].area_gross = -0.0;
        // Surface 0 had an area of 0 * 1.5 = 0.0 and now has -0.0. The two are equal under ==, so
        // a plain number comparison would miss the edit.
        const ProjectSnapshot third = ProjectSnapshot::take(live, &second);
        QVERIFY(third.surface_record(0) != second.surface_record(0));

        // The embedded image is the live plan's buffer, in the snapshot and after restoring.
        const Project back = third.restore();
        // Addresses are compared, not contents, so a copy of the 1 MiB image would fail.
        // constData() does not detach the buffer, which would spoil the comparison.
        QCOMPARE(static_cast<const void*>(back.plans.find("plan-a")->image_data->constData()),
                 static_cast<const void*>(live.plans.find("plan-a")->image_data->constData()));
        QCOMPARE(static_cast<const void*>(back.plans.find("plan-a")->pdf_segments->constData()),
                 static_cast<const void*>(live.plans.find("plan-a")->pdf_segments->constData()));
        QCOMPARE(back.plans.find("plan-a")->pdf_dpi, 120);
    }

    void snapshot_is_not_changed_by_later_edits()
    {
        Project live = project_with(3);
        const ProjectSnapshot snap = ProjectSnapshot::take(live);
        const QByteArray before = project_to_json(snap.restore());
        // The edits reach into a nested list, a plan and a plain field, so a snapshot that still
        // leaned on the live project would differ on the second restore.
        live.surfaces[1].geometry->points.push_back(Point{1, 1});
        live.plans.find("plan-a")->zoom = 4.0;
        live.name = QStringLiteral("autre");
        QCOMPARE(project_to_json(snap.restore()), before);
    }

    void undo_and_redo()
    {
        UndoHistory h;
        Project p = project_with(1);
        h.reset(p);
        // The current state is itself a record, so a history of one record has nothing to go back
        // to.
        QVERIFY(!h.can_undo());
        QVERIFY(!h.undo()); // a single record: nothing happens
        QVERIFY(!h.redo());
        QCOMPARE(h.undo_size(), std::size_t(1));

        auto with_elements = [](int n) { return project_with(n); };
        const QByteArray one = through_file(with_elements(1));
        const QByteArray two = through_file(with_elements(2));
        const QByteArray three = through_file(with_elements(3));
        h.push(with_elements(2));
        h.push(with_elements(3));
        auto u = h.undo();
        // A project from undo or redo counts as modified, while a bare snapshot restore does not.
        QVERIFY(u && u->modified);
        QCOMPARE(project_to_json(*u), two);
        u = h.undo();
        QCOMPARE(project_to_json(*u), one);
        QVERIFY(!h.undo());
        QCOMPARE(h.redo_size(), std::size_t(2));
        auto r = h.redo();
        QVERIFY(r && r->modified);
        QCOMPARE(project_to_json(*r), two);
        QCOMPARE(project_to_json(*h.redo()), three);
        QVERIFY(!h.redo());

        h.undo();
        // The history stands at the second of three records here. The push drops the third and
        // adds its own, which gives three again.
        h.push(with_elements(1)); // a new change after an undo: redo has nothing left
        QVERIFY(!h.can_redo());
        QCOMPARE(h.undo_size(), std::size_t(3));

        h.reset(with_elements(2)); // new project or open: one record again
        QCOMPARE(h.undo_size(), std::size_t(1));
        QVERIFY(!h.can_redo());
    }
};

QTEST_GUILESS_MAIN(TestUndoHistory)
#include "tst_undo_history.moc"
