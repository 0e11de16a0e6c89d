/*
 * Drives the element form without widgets and checks what its fields show and what it hands back.
 * A setup for creating, editing or a group goes into an ElementForm together with a Project;
 * fill() loads the fields, the test changes them, and commit() returns the resulting surface or a
 * refusal with title and message. Assigning a field only stores the value, so the matching handler
 * has to be called afterwards where other fields should follow. A new element is not added to the
 * project by commit(), but display flags and slope of an edited one are written there directly.
 * Expected labels, defaults and b-factors are the catalogue's.
 */
#include "cecb_config.h"
#include "element_form.h"
#include "i18n.h"
#include "models.h"

#include <QtTest>

#include "../element_fixtures.h"

using namespace veltrac;
using namespace veltrac::test;

namespace {

// Acts like a choice in the kind box. The label comes from the form itself, so it fits the form's
// language, and it has to be in place before the handler runs, which gets no kind passed in.
void choose_kind(ElementForm& f, const Project& p, SurfaceKind kind)
{
    f.element_type.current = f.kind_label(kind);
    f._on_type_change(p);
}

// Expects the visible label in the form's language, such as "Fenêtre", despite the parameter's
// name, not an XML type such as "Window". As above, the text is set before the handler reads it.
void choose_situation(ElementForm& f, const Project& p, const QString& kind_xml_label)
{
    f.wall_situation.current = kind_xml_label;
    f._on_situation_change(p);
}

} // namespace


// Each test has a Project and form of its own, so nothing carries over between slots. The form
// does not own the project: it is passed again to fill, commit and the handlers.
class TestElementForm : public QObject {
    Q_OBJECT
private slots:
    void wall_creation_lists_catalogue_order_then_sorts()
    {
        REQUIRE_CATALOGUE();
        Project p;
        ElementForm f(p, "fr", create_setup(SurfaceKind::Mur));
        // An empty result means that fill had nothing to report;
        // default_type_outside_allowed_is_reported shows the other case.
        QCOMPARE(f.fill(p), QString());
        QCOMPARE(f.wall_situation.current, QString::fromUtf8("Mur extérieur"));
        // Catalogue order: by alphabet "Façade ventilée" would come before "Mur extérieur".
        QCOMPARE(f.wall_situation.items.value(0), QString::fromUtf8("Mur extérieur"));
        QCOMPARE(f.wall_situation.items.value(1), QString::fromUtf8("Façade ventilée"));
        QCOMPARE(f.code_entry.text, QString("Mu-1"));
        QCOMPARE(f.orientation.current, QString("Nord"));
        // A wall's slope is fixed at 90 and locked, while a pitched roof's can be edited.
        QCOMPARE(f.slope_entry.text, QString("90"));
        QVERIFY(!f.slope_entry.enabled);

        // Choosing the kind already shown still runs the handler, which rebuilds the list sorted.
        // The selected situation survives because the new list contains it too.
        choose_kind(f, p, SurfaceKind::Mur);
        QStringList sorted = f.wall_situation.items;
        // Compares QStrings by code unit, not by the rules of a language, so an accented capital
        // sorts after Z. The form's list has to use the same order for the comparison to hold.
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(f.wall_situation.items, sorted);
        QVERIFY(f.wall_situation.items.contains(QString::fromUtf8("Trémie")));
        QCOMPARE(f.wall_situation.current, QString::fromUtf8("Mur extérieur"));
    }

    void u_value_kept_across_kind_change()
    {
        REQUIRE_CATALOGUE();
        Project p;
        ElementForm f(p, "fr", create_setup(SurfaceKind::Ouverture));
        f.fill(p);
        QCOMPARE(f.u_entry.text, QString("3.0"));
        QVERIFY(f.ff_entry.visible);
        choose_kind(f, p, SurfaceKind::Mur);
        // 3.0 is the opening's default, kept because the field was already filled when the kind
        // changed.
        QCOMPARE(f.u_entry.text, QString("3.0"));
        // "Fenêtre" is no wall situation: the first of the sorted list is taken.
        QCOMPARE(f.wall_situation.current, QString::fromUtf8("Contre local chauffé"));
        // The prefix follows the situation, not just the kind: an exterior wall gets "Mu", one
        // against a heated room "Mx". The project is empty, so the number is 1.
        QCOMPARE(f.code_entry.text, QString("Mx-1"));
        QVERIFY(!f.ff_entry.visible);
        // Keeping the U-value ends at a kind that has none: the field is emptied and locked.
        choose_kind(f, p, SurfaceKind::SRE);
        QVERIFY(f.u_entry.text.isEmpty());
        QVERIFY(!f.u_entry.enabled);
    }

