/*
 * Drives a real Sidebar against a fake host that logs calls instead of drawing, then checks that
 * log, the project data, the question log and the undo count. Nearly every slot fills the project
 * by hand, builds the panel on it, and points the host back at the panel so that recorded changes
 * refresh it. Hand edits to the surfaces bypass the document, so they add no undo step and no
 * redraw: what the counters show comes from the panel alone. The order of the logged calls
 * matters, because many checks compare the whole list.
 */
#include "cecb_config.h"
#include "i18n.h"
#include "models.h"
#include "project_document.h"
#include "prompter.h"
#include "sidebar.h"

#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace veltrac;

namespace {

// Records what the panel asks of the window and its canvases. Its changes reach a document,
// whose change signal stands for the sheet's canvas redrawing ("redraw:plan") and shows the
// panel again, as in the window.
class FakeHost : public SidebarHost {
public:
    // Matches the fixed "fr" in T(), so a test that changes it must translate its expected texts
    // itself.
    QString lang = "fr";
    ScriptedPrompter prompts;
    QStringList tabs;  // plan ids with an open tab
    // Kept in order of arrival and never emptied here. Tests clear it just before the action they
    // measure.
    QStringList calls; // "name:arg"
    std::vector<Plan> blank_plans;
    // Owns the project. The Project& the tests hold is a reference into it, so they edit the same
    // object that the document records.
    ProjectDocument document{std::make_unique<Project>(QStringLiteral("p"))};
    // Null until a test assigns it, and null again once the panel is destroyed. The tests declare
    // the panel after the host, so it dies first, and a plain pointer would be left dangling.
    QPointer<Sidebar> panel;

    FakeHost()
    {
        // The redraw is logged before the panel refreshes, so anything the refresh calls on the
        // host appears after it in the log.
        QObject::connect(&document, &ProjectDocument::elements_changed, [this](const QString& plan) {
            calls << "redraw:" + plan;
            if (panel)
                panel->refresh();
        });
    }
    Project& project() { return document.project(); }
    // Steps recorded since the project was made.
    int undo_count() const { return static_cast<int>(document.history().undo_size()) - 1; }

    QString language() const override { return lang; }
    Prompter& prompter() override { return prompts; }
    void record_elements(const QStringList& plan_ids) override { document.record_elements(plan_ids); }
    // The request is logged even when it is refused. A lone "show_plan_tab:B" in the log therefore
    // means the panel asked, got false and went no further.
    bool show_plan_tab(const QString& plan_id) override
    {
        calls << "show_plan_tab:" + plan_id;
        return tabs.contains(plan_id);
    }
    void import_plan() override { calls << "import_plan"; }
    // Kept apart from the call log, so the tests can inspect the plan itself.
    void add_plan_blank(Plan plan) override { blank_plans.push_back(std::move(plan)); }
    void canvas_set_selected_element(const QString& p, const QString& id) override
    {
        calls << "select:" + p + ":" + id;
    }
    void canvas_set_selected_group(const QString& p, const QStringList& ids) override
    {
        calls << "select_group:" + p + ":" + ids.join(',');
    }
    void canvas_edit_element(const QString& p, const QString& id) override
    {
        calls << "edit:" + p + ":" + id;
    }
    void canvas_edit_group(const QString& p, const QStringList& ids) override
    {
        calls << "edit_group:" + p + ":" + ids.join(',');
    }
    // Erases nothing in the project. When surfaces disappear in the deletion tests, it is the
    // panel that removed them.
    void canvas_delete_element(const QString& p, const QString& id) override
    {
        calls << "erase:" + p + ":" + id;
    }
    void canvas_propagate_to_children(const QString& p, const QString& id) override
    {
        calls << "propagate:" + p + ":" + id;
    }
    void canvas_set_draw_mode(const QString& p, const QString& mode) override
    {
        calls << "mode:" + p + ":" + mode;
    }
    void canvas_update_openings_thermal_bridge(const QString& p) override
    {
        calls << "bridge:" + p;
    }
    // Matches by prefix, so the caller chooses how wide the net is: "redraw:" counts every plan,
    // "redraw:A" counts plan A, and "erase:B:" counts any element on plan B.
    int count(const QString& prefix) const
    {
        return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                              [&](const QString& c) { return c.startsWith(prefix); }));
    }
};

// Builds a surface with plain defaults that tests override one field at a time. The id is not set
// here, yet the tests use it to tell apart surfaces that share a code, so it has to come from
// Surface itself.
Surface element(SurfaceKind kind, const char* cls, const char* xml, const QString& code,
                const QString& plan, double area = 10.0,
                std::optional<Orientation> o = Orientation::South)
{
    Surface s;
    s.kind = kind;
    s.cecb_class = QString::fromLatin1(cls);
    s.xml_type = QString::fromLatin1(xml);
    s.code = code;
    s.area_gross = area;
    s.orientation = o;
    s.u_value = 1.0;
    s.b_factor = 1.0;
    // The plan id stored in the geometry ties the surface to a sheet. The panel's calls to the
    // host name this plan when a row is chosen or an element is erased.
    s.geometry = Geometry{plan, "polygon", {Point{0, 0}, Point{1, 0}, Point{1, 1}}};
    return s;
}

// Walls made with the same code and plan differ only by id, so the inventory folds them into one
// family row: three "Mu-1" give "3xMu-1".
Surface wall(const QString& code, const QString& plan = "A")
{
    return element(SurfaceKind::Mur, "WallExterior", "Facade", code, plan);
}

// Only the parent's id is stored. The wall can therefore be copied into the project before or
// after this call and the link still holds, as long as its id is unchanged.
Surface window(const QString& code, const QString& plan = "A", const Surface* parent = nullptr)
{
    Surface s = element(SurfaceKind::Ouverture, "Window", "Window", code, plan, 2.0);
    s.u_value = 3.0;
    if (parent)
        s.parent_id = parent->id;
    return s;
}

QString T(const char* key, TrArgs args = {})
{
    return veltrac::tr("fr", QString::fromLatin1(key), args);
}

// Separators become "|" and keep their place, so a position in this list is also the position in
// menu->actions().
QStringList action_texts(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return out;
}

} // namespace

// Each slot builds its own host, project and panel, so no state passes from one slot to the next.
// Widgets are found by object name, which makes names such as "listbox" and "delete_button" part
// of what the panel must keep.
class TestSidebar : public QObject {
    Q_OBJECT

    // Row index of the first row containing `fragment`.
    static int row_of(Sidebar& bar, const QString& fragment)
    {
        // Searches the inventory rather than the list widget. The index is valid for both because
        // the panel shows the inventory line for line, which the first slot checks.
        const QStringList lines = bar.inventory().lines();
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].contains(fragment))
                return i;
        // Callers that only ask whether a row exists compare the result with 0. Callers that
        // choose a row expect a match.
        return -1;
    }
    static QListView* list(Sidebar& bar) { return bar.findChild<QListView*>("listbox"); }
    static int row_count(Sidebar& bar) { return list(bar)->model()->rowCount(); }
    static QString row_text(Sidebar& bar, int row)
    {
        return list(bar)->model()->index(row, 0).data().toString();
    }
    // Sets the current index of the view, which notifies the panel as a user's choice would.
    // Choosing the row that is already current emits no change, so a test must move to a different
    // row.
    static void choose_row(Sidebar& bar, int row)
    {
        list(bar)->setCurrentIndex(list(bar)->model()->index(row, 0));
    }
    // In viewport coordinates, which both on_right_click and the simulated mouse click take. The
    // panel must be shown first so that the rows are laid out.
    static QPoint row_pos(Sidebar& bar, int row)
    {
        return list(bar)->visualRect(list(bar)->model()->index(row, 0)).center();
    }