    void orientation_per_kind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("count"); // -1: emptied box
        QTest::newRow("wall") << int(SurfaceKind::Mur) << 8;
        // A roof has one entry more than the eight a wall offers.
        QTest::newRow("roof") << int(SurfaceKind::Toit) << 9;
        QTest::newRow("floor") << int(SurfaceKind::Plancher) << -1;
        QTest::newRow("sre") << int(SurfaceKind::SRE) << -1;
    }
    void orientation_per_kind()
    {
        REQUIRE_CATALOGUE();
        QFETCH(int, kind);
        QFETCH(int, count);
        Project p;
        ElementForm f(p, "fr", create_setup(SurfaceKind(kind)));
        f.fill(p);
        // For a floor or an SRE just the empty selection is checked, not the number of entries.
        if (count < 0)
            QVERIFY(f.orientation.current.isEmpty());
        else
            QCOMPARE(f.orientation.items.size(), count);
    }

    void roof_slope_follows_situation()
    {
        REQUIRE_CATALOGUE();
        Project p;
        ElementForm f(p, "fr", create_setup(SurfaceKind::Toit));
        f.fill(p);
        QCOMPARE(f.wall_situation.current, QString("Toit en pente"));
        QCOMPARE(f.slope_entry.text, QString("30"));
        QVERIFY(f.slope_entry.enabled);
        // Walks the form's own list while the handler runs, and s refers into it. This holds only
        // as long as a change of situation leaves the items untouched.
        for (const QString& s : f.wall_situation.items) {
            // The pitched roof is the one with an editable slope, checked above, and the trémie is
            // left out. The remaining situations have to show a locked 0.
            if (s == QString("Toit en pente") || s == QString::fromUtf8("Trémie"))
                continue;
            choose_situation(f, p, s);
            QCOMPARE(f.slope_entry.text, QString("0"));
            QVERIFY2(!f.slope_entry.enabled, qPrintable(s));
        }
    }

    void child_opening_types_follow_parent_data()
    {
        QTest::addColumn<QString>("parent_type");
        QTest::addColumn<QStringList>("situations");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("facade") << "Facade" << QStringList{QString::fromUtf8("Fenêtre"), "Porte"}
                                << true;
        // With a single possible situation there is nothing to choose, so the box is locked.
        QTest::newRow("towards heated")
            << "TowardsHeated" << QStringList{QString::fromUtf8("Contre chauffé")} << false;
        QTest::newRow("unheated")
            << "TowardsUnheatedNoIsolation"
            << QStringList{QString::fromUtf8("Fenêtre vers pièce adjacente"),
                           QString::fromUtf8("Porte vers pièce adjacente")}
            << true;
    }
    void child_opening_types_follow_parent()
    {
        REQUIRE_CATALOGUE();
        QFETCH(QString, parent_type);
        QFETCH(QStringList, situations);
        QFETCH(bool, enabled);
        Project p;
        // The parent has to be in the project before the form is built: the setup refers to it by
        // id, and its type decides which situations are offered.
        p.surfaces.push_back(make_surface(SurfaceKind::Mur, parent_type, "Mu-1"));
        ElementFormSetup s = create_setup(SurfaceKind::Ouverture);
        s.parent_id = p.surfaces[0].id;
        s.inherited_orientation = Orientation::South;
        ElementForm f(p, "fr", s);
        // Checked before fill: the constructor already limits a child opening's kind list to
        // openings.
        QCOMPARE(f.element_type.items, QStringList{f.kind_label(SurfaceKind::Ouverture)});
        QCOMPARE(f.parent_code_text(), QString("Mu-1"));
        f.fill(p);
        QCOMPARE(f.wall_situation.items, situations);
        QCOMPARE(f.wall_situation.enabled, enabled);
        QVERIFY(!f.orientation.enabled);
        QVERIFY(!f.b_entry.enabled);
        // Hidden in the "TowardsHeated" row as well, whereas a wall without a parent shows the
        // field for a heated neighbour, as in text_fields_fall_back.
        QVERIFY(!f.next_room_entry.visible);

        // The stored orientation is the wall's, whatever the disabled box shows.
        f.orientation.current = "Nord";
        const ElementCommit c = f.commit(p);
        QVERIFY(c.ok);
        QCOMPARE(c.surface.orientation, std::optional(Orientation::South));
        QCOMPARE(c.surface.parent_id, std::optional(p.surfaces[0].id));
    }

    // The disabled orientation box of a child names the parent's orientation, when the child
    // is created (the canvas hands the parent's in) and when it is edited (nothing handed in).
    void child_orientation_shows_parent()
    {
        REQUIRE_CATALOGUE();
        Project p;
        p.surfaces.push_back(make_surface(SurfaceKind::Mur, "Facade", "Mu-1"));
        p.surfaces[0].orientation = Orientation::West;
        ElementFormSetup create = create_setup(SurfaceKind::Ouverture);
        create.parent_id = p.surfaces[0].id;
        create.inherited_orientation = Orientation::West;
        ElementForm created(p, "fr", create);
        created.fill(p);
        QCOMPARE(created.orientation.current, QString("Ouest"));
        QVERIFY(!created.orientation.enabled);

        Surface child = make_surface(SurfaceKind::Ouverture, "Window", "Fe-1");
        child.parent_id = p.surfaces[0].id;
        // With no orientation of its own and none in the setup, the child can get "West" only from
        // the stored parent.
        child.orientation.reset();
        p.surfaces.push_back(child);
        ElementFormSetup edit = edit_setup(child);
        // Set by hand next to edit_setup: the parent link is what lets the form find the wall.
        edit.parent_id = child.parent_id;
        // German on purpose: the same orientation reads "West" here and "Ouest" in the French form
        // above, so the box shows a translated label.
        ElementForm edited(p, "de", edit);
        edited.fill(p);
        QCOMPARE(edited.orientation.current, QString("West"));
        const ElementCommit c = edited.commit(p);
        QVERIFY2(c.ok, qPrintable(c.message));
        QCOMPARE(c.surface.orientation, std::optional(Orientation::West));
    }

    void default_type_outside_allowed_is_reported()
    {
        REQUIRE_CATALOGUE();
        Project p;
        p.surfaces.push_back(make_surface(SurfaceKind::Mur, "TowardsHeated", "Mx-1"));
        ElementFormSetup s = create_setup(SurfaceKind::Ouverture);
        s.parent_id = p.surfaces[0].id;
        // The parent allows "Contre chauffé" alone, so a window cannot be preselected. fill names
        // the rejected type in its return value; only that name is checked, not the full wording.
        s.default_xml_type = "Window";
        ElementForm f(p, "fr", s);
        QVERIFY(f.fill(p).contains("Window"));
    }

    void tremie_form()
    {
        REQUIRE_CATALOGUE();
        Project p;
        p.surfaces.push_back(make_surface(SurfaceKind::Mur, "Facade", "Mu-1"));
        // Takes "Tr-1", so the form has to propose "Tr-2".
        p.surfaces.push_back(make_surface(SurfaceKind::Mur, "Trémie", "Tr-1"));
        ElementFormSetup s = create_setup(SurfaceKind::Mur);
        s.parent_id = p.surfaces[0].id;
        // A trémie is a wall by kind; the default type alone makes this form one for a trémie and
        // narrows the situations to a single locked entry.
        s.default_xml_type = QString::fromUtf8("Trémie");
        s.inherited_orientation = Orientation::South;
        ElementForm f(p, "fr", s);
        f.fill(p);
        QCOMPARE(f.element_type.current, QString("Mur"));
        QCOMPARE(f.wall_situation.items, QStringList{QString::fromUtf8("Trémie")});
        QVERIFY(!f.wall_situation.enabled);
        QCOMPARE(f.code_entry.text, QString("Tr-2"));
        QVERIFY(f.u_entry.text.isEmpty() && !f.u_entry.enabled);
        QVERIFY(f.b_entry.text.isEmpty() && !f.b_entry.enabled);
        QCOMPARE(f.orientation.current, QString("Sud"));

        const ElementCommit c = f.commit(p);
        QVERIFY2(c.ok, qPrintable(c.message));
        QCOMPARE(c.surface.xml_type, std::optional<QString>(QString::fromUtf8("Trémie")));
        // The blank fields are stored as absent values, not as zero.
        QVERIFY(!c.surface.u_value && !c.surface.b_factor && !c.surface.cecb_class);
    }

    void code_field_holds_five_characters()
    {
        REQUIRE_CATALOGUE();
        QVERIFY(ElementForm::_validate_code("Fe-12"));
        QVERIFY(!ElementForm::_validate_code("Fe-123"));
        Project p;
        // Uses up SRE-1 to SRE-9, each exactly five characters long. The next free code would have
        // six, and the form leaves the field blank rather than propose a code it would refuse.
        for (int i = 1; i <= 9; ++i) {
            Surface s = make_surface(SurfaceKind::SRE, "Heated", QString("SRE-%1").arg(i));
            p.surfaces.push_back(s);
        }
        ElementForm f(p, "fr", create_setup(SurfaceKind::SRE));
        f.fill(p);
        QCOMPARE(f.wall_situation.current, QString::fromUtf8("Surface de Référence Energétique"));
        QVERIFY(f.code_entry.text.isEmpty()); // SRE-10 does not fit
        choose_kind(f, p, SurfaceKind::Mur);
        // A blank code does not stick: a new kind gets a fresh proposal. It is "Mx" because the
        // first entry of the sorted wall list is the one against a heated room.
        QCOMPARE(f.code_entry.text, QString("Mx-1"));
        choose_kind(f, p, SurfaceKind::SRE);
        QVERIFY(f.code_entry.text.isEmpty());
    }

    void length_and_width_resize_rectangle()
    {
        REQUIRE_CATALOGUE();
        Project p;
        ElementForm f(p, "fr", create_setup(SurfaceKind::Mur));
        f.fill(p);
        QCOMPARE(f.length_entry.text, QString("1.0"));
        f.length_entry.text = "2";
        f.width_entry.text = "1.5";
        // The fields hold metres and the sheet is at 0.01 m per pixel: 2 m and 1.5 m become 200
        // and 150 px. From the corner (10, 20) the far one lands at (210, 170), and the area is 2
        // × 1.5 = 3.00.
        QVERIFY(f._update_points_from_dimensions());
        const auto pts = f.working_geometry().solid_points();
        QCOMPARE(pts.size(), std::size_t(4));
        QCOMPARE(pts[0], (Point{10, 20}));
        QCOMPARE(pts[2], (Point{210, 170}));
        QCOMPARE(f.area_text(), QString("3.00"));
        // The anchor stays the first corner of the first application.
        f.length_entry.text = "1";
        QVERIFY(f._update_points_from_dimensions());
        // The length alone changed: 10 + 100 = 110, while 20 + 150 = 170 stays.
        QCOMPARE(f.working_geometry().solid_points()[2], (Point{110, 170}));
        // Unreadable or non-positive sizes change nothing.
        for (const QString& bad : {QString("abc"), QString("0"), QString("-2"), QString("1e308")}) {
            f.width_entry.text = bad;
            QVERIFY(!f._update_points_from_dimensions());
        }
        QCOMPARE(f.area_text(), QString("1.50"));
    }

    void thermal_bridge_defaults()
    {
        REQUIRE_CATALOGUE();
        Project p;
        ElementFormSetup s = create_setup(SurfaceKind::PontThermique);
        // An open line with a bend: its length, not an area, is what the commit puts into
        // area_gross.
        s.geometry = line_geometry({Point{0, 0}, Point{300, 0}, Point{300, 400}});
        ElementForm f(p, "fr", s);
        QVERIFY(f.is_thermal_bridge());
        f.fill(p);
        QCOMPARE(f.wall_situation.items.size(), 10);
        // The list keeps its own order with "Toit/Mur" first, yet the preselected entry is
        // "Personnalisé", so the selection is not simply the first item.
        QCOMPARE(f.wall_situation.items.value(0), QString("Toit/Mur"));
        QCOMPARE(f.wall_situation.current, QString::fromUtf8("Personnalisé"));
        QCOMPARE(f.u_entry.text, QString("0.15"));
        QCOMPARE(f.b_entry.text, QString("1.0"));
        QCOMPARE(f.code_entry.text, QString("PCl-1"));
        // A typed value that choosing a type has to overwrite: "Balcon" brings 0.8. An unknown
        // text makes the handler return false.
        f.u_entry.text = "0.33";
        f.wall_situation.current = "Balcon";
        QVERIFY(f._on_bridge_type_changed());
        QCOMPARE(f.u_entry.text, QString("0.8"));
        f.wall_situation.current = "nope";
        QVERIFY(!f._on_bridge_type_changed());
        // Chosen in the list, the text names a bridge type, not a situation.
        f.u_entry.text = "0.33";
        // For a bridge choose_situation works on the bridge type, with the same outcome as the
        // handler: false for an unknown text, 0.8 for "Balcon".
        QVERIFY(!f.choose_situation("nope", p));
        QVERIFY(f.choose_situation("Balcon", p));
        QCOMPARE(f.u_entry.text, QString("0.8"));

        // For a bridge the typed b-factor is stored as it stands, unlike the other kinds in
        // b_field_shows_stored_value.
        f.b_entry.text = "0.6";
        f.code_entry.text.clear(); // an empty code is accepted for a bridge
        const ElementCommit c = f.commit(p);
        QVERIFY2(c.ok, qPrintable(c.message));
        QCOMPARE(c.surface.kind, SurfaceKind::PontThermique);
        // The situation is the same general word whichever type is chosen in this test; the choice
        // itself ends up in the XML type, "Balcony" for "Balcon".
        QCOMPARE(c.surface.situation, QString::fromUtf8("Linéaire"));
        QCOMPARE(c.surface.xml_type, std::optional<QString>("Balcony"));
        QCOMPARE(c.surface.b_factor, std::optional(0.6));
        QCOMPARE(c.surface.u_value, std::optional(0.8));
        QVERIFY(qAbs(c.surface.area_gross - 7.0) < 1e-9); // (300 + 400) px at 0.01 m
    }

    // The catalogue decides the b-factor of every kind but a thermal bridge: the field shows
    // the value the commit stores and cannot be edited, also for an element whose stored
    // value differs from the catalogue's.
    void b_field_shows_stored_value_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("situation"); // empty: the kind's first
        QTest::addColumn<double>("stored_b");   // of an edited element; -1: a new one
        QTest::addColumn<QString>("shown");
        const int wall = int(SurfaceKind::Mur), opening = int(SurfaceKind::Ouverture);
        QTest::newRow("new exterior wall") << wall << "" << -1.0 << "1.0";
        QTest::newRow("new floor on earth") << int(SurfaceKind::Plancher) << "Contre terre > 2m"
                                            << -1.0 << "0.4";
        QTest::newRow("new window towards an attached room")
            << opening << QString::fromUtf8("Fenêtre vers pièce adjacente") << -1.0 << "1.0";
        // A trémie has no b-factor, so both the field and the stored value are empty.
        QTest::newRow("new trémie") << wall << QString::fromUtf8("Trémie") << -1.0 << "";
        // The 0.7 stored on the element is not kept: the field shows the catalogue's 1.0 and the
        // commit stores that.
        QTest::newRow("edited wall with b 0.7 from a file") << wall << "" << 0.7 << "1.0";
        QTest::newRow("edited window with b 0.9") << opening << "" << 0.9 << "1.0";
    }
    void b_field_shows_stored_value()
    {
        REQUIRE_CATALOGUE();
        QFETCH(int, kind);
        QFETCH(QString, situation);
        QFETCH(double, stored_b);
        QFETCH(QString, shown);
        Project p;
        ElementFormSetup setup = create_setup(SurfaceKind(kind));
        // A value of 0 or more turns the row into an edit: the element goes into the project with
        // that b-factor, and the creation setup is replaced.
        if (stored_b >= 0) {
            Surface e = make_surface(SurfaceKind(kind), kind == int(SurfaceKind::Mur) ? "Facade"
                                                                                     : "Window",
                                     kind == int(SurfaceKind::Mur) ? "Mu-1" : "Fe-1");
            e.b_factor = stored_b;
            p.surfaces.push_back(e);
            setup = edit_setup(e);
        }
        ElementForm f(p, "fr", setup);
        f.fill(p);
        // An empty situation leaves the one fill selected, so those rows also cover the value
        // shown before any choice is made.
        if (!situation.isEmpty())
            choose_situation(f, p, situation);
        QCOMPARE(f.b_entry.text, shown);
        QVERIFY(!f.b_entry.enabled);
        const ElementCommit c = f.commit(p);
        QVERIFY2(c.ok, qPrintable(c.message));
        // An absent b-factor becomes an empty text, so one comparison serves the trémie row as
        // well as the numbers.
        QCOMPARE(c.surface.b_factor ? form_number_text(*c.surface.b_factor) : QString(), shown);
    }

    // What is stored for typed values, for each kind of element.
    void commit_values_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("b_typed");
        QTest::addColumn<QString>("glazing");
        QTest::addColumn<double>("b_stored"); // -1: none
        QTest::addColumn<bool>("has_u");
        QTest::addColumn<double>("ff");
        // The form field holds the glazing share and the surface stores the frame share, so 0.7
        // typed becomes 1 - 0.7 = 0.3. An unreadable text falls back to 0.3 as well.
        QTest::newRow("window glazing 0.7") << int(SurfaceKind::Ouverture) << QString::fromUtf8("Fenêtre")
                                            << "1.0" << "0.7" << 1.0 << true << 0.3;
        QTest::newRow("window glazing text") << int(SurfaceKind::Ouverture) << QString::fromUtf8("Fenêtre")
                                             << "1.0" << "abc" << 1.0 << true << 0.3;
        // The typed 0.5 is dropped in favour of the catalogue's 1.0, while the glazing share
        // counts: 1 - 0.6 = 0.4.
        QTest::newRow("window b typed 0.5") << int(SurfaceKind::Ouverture) << QString::fromUtf8("Fenêtre")
                                            << "0.5" << "0.6" << 1.0 << true << 0.4;
        QTest::newRow("attached room window b") << int(SurfaceKind::Ouverture)
                                                << QString::fromUtf8("Fenêtre vers pièce adjacente")
                                                << "0.9" << "0.7" << 1.0 << true << 0.3;
        QTest::newRow("floor earth > 2m") << int(SurfaceKind::Plancher) << "Contre terre > 2m"
                                          << "0.9" << "0.7" << 0.4 << true << 0.3;
        // An SRE has no U-value, but it gets a b-factor of 1.0 even from a blank field, and a
        // frame fraction too.
        QTest::newRow("sre without U") << int(SurfaceKind::SRE) << QString::fromUtf8("Surface de Référence Energétique")
                                       << "" << "0.7" << 1.0 << false << 0.3;
    }
    void commit_values()
    {
        REQUIRE_CATALOGUE();
        QFETCH(int, kind);
        QFETCH(QString, situation);
        QFETCH(QString, b_typed);
        QFETCH(QString, glazing);
        QFETCH(double, b_stored);
        QFETCH(bool, has_u);
        QFETCH(double, ff);
        Project p;
        ElementForm f(p, "fr", create_setup(SurfaceKind(kind)));
        f.fill(p);
        choose_situation(f, p, situation);
        QCOMPARE(f.wall_situation.current, situation);
        // Typed after the situation is chosen, because that choice can rewrite the b field. The
        // text is set directly although the field is locked, to show that commit does not rely on
        // the lock.
        f.b_entry.text = b_typed;
        f.ff_entry.text = glazing;
        const ElementCommit c = f.commit(p);
        QVERIFY2(c.ok, qPrintable(c.message));
        QCOMPARE(c.surface.situation, situation);
        QCOMPARE(c.surface.b_factor.value_or(-1), b_stored);
        QCOMPARE(c.surface.u_value.has_value(), has_u);
        // 1 - 0.7 is not exactly 0.3 in binary, hence the tolerance. An absent value counts as -1
        // and fails the check.
        QVERIFY(qAbs(c.surface.frame_fraction.value_or(-1) - ff) < 1e-12);
        QVERIFY(qAbs(c.surface.area_gross - 1.0) < 1e-12);
        QCOMPARE(c.surface.geometry->label, c.surface.code);
        // commit only returns the new surface; adding it to the project is left to the caller.
        QVERIFY(p.surfaces.empty());
    }

    void text_fields_fall_back()
    {
        REQUIRE_CATALOGUE();
        Project p;
        ElementForm f(p, "fr", create_setup(SurfaceKind::Mur));
        f.fill(p);
        // This situation makes the neighbour's temperature field visible; the unreadable "warm" in
        // it is then stored as 20.0.
        choose_situation(f, p, QString::fromUtf8("Contre local chauffé"));
        QVERIFY(f.next_room_entry.visible);
        f.next_room_entry.text = "warm";
        f.u_entry.text = "x";
        ElementCommit c = f.commit(p);
        QVERIFY(c.ok);
        QCOMPARE(c.surface.temperature_next_room, std::optional(20.0));
        QCOMPARE(c.surface.u_value, std::optional(1.0)); // catalogue fills the unreadable U

        ElementForm roof(p, "fr", create_setup(SurfaceKind::Toit));
        roof.fill(p);
        roof.slope_entry.text = "steep";
        c = roof.commit(p);
        QVERIFY(c.ok);
        // An unreadable slope is stored as none, not as the 30 that fill had put there. Unlike the
        // U-value above, it gets no substitute.
        QVERIFY(!c.surface.roof_slope_deg);
        QCOMPARE(c.surface.orientation, std::optional(Orientation::North));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        // The title is a translation key. The message is one too unless it contains a space, in
        // which case the test takes it as the literal text, so a new key must not contain spaces.
        QTest::newRow("empty code") << "code" << "error" << "code_required";
        QTest::newRow("long code") << "code6" << "error" << "code_too_long";
        QTest::newRow("wall without orientation") << "orientation" << "orientation_required_title"
                                                  << "wall_orientation_required";
        QTest::newRow("bad geometry") << "geometry" << "error" << "Invalid geometry";
        QTest::newRow("unknown situation") << "situation" << "cecb" << "Situation inconnue: Zzz";
        QTest::newRow("bridge psi") << "psi" << "error" << "invalid_psi";
    }
    void refusals()
    {
        REQUIRE_CATALOGUE();
        QFETCH(QString, what);
        QFETCH(QString, title);
        QFETCH(QString, message);
        Project p;
        p.surfaces.push_back(make_surface(SurfaceKind::Mur, "Facade", "Mu-1"));
        const Surface before = p.surfaces[0];
        ElementFormSetup s = create_setup(what == "psi" ? SurfaceKind::PontThermique
                                                        : SurfaceKind::Mur);
        if (what == "psi")
            s.geometry = line_geometry({Point{0, 0}, Point{300, 0}, Point{300, 400}});
        // Leaves the rectangle with three corners. This has to happen before the form is built,
        // since the form takes its outline from the setup.
        if (what == "geometry")
            s.geometry.points.pop_back();
        ElementForm f(p, "fr", s);
        f.fill(p);
        // Blanks alone count as an empty code. For a thermal bridge an empty code would be
        // accepted, so this row needs the wall.
        if (what == "code")
            f.code_entry.text = "   ";
        else if (what == "code6")
            f.code_entry.text = "Mu-123";
        else if (what == "orientation")
            f.orientation.current.clear();
        else if (what == "situation")
            f.wall_situation.current = "Zzz";
        else if (what == "psi")
            f.u_entry.text = "psi?";
        const ElementCommit c = f.commit(p);
        QVERIFY(!c.ok);
        QCOMPARE(c.title, veltrac::tr("fr", title));
        QCOMPARE(c.message, message.contains(QLatin1Char(' ')) ? message : veltrac::tr("fr", message));
        // A refused commit must leave the project as it was: still one element, with the same
        // signature as before.
        QCOMPARE(p.surfaces.size(), std::size_t(1));
        QCOMPARE(p.surfaces[0].signature(), before.signature());
    }

    void loading_existing_element()
    {
        REQUIRE_CATALOGUE();
        Project p;
        Surface roof = make_surface(SurfaceKind::Toit, "PitchedRoof", "To-1");
        roof.roof_slope_deg = 35.0;
        roof.orientation = Orientation::West;
        roof.u_value = 0.25;
        roof.description = "Pan ouest";
        roof.show_area = false;
        // Stored as the frame share, shown as the glazing share: 1 - 0.25 = 0.75 in the field.
        roof.frame_fraction = 0.25;
        p.surfaces.push_back(roof);
        ElementFormSetup s = edit_setup(roof);
        ElementForm f(p, "fr", s);
        f.fill(p);
        QCOMPARE(f.element_type.current, QString("Toit"));
        QCOMPARE(f.wall_situation.current, QString("Toit en pente"));
        QStringList sorted = f.wall_situation.items;
        // An edited element opens with the sorted list at once, whereas a new one starts in
        // catalogue order.
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(f.wall_situation.items, sorted);
        QCOMPARE(f.code_entry.text, QString("To-1"));
        QCOMPARE(f.u_entry.text, QString("0.25"));
        QCOMPARE(f.b_entry.text, QString("1.0"));
        QCOMPARE(f.orientation.current, QString("Ouest"));
        // A stored slope is shown with a decimal, "35.0"; the default of a new roof is the plain
        // text "30".
        QCOMPARE(f.slope_entry.text, QString("35.0"));
        QCOMPARE(f.desc_entry.text, QString("Pan ouest"));
        QCOMPARE(f.ff_entry.text, QString("0.75"));
        QVERIFY(!f.show_area);
        QVERIFY(!f.next_room_entry.visible);

        f.slope_entry.text = "40";
        f.show_lengths = false;
        const ElementCommit c = f.commit(p);
        QVERIFY(c.ok);
        QCOMPARE(c.surface.code, QString("To-1"));
        // The returned surface keeps the code but has an id of its own, so it cannot be matched to
        // the edited element by id.
        QVERIFY(c.surface.id != roof.id);
        // Display flags and slope go straight onto the edited element.
        QCOMPARE(p.surfaces[0].roof_slope_deg, std::optional(40.0));
        QVERIFY(!p.surfaces[0].show_lengths);
    }

    void family_member_detaches_on_change_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("in_family");
        QTest::newRow("nothing") << "" << "Fe-1" << true;
        // One changed value is enough to leave the family: the element gets the next free code and
        // loses its original code. "Fe-1" is taken, hence "Fe-2". Without a change both stay.
        QTest::newRow("u value") << "u" << "Fe-2" << false;
        QTest::newRow("description") << "desc" << "Fe-2" << false;
        QTest::newRow("size") << "size" << "Fe-2" << false;
    }
    void family_member_detaches_on_change()
    {
        REQUIRE_CATALOGUE();
        QFETCH(QString, change);
        QFETCH(QString, code);
        QFETCH(bool, in_family);
        Project p;
        Surface a = make_surface(SurfaceKind::Ouverture, "Window", "Fe-1");
        a.orientation = Orientation::South;
        // Cloned after the orientation is set, so both members carry it. The original code on the
        // second one marks it as belonging to a family, which was_grouped then reports.
        Surface b = a.clone();
        b.original_code = "Fe-1";
        p.surfaces = {a, b};
        ElementFormSetup s = edit_setup(b);
        ElementForm f(p, "fr", s);
        QVERIFY(f.was_grouped());
        f.fill(p);
        if (change == "u")
            f.u_entry.text = "1.1";
        else if (change == "desc")
            f.desc_entry.text = "Cuisine";
        else if (change == "size") {
            // Typing a length does not touch the outline; the update call applies it, growing the
            // rectangle from 1.0 to 1.2 m.
            f.length_entry.text = "1.2";
            QVERIFY(f._update_points_from_dimensions());
        }
        const ElementCommit c = f.commit(p);
        QVERIFY2(c.ok, qPrintable(c.message));
        QCOMPARE(c.surface.code, code);
        QCOMPARE(c.surface.original_code.has_value(), in_family);
    }

    void group_kind_list()
    {
        REQUIRE_CATALOGUE();
        Project p;
        Surface wall = make_surface(SurfaceKind::Mur, "Facade", "Mu-1");
        Surface w1 = make_surface(SurfaceKind::Ouverture, "Window", "Fe-1");
        Surface w2 = w1.clone();
        w2.parent_id = wall.id;
        p.surfaces = {wall, w1, w2};
        // Built without create_setup or edit_setup: the ids alone make the form one for a group,
        // and a group counts as editing. The outline is borrowed from the first member.
        ElementFormSetup s;
        s.geometry = *w1.geometry;
        s.group_ids = {w1.id, w2.id};
        ElementForm f(p, "fr", s);
        QVERIFY(f.is_group() && f.is_editing());
        QCOMPARE(f.element_type.items, QStringList{f.kind_label(SurfaceKind::Ouverture)});
        f.fill(p);
        f.show_area = false;
        QVERIFY(f.commit(p).ok);
        // The flag goes to both windows, whether or not they have a parent, while the wall outside
        // the group keeps its own.
        QVERIFY(!p.surfaces[1].show_area && !p.surfaces[2].show_area);
        QVERIFY(p.surfaces[0].show_area);
    }

    void frame_fraction_result_fills_fields()
    {
        REQUIRE_CATALOGUE();
        Project p;
        ElementForm f(p, "fr", create_setup(SurfaceKind::Ouverture));
        f.fill(p);
        // The calculator works in centimetres, so the default length of 1.0 m becomes 100.
        QCOMPARE(f.ff_calculator_width_cm(), 100.0);
        // The frame share 0.253 gives 1 - 0.253 = 0.747, shown as "0.75". Width and height go from
        // centimetres to metres and resize the outline at once: 1.2 × 1.4 = 1.68, without a
        // separate update call.
        f.apply_ff_result({{"ff", 0.253}, {"width", 120}, {"height", 140}, {"nb_vert", 1}});
        QCOMPARE(f.ff_entry.text, QString("0.75"));
        QCOMPARE(f.length_entry.text, QString("1.2"));
        QCOMPARE(f.width_entry.text, QString("1.4"));
        QCOMPARE(f.area_text(), QString("1.68"));
        const ElementCommit c = f.commit(p);
        QVERIFY(c.ok);
        // All four inputs are kept with the surface, including "nb_vert", which the fields checked
        // above do not show.
        QCOMPARE(c.surface.ff_params.size(), std::size_t(4));
    }
};

// Brings its own main, so this test is built as an executable separate from the other test file.
QTEST_GUILESS_MAIN(TestElementForm)
#include "tst_element_form.moc"