private slots:
    // The list must mirror the inventory, and the delete button must be enabled only while there
    // is something to delete.
    void refresh_shows_rows_and_enables_delete()
    {
        FakeHost host;
        Project& p = host.project();
        Sidebar bar(host, p);
        host.panel = &bar;
        auto* del = bar.findChild<QPushButton*>("delete_button");
        QCOMPARE(row_count(bar), 0);
        QVERIFY(!del->isEnabled());

        Surface w = wall("Mu-1");
        p.surfaces = {w, window("Fe-1", "A", &w)};
        // Needed because the surfaces were assigned directly: no change signal was sent, so the
        // panel still shows the empty project.
        bar.refresh();
        // Built separately from the panel, so the check is that the rows equal the inventory,
        // whatever its wording is.
        const QStringList expected = build_inventory(p, "fr").lines();
        QCOMPARE(row_count(bar), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(row_text(bar, i), expected[i]);
        QVERIFY(del->isEnabled());

        // A new project object replaces the old one as a whole.
        Project other("q");
        // No refresh follows: set_project has to update both the rows and the button by itself.
        bar.set_project(other);
        QCOMPARE(row_count(bar), 0);
        QVERIFY(!del->isEnabled());
    }

    // The mode buttons are usable only on a drawable canvas, and each mode change must reach that
    // canvas exactly once.
    void drawing_mode_follows_canvas()
    {
        FakeHost host;
        Project& p = host.project();
        Sidebar bar(host, p);
        host.panel = &bar;
        const auto radios = bar.findChildren<QRadioButton*>();
        QCOMPARE(radios.size(), 5);
        // Compares each button with the wanted state, so all_enabled(false) means that every one
        // is disabled, not merely that some are.
        auto all_enabled = [&](bool on) {
            return std::all_of(radios.begin(), radios.end(), [&](auto* r) { return r->isEnabled() == on; });
        };
        QVERIFY(all_enabled(false));
        QVERIFY(host.calls.isEmpty()); // no canvas: no mode passed

        // The home tab has a canvas id but cannot be drawn on, so the buttons stay disabled.
        bar.set_canvas(QString("home"), /*is_home=*/true);
        QVERIFY(all_enabled(false));
        bar.set_canvas(QString("A"));
        QVERIFY(all_enabled(true));
        QCOMPARE(bar.mode(), QStringLiteral("rectangle"));
        QVERIFY(bar.findChild<QRadioButton*>("mode_rectangle")->isChecked());

        bar.findChild<QRadioButton*>("mode_polygon")->click();
        QCOMPARE(bar.mode(), QStringLiteral("polygon"));
        // The log was not cleared since the start, so this also proves that set_canvas("A") passed
        // no mode: only the click did.
        QCOMPARE(host.calls, QStringList{"mode:A:polygon"});

        host.calls.clear();
        bar.set_mode("rectangle"); // the canvas leaving a mode by itself
        QVERIFY(bar.findChild<QRadioButton*>("mode_rectangle")->isChecked());
        // Checking the radio button from code must not send the mode a second time, hence a single
        // entry.
        QCOMPARE(host.calls, QStringList{"mode:A:rectangle"});

        bar.set_canvas(std::nullopt);
        QVERIFY(all_enabled(false));

        // The constructor hands the current mode to its initial canvas.
        FakeHost host2;
        Sidebar bar2(host2, p, nullptr, QString("B"));
        QCOMPARE(host2.calls, QStringList{"mode:B:rectangle"});
    }

    // The panel reads the language from the host again in refresh_texts, so changing it after
    // construction is enough to relabel everything.
    void relabels_in_new_language()
    {
        FakeHost host;
        Project& p = host.project();
        p.surfaces = {element(SurfaceKind::SRE, "EnergyReferenceArea", "Heated", "SRE-1", "A", 50.0)};
        Sidebar bar(host, p);
        host.panel = &bar;
        host.lang = "de";
        bar.refresh_texts();
        // The key serves twice: it is the object name of the radio button and the translation key
        // of its label.
        for (const auto& [value, key] : Sidebar::DRAWING_MODES())
            QCOMPARE(bar.findChild<QRadioButton*>(key)->text(), veltrac::tr("de", key));
        QCOMPARE(bar.findChild<QPushButton*>("delete_button")->text(), veltrac::tr("de", "delete"));
        // The single heated element of 50.0 makes the total 50.0, shown in the third row.
        QCOMPARE(row_text(bar, 2), veltrac::tr("de", "sre_total", {{"value", 50.0}}));
    }

    // Choosing a row brings up the sheet its elements are on, then selects them there. A family
    // row selects the group, a single row one element.
    void choosing_a_row_selects_on_its_plan()
    {
        FakeHost host;
        host.tabs = {"A", "B"};
        Project& p = host.project();
        Surface w1 = wall("Mu-1", "B"), w2 = wall("Mu-1", "B"), w3 = wall("Mu-1", "B");
        Surface alone = wall("Mu-2", "B");
        // Placed on plan A while the walls are on B, which shows further down that its editor
        // opens on the active canvas and not on its own plan.
        Surface bridge = element(SurfaceKind::PontThermique, "ThermalBridgeLinear", "WindowStop",
                                 "PCl-0", "A", 4.0, std::nullopt);
        p.surfaces = {w1, w2, w3, alone, bridge};
        Sidebar bar(host, p, nullptr, QString("A"));
        host.panel = &bar;
        // Starts with a single selection so that choosing the family row can be seen to clear it.
        bar.set_selected_element(alone.id);
        host.calls.clear();

        choose_row(bar, row_of(bar, "3xMu-1"));
        // The tab has to come first, since the selection goes to the canvas of that plan. The
        // first element is selected before the group, so the group is what remains.
        QCOMPARE(host.calls, (QStringList{"show_plan_tab:B", "select:B:" + w1.id,
                                          "select_group:B:" + QStringList{w1.id, w2.id, w3.id}.join(',')}));
        QCOMPARE(bar.canvas(), QString("B"));
        QCOMPARE(bar.selected_group(), (QStringList{w1.id, w2.id, w3.id}));
        QCOMPARE(bar.selected_element(), std::nullopt);

        host.calls.clear();
        // The reverse case: going back to a single row must empty the group.
        choose_row(bar, row_of(bar, "1xMu-2"));
        QCOMPARE(bar.selected_element(), alone.id);
        QVERIFY(bar.selected_group().isEmpty());

        // The openings bridge is computed, not drawn: choosing it selects nothing...
        host.calls.clear();
        choose_row(bar, row_of(bar, "PCl-0"));
        QVERIFY(host.calls.isEmpty());
        QCOMPARE(bar.selected_element(), std::nullopt);
        // ...but its editor still opens.
        bar.on_double_click();
        // The canvas is still B from the previous choice, so the call names B although the
        // bridge's geometry is on A.
        QCOMPARE(host.calls, QStringList{"edit:B:" + bridge.id});

        // Headings ignore selection; an element whose plan has no tab is not shown.
        host.calls.clear();
        choose_row(bar, row_of(bar, "----"));
        QVERIFY(host.calls.isEmpty());
        // Plan B loses its tab, so the fake refuses it and select_element must stop after asking.
        host.tabs = {"A"};
        bar.select_element(w1.id);
        QCOMPARE(host.calls, QStringList{"show_plan_tab:B"});
    }

    // Checks what the row menu offers, which parents are proposed, and what attaching does. Each
    // wall stands for one rule: Mu-2 is a family of two, Mu-5 is on another plan, and Mu-3 already
    // has a window.
    void right_click_menu_and_parent_candidates()
    {
        FakeHost host;
        Project& p = host.project();
        Surface mu1 = wall("Mu-1"), mu2a = wall("Mu-2"), mu2b = wall("Mu-2");
        Surface mu5 = wall("Mu-5", "B"); // alone, but on another plan
        Surface mu3 = wall("Mu-3");
        // Differs from the default South and from the window's East, so a copied orientation can
        // be recognised.
        mu3.orientation = Orientation::North;
        Surface fe9 = window("Fe-9", "A", &mu3); // makes Mu-3 a parent
        Surface fe1 = window("Fe-1");
        fe1.orientation = Orientation::East;
        p.surfaces = {mu1, mu2a, mu2b, mu5, mu3, fe9, fe1};
        Sidebar bar(host, p, nullptr, QString("A"));
        host.panel = &bar;
        // Rows have no usable position and receive no mouse events until the window is on screen.
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));

        // A parent is offered no "include in".
        QMenu* menu = bar.on_right_click(row_pos(bar, row_of(bar, "1xMu-3")));
        QVERIFY(menu);
        QCOMPARE(action_texts(menu), (QStringList{T("edit"), T("delete")}));
        QCOMPARE(bar.selected_element(), mu3.id);
        QCOMPARE(host.count("show_plan_tab"), 0); // selected on the active canvas, no tab switch
        QCOMPARE(host.calls.last(), "select:A:" + mu3.id);
        menu->close();

        // A window: only the lone wall on the active plan (Mu-3 has a parent-free family too).
        QMenu* parents = bar.parent_menu({fe1.id});
        // Mu-2 is missing because it counts two walls, Mu-5 because it is on plan B. The separator
        // and the detach entry close the list.
        QCOMPARE(action_texts(parents),
                 (QStringList{"Mu-1 – Mur", "Mu-3 – Mur", "|", T("detach_parent")}));

        // A wall: other lone walls of its kind without a parent, never itself.
        QCOMPARE(action_texts(bar.parent_menu({mu1.id})),
                 (QStringList{"Mu-3 – Mur", "|", T("detach_parent")}));

        // Through the real mouse path, a family row gets the group entries and the cascade.
        QTest::mouseClick(list(bar)->viewport(), Qt::RightButton, {}, row_pos(bar, row_of(bar, "2xMu-2")));
        QVERIFY(!bar.findChildren<QMenu*>("row_menu").isEmpty());
        // Menus are children of the panel and an earlier one may still be alive, so the newest is
        // taken from the end.
        menu = bar.findChildren<QMenu*>("row_menu").last();
        QCOMPARE(action_texts(menu), (QStringList{T("edit_group"), T("delete_group"), "|", T("include_in")}));
        // The right click alone selected the whole family, which the group entries then act on.
        QCOMPARE(bar.selected_group(), (QStringList{mu2a.id, mu2b.id}));
        menu->close();

        // Picking a candidate attaches: orientation follows the parent, children get its values.
        host.calls.clear();
        parents = bar.parent_menu({fe1.id});
        // Index 1 is Mu-3: the menu reads Mu-1, Mu-3, separator, detach.
        parents->actions().at(1)->trigger();
        // Looked up by id because fe1 is a local copy that the panel never changes.
        const Surface* moved = p.get_surface_by_id(fe1.id);
        QCOMPARE(moved->parent_id, mu3.id);
        QCOMPARE(moved->orientation, Orientation::North);
        QCOMPARE(host.undo_count(), 1);
        // The parent's values are propagated before the step is recorded, so the redraw shows them
        // and a single undo covers both. The moved window is selected again as a group of one.
        QCOMPARE(host.calls, (QStringList{"propagate:A:" + mu3.id, "redraw:A", "select_group:A:" + fe1.id}));
        QVERIFY(row_of(bar, "   ├ 1xFe-9") >= 0 && row_of(bar, "   └ 1xFe-1") >= 0);
    }

    // When no wall qualifies, the menu holds a disabled placeholder so that the list is not blank,
    // and detach stays available. The wording differs between the wall and the window tried here.
    void no_compatible_parent()
    {
        FakeHost host;
        Project& p = host.project();
        Surface lone = wall("Mu-1");
        // Mu-2 would qualify but for its plan, so only the plan rule can exclude it.
        p.surfaces = {lone, wall("Mu-2", "B")};
        Sidebar bar(host, p, nullptr, QString("A"));
        host.panel = &bar;
        QMenu* m = bar.parent_menu({lone.id});
        QCOMPARE(action_texts(m), (QStringList{"(Aucun parent compatible)", "|", T("detach_parent")}));
        QVERIFY(!m->actions().front()->isEnabled());

        Surface fe = window("Fe-1");
        // No refresh follows, so the menu has to reflect the project as it stands now.
        p.surfaces = {fe};
        m = bar.parent_menu({fe.id});
        QCOMPARE(action_texts(m).front(), QStringLiteral("(Aucun parent disponible)"));

        // Without an active canvas there is nothing to offer.
        bar.set_canvas(std::nullopt);
        // Not even detach is offered in this case.
        QVERIFY(bar.parent_menu({fe.id})->isEmpty());
    }

    // Deleting a wall that has windows asks what becomes of them. Answers are button positions: 0
    // deletes them too, 1 keeps them, 2 cancels, and -1 stands for closing the box.
    void delete_wall_keeping_its_windows()
    {
        FakeHost host;
        host.prompts.ask_answers = {1}; // "Non"
        Project& p = host.project();
        Surface w = wall("Mu-1");
        Surface a = window("Fe-1", "A", &w), b = window("Fe-2", "A", &w);
        p.surfaces = {w, a, b};
        Sidebar bar(host, p, nullptr, QString("A"));
        host.panel = &bar;
        bar.set_selected_element(w.id);
        host.calls.clear();
        bar.delete_selected();

        QCOMPARE(host.prompts.log.size(), 1);
        QCOMPARE(host.prompts.log[0].title, T("delete_with_children_title"));
        QCOMPARE(host.prompts.log[0].text, T("delete_with_children", {{"code", "Mu-1"}, {"names", "Fe-1, Fe-2"}}));
        QCOMPARE(host.prompts.log[0].buttons, (QStringList{T("yes"), T("no"), T("cancel")}));
        // Asked through the shared question: "yes" in the primary style, Escape cancels.
        QVERIFY(host.prompts.log[0].styled);
        QCOMPARE(host.prompts.log[0].style.primary, 0);
        QCOMPARE(host.prompts.log[0].style.escape, 2);
        // Only the wall is gone. Its two windows remain, and both must have lost their parent id.
        QCOMPARE(p.surfaces.size(), std::size_t(2));
        QVERIFY(!p.surfaces[0].parent_id && !p.surfaces[1].parent_id);
        // No opening was removed, so the openings' thermal bridge has no reason to change.
        QCOMPARE(host.count("bridge:"), 0);
        QCOMPARE(host.calls.front(), "erase:A:" + w.id);
        // Removing the wall and detaching its windows form one step, so a single undo brings back
        // both.
        QCOMPARE(host.undo_count(), 1);
        QCOMPARE(host.calls.last(), QStringLiteral("redraw:A")); // once, after the step
        QCOMPARE(host.count("redraw:"), 1);
        QCOMPARE(bar.selected_element(), std::nullopt);

        // Cancel (or closing the box) leaves everything as it was.
        Surface w2 = wall("Mu-2");
        p.surfaces.push_back(w2);
        p.surfaces.push_back(window("Fe-3", "A", &w2));
        bar.set_selected_element(w2.id);
        host.prompts.ask_answers = {-1};
        bar.delete_selected();
        // The two windows kept earlier plus Mu-2 and Fe-3 make four, all still there.
        QCOMPARE(p.surfaces.size(), std::size_t(4));
        QCOMPARE(host.undo_count(), 1);
    }

    // An element without children is deleted at once, with no question.
    void delete_single_element_asks_nothing()
    {
        FakeHost host;
        Project& p = host.project();
        Surface fe = window("Fe-1");
        p.surfaces = {wall("Mu-1"), fe};
        Sidebar bar(host, p, nullptr, QString("A"));
        host.panel = &bar;
        bar.set_selected_element(fe.id);
        bar.delete_selected();
        QVERIFY(host.prompts.log.isEmpty());
        QCOMPARE(p.surfaces.size(), std::size_t(1));
        // Removing a window changes the openings, so the bridge is updated, unlike in the wall
        // case above.
        QCOMPARE(host.count("bridge:A"), 1);
        QCOMPARE(host.undo_count(), 1);
    }

    // With no selection, the delete button means the whole project, so it must ask first. Here the
    // question has two answers: 0 is yes, 1 is no.
    void delete_button_with_nothing_selected_empties_project()
    {
        FakeHost host;
        Project& p = host.project();
        p.plans.insert(Plan("A"));
        p.plans.insert(Plan("B"));
        p.surfaces = {wall("Mu-1", "A"), window("Fe-1", "B")};
        Sidebar bar(host, p, nullptr, QString("A"));
        host.panel = &bar;
        host.prompts.ask_answers = {1};
        bar.findChild<QPushButton*>("delete_button")->click();
        QCOMPARE(p.surfaces.size(), std::size_t(2)); // "no" keeps everything
        host.prompts.ask_answers = {0};
        bar.findChild<QPushButton*>("delete_button")->click();
        // The question counts what goes: every element of every sheet, one undo step.
        QCOMPARE(host.prompts.log.last().text, T("delete_all", {{"count", 2}, {"sheets", 2}}));
        QCOMPARE(host.prompts.log.last().style.escape, 1); // Escape answers no
        QVERIFY(p.surfaces.empty());
        // Only the elements go; both sheets stay.
        QCOMPARE(p.plans.size(), std::size_t(2));
        // The refused attempt recorded nothing, so the count comes from the second click alone.
        QCOMPARE(host.undo_count(), 1);
        QCOMPARE(host.count("erase:B:"), 1); // each element erased from the canvas that draws it
        // Both sheets lost elements: each redraws once, whichever is shown.
        QCOMPARE(host.count("redraw:A"), 1);
        QCOMPARE(host.count("redraw:B"), 1);
        QVERIFY(!bar.findChild<QPushButton*>("delete_button")->isEnabled());
    }

    // A group can be deleted by an explicit list of ids or through the selection. The two ways ask
    // different questions, but each records one step.
    void delete_group_of_windows()
    {
        FakeHost host;
        Project& p = host.project();
        Surface a = window("Fe-1"), b = window("Fe-1");
        p.surfaces = {wall("Mu-1"), a, b};
        Sidebar bar(host, p, nullptr, QString("A"));
        host.panel = &bar;
        host.prompts.ask_answers = {0};
        // Nothing is selected here: the ids passed in are enough.
        bar.delete_group({a.id, b.id});
        QCOMPARE(host.prompts.log.size(), 1);
        QCOMPARE(host.prompts.log[0].text, T("delete_group_confirm", {{"count", 2}}));
        QCOMPARE(p.surfaces.size(), std::size_t(1));
        // Once for the group, not once per window.
        QCOMPARE(host.count("bridge:A"), 1);
        QCOMPARE(host.undo_count(), 1);

        // A selected group of several asks with the first element's code; one undo step.
        Surface c = wall("Mu-2"), d = wall("Mu-2");
        // Assigned directly, so it adds no step: the count goes from 1 to 2 through the second
        // deletion only.
        p.surfaces = {c, d};
        bar.set_selected_group({c.id, d.id});
        host.prompts.ask_answers = {0};
        bar.delete_selected();
        QCOMPARE(host.prompts.log.last().text, T("delete_element", {{"count", 2}, {"code", "Mu-2"}}));
        QVERIFY(p.surfaces.empty());
        QCOMPARE(host.undo_count(), 2);
    }

    // A wall deleted as part of a group must not leave its windows pointing at nothing: they
    // would drop out of every listing.
    void group_deletion_detaches_orphans()
    {
        FakeHost host;
        Project& p = host.project();
        Surface w = wall("Mu-1"), w2 = wall("Mu-1");
        Surface fe = window("Fe-1", "A", &w);
        p.surfaces = {w, w2, fe};
        Sidebar bar(host, p, nullptr, QString("A"));
        host.panel = &bar;
        // The window is not in the group. It must survive the deletion, lose its parent id and be
        // listed as a row of its own.
        bar.set_selected_group({w.id, w2.id});
        host.prompts.ask_answers = {0};
        bar.delete_selected();
        QCOMPARE(p.surfaces.size(), std::size_t(1));
        QCOMPARE(p.surfaces[0].parent_id, std::nullopt);
        QVERIFY(row_of(bar, "1xFe-1") >= 0);
    }

    // Detaching clears the parent and puts the type and b factor back to the defaults of the kind,
    // but leaves the orientation alone.
    void detach_resets_type()
    {
        // The expected values come from the catalogue, so without this row there is nothing to
        // compare with.
        if (!find_cecb_row(SurfaceKind::Ouverture, "Window"))
            QSKIP("catalogue not filled in yet");
        FakeHost host;
        Project& p = host.project();
        Surface w = wall("Mu-1");
        Surface fe = window("Fe-1", "A", &w);
        // Type and b factor start away from the defaults, "Window" and 1.0, so that the reset is
        // visible.
        fe.xml_type = "WindowTowardsAttachedRoom";
        fe.b_factor = 0.9;
        fe.orientation = Orientation::West;
        Surface zone = element(SurfaceKind::SRE, "EnergyReferenceArea", "NonHeated", "SRE-1", "A");
        zone.parent_id = w.id;
        p.surfaces = {w, fe, zone};
        Sidebar bar(host, p, nullptr, QString("A"));
        host.panel = &bar;
        // Detach is the last entry of the menu. Two elements of different kinds are passed to
        // check that each follows its own rule in one action.
        QAction* detach = bar.parent_menu({fe.id, zone.id})->actions().last();
        QCOMPARE(detach->text(), T("detach_parent"));
        detach->trigger();
        const Surface& f = *p.get_surface_by_id(fe.id);
        QCOMPARE(f.parent_id, std::nullopt);
        QCOMPARE(f.xml_type, QString("Window"));
        QCOMPARE(f.b_factor, 1.0);
        QCOMPARE(f.orientation, Orientation::West);
        QCOMPARE(f.situation, *situation_from_xml_type(SurfaceKind::Ouverture, "Window", "fr"));
        const Surface& z = *p.get_surface_by_id(zone.id);
        QCOMPARE(z.parent_id, std::nullopt);
        QCOMPARE(z.xml_type, QString("NonHeated")); // kinds without a default type keep theirs
        // Both elements are on plan A and are recorded together: one step, one redraw.
        QCOMPARE(host.undo_count(), 1);
        QCOMPARE(host.count("redraw:A"), 1);
    }

    // Three clicks try a cancelled question, a name made of spaces and a real name. Each one asks,
    // but only the last creates a sheet.
    void blank_sheet_asks_a_name()
    {
        FakeHost host;
        Project& p = host.project();
        Sidebar bar(host, p);
        host.panel = &bar;
        host.prompts.text_answers = {std::nullopt, QString("  "), QString("Étage 1")};
        for (int i = 0; i < 3; ++i)
            bar.findChild<QPushButton*>("blank_button")->click();
        QCOMPARE(host.prompts.log.size(), 3);
        QCOMPARE(host.prompts.log[0].title, T("canvas_name_title"));
        QCOMPARE(host.prompts.log[0].text, T("canvas_name_prompt"));
        QCOMPARE(host.blank_plans.size(), std::size_t(1));
        QCOMPARE(host.blank_plans[0].name, QString("Étage 1"));
        // A blank sheet has neither image data nor a source file.
        QVERIFY(!host.blank_plans[0].image_data && !host.blank_plans[0].filepath);

        bar.findChild<QPushButton*>("import_button")->click();
        // The only entry in the log: the import goes straight to the host without a question.
        QCOMPARE(host.calls, QStringList{"import_plan"});
    }
};

// The test class is declared in this source file, so the moc output has to be included after it.
QTEST_MAIN(TestSidebar)
#include "tst_sidebar.moc"
