/*
 * Drives the element dialog the way a user would, with key presses, clicks and list choices, and
 * checks what comes back through its callbacks. A test prepares a form setup, opens the dialog on
 * a FakeCanvas, waits for is_filled(), works the fields and then reads Results, the canvas
 * counters or the prompter's log. The dialog fills itself some time after construction, so
 * touching fields before is_filled() holds would test an unfinished form. It also deletes itself
 * after a confirmation or a cancel, which is why tests hold it in a QPointer and several wait for
 * that to turn null.
 */
#include "cecb_config.h"
#include "element_dialog.h"
#include "element_dialog_context.h"
#include "frame_fraction_dialog.h"
#include "i18n.h"
#include "prompter.h"
#include "../settle_events.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "../element_fixtures.h"

using namespace veltrac;
using veltrac::test::settle_events;
using namespace veltrac::test;

namespace {

// A canvas stand-in: holds the project, scripts the prompts and counts the preview calls.
class FakeCanvas : public ElementDialogContext {
public:
    // The literal labels expected below, such as "Porte" and "Balcon", depend on this being
    // French.
    QString lang = "fr";
    Project project_;
    ScriptedPrompter prompter_;
    // Tests compare these with zero, an exact count or an earlier reading. For example,
    // bridge_updates stays 0 after creating a wall and becomes 1 after creating an opening.
    int cleared = 0, previews = 0, overlays = 0, redraws = 0, bridge_updates = 0;

    QString language() const override { return lang; }
    Project& project() override { return project_; }
    Prompter& prompter() override { return prompter_; }
    bool has_canvas() const override { return true; }
    void clear_previews() override { ++cleared; }
    void preview_geometry(const Geometry&) override { ++previews; }
    void draw_measure_overlays(const Geometry&, bool, bool) override { ++overlays; }
    void redraw_all() override { ++redraws; }
    void update_openings_thermal_bridge() override { ++bridge_updates; }
};

// Everything the callbacks received.
struct Results {
    std::vector<Surface> created;
    std::vector<std::pair<QString, Surface>> edited; // element id, values
    int cancelled = 0;
};

// The three callbacks keep a reference to r, so the Results object must outlive the dialog that
// receives these options.
ElementDialogOptions options_for(Results& r, ElementFormSetup form)
{
    ElementDialogOptions o;
    o.form = std::move(form);
    o.on_create = [&r](Surface s) { r.created.push_back(std::move(s)); };
    // Records the id and the proposed values without writing them into the element, so the
    // project's surface keeps its old values after an edit.
    o.on_edit = [&r](Surface& e, const Surface& v) { r.edited.emplace_back(e.id, v); };
    o.on_cancel = [&r] { ++r.cancelled; };
    return o;
}

// Opens the dialog as a caller does and waits until it has filled itself.
QPointer<ElementDialog> open_filled(FakeCanvas& canvas, Results& r, ElementFormSetup setup)
{
    QPointer<ElementDialog> d = new ElementDialog(canvas, options_for(r, std::move(setup)));
    (void)QTest::qWaitFor([&] { return d->is_filled(); }); // the caller checks is_filled()
    return d;
}

template <typename T>
T* child(QWidget* w, const char* name)
{
    // Both the object name and the type must match. A miss gives null, and the warning names the
    // widget before the caller uses that pointer.
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qWarning("no child %s", name);
    return c;
}

// Picks an entry as a user would. setCurrentIndex() does not emit activated(), which Qt reserves
// for user interaction, so the signal is sent by hand for slots that listen to it.
void choose(QComboBox* box, const QString& text)
{
    const int i = box->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    box->setCurrentIndex(i);
    emit box->activated(i);
}

// Goes through key events rather than setText(), so that textEdited() is emitted and input limits
// apply as they do for real typing. Backspace on the selection removes the old text first; an
// empty text would just clear the field.
void retype(QLineEdit* e, const QString& text)
{
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, text);
}

QStringList items(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace


class TestElementDialog : public QObject {
    Q_OBJECT
private slots:
    void creates_wall_from_drawn_rectangle()
    {
        REQUIRE_CATALOGUE();
        FakeCanvas canvas;
        Results r;
        QPointer<ElementDialog> d = new ElementDialog(canvas, options_for(r, create_setup()));
        // The window must be up, modal and titled straight after construction, before the form has
        // filled itself.
        QVERIFY(d->isWindow() && d->isVisible());
        QCOMPARE(d->windowModality(), Qt::ApplicationModal);
        QCOMPARE(d->windowTitle(), veltrac::tr("fr", "element_title_create"));
        QTRY_VERIFY(d->is_filled());
        auto* situation = child<QComboBox>(d, "wall_situation");
        QCOMPARE(situation->currentText(), QString::fromUtf8("Mur extérieur"));
        // value(1) gives an empty string when the list is too short, so a missing entry fails the
        // comparison instead of asserting inside Qt.
        QCOMPARE(items(situation).value(1), QString::fromUtf8("Façade ventilée"));
        QCOMPARE(child<QLineEdit>(d, "code_entry")->text(), QString("Mu-1"));
        QCOMPARE(child<QComboBox>(d, "orientation")->count(), 8);
        QVERIFY(!child<QLineEdit>(d, "ff_entry")->isVisible());
        QVERIFY(canvas.overlays > 0);

        // The surrounding spaces are deliberate: the created surface must hold "Nord cuisine"
        // without them.
        retype(child<QLineEdit>(d, "desc_entry"), "  Nord cuisine ");
        QTest::mouseClick(child<QPushButton>(d, "confirm_button"), Qt::LeftButton);
        QCOMPARE(r.created.size(), std::size_t(1));
        const Surface& s = r.created[0];
        QCOMPARE(s.kind, SurfaceKind::Mur);
        QCOMPARE(s.code, QString("Mu-1"));
        QCOMPARE(s.description, QString("Nord cuisine"));
        QCOMPARE(s.cecb_class, std::optional<QString>("WallExterior"));
        QCOMPARE(s.orientation, std::optional(Orientation::North));
        QVERIFY(canvas.redraws > 0);
        QCOMPARE(canvas.bridge_updates, 0);
        // The dialog may go away later in the event loop, so the null check is retried rather than
        // made once.
        QTRY_VERIFY(d.isNull());
    }

    void kind_change_shows_glazing_row()
    {
        REQUIRE_CATALOGUE();
        FakeCanvas canvas;
        Results r;
        QPointer<ElementDialog> d = open_filled(canvas, r, create_setup());
        QVERIFY(d->is_filled());
        choose(child<QComboBox>(d, "element_type"), veltrac::tr("fr", "kind_opening"));
        QVERIFY(child<QLineEdit>(d, "ff_entry")->isVisible());
        // Changing the kind also renews the proposed code: a form that starts with a wall's "Mu-1"
        // must now offer "Fe-1".
        QCOMPARE(child<QLineEdit>(d, "code_entry")->text(), QString("Fe-1"));
        auto* b = child<QLineEdit>(d, "b_entry");
        // Typing 0.5 must not reach the result: the created opening is expected to have a b factor
        // of 1.0.
        retype(b, "0.5");
        QTest::mouseClick(child<QPushButton>(d, "confirm_button"), Qt::LeftButton);
        QCOMPARE(r.created.size(), std::size_t(1));
        QCOMPARE(r.created[0].b_factor, std::optional(1.0));
        QCOMPARE(canvas.bridge_updates, 1);
        // If the dialog has already deleted itself, the QPointer is null and this does nothing.
        delete d;
    }

    void return_twice_creates_one_element()
    {
        REQUIRE_CATALOGUE();
        FakeCanvas canvas;
        Results r;
        QPointer<ElementDialog> d = open_filled(canvas, r, create_setup());
        QVERIFY(d->is_filled());
        auto* code = child<QLineEdit>(d, "code_entry");
        QTest::keyClick(code, Qt::Key_Return);
        // The second Return comes before the dialog has gone, which is when a repeated
        // confirmation could create a duplicate.
        QTest::keyClick(code, Qt::Key_Return);
        QTRY_COMPARE(r.created.size(), std::size_t(1));
        QTRY_VERIFY(d.isNull());
        // Lets late events run before counting again, since a second creation might arrive after
        // the first count was met.
        settle_events();
        QCOMPARE(r.created.size(), std::size_t(1));
    }

    void refused_confirmation_keeps_dialog_open()
    {
        REQUIRE_CATALOGUE();
        FakeCanvas canvas;
        Results r;
        QPointer<ElementDialog> d = open_filled(canvas, r, create_setup());
        QVERIFY(d->is_filled());
        auto* code = child<QLineEdit>(d, "code_entry");
        retype(code, "Mu-123");
        QCOMPARE(code->text(), QString("Mu-12")); // a sixth character is refused
        // An empty code makes the confirmation fail for a wall, which is the refusal this test
        // needs.
        code->clear();
        QTest::mouseClick(child<QPushButton>(d, "confirm_button"), Qt::LeftButton);
        QCOMPARE(canvas.prompter_.log.size(), 1);
        QCOMPARE(canvas.prompter_.log[0].title, veltrac::tr("fr", "error"));
        QCOMPARE(canvas.prompter_.log[0].text, veltrac::tr("fr", "code_required"));
        QVERIFY(r.created.empty());
        // A deferred close would show up only once pending events have run, so settle them before
        // checking that the dialog is still there.
        settle_events();
        QVERIFY(!d.isNull() && d->isVisible());
        // After a refused Return only the button confirms.
        QTest::keyClick(code, Qt::Key_Return);
        // The first Return is refused and takes the log from 1 to 2. The next one must add
        // nothing, so events are settled before the count is checked again.
        QTRY_COMPARE(canvas.prompter_.log.size(), 2);
        QTest::keyClick(code, Qt::Key_Return);
        settle_events();
        QCOMPARE(canvas.prompter_.log.size(), 2);
        QTest::keyClicks(code, "Mu-7");
        QTest::mouseClick(child<QPushButton>(d, "confirm_button"), Qt::LeftButton);
        QCOMPARE(r.created.size(), std::size_t(1));
        QCOMPARE(r.created[0].code, QString("Mu-7"));
    }

    void length_and_width_resize_rectangle()
    {
        REQUIRE_CATALOGUE();
        FakeCanvas canvas;
        Results r;
        QPointer<ElementDialog> d = open_filled(canvas, r, create_setup());
        QVERIFY(d->is_filled());
        retype(child<QLineEdit>(d, "length_entry"), "2");
        retype(child<QLineEdit>(d, "width_entry"), "1.5");
        QCOMPARE(child<QLabel>(d, "area_value")->text(), QString("3.00"));
        QVERIFY(canvas.previews > 0);
        QTest::mouseClick(child<QPushButton>(d, "confirm_button"), Qt::LeftButton);
        QCOMPARE(r.created.size(), std::size_t(1));
        const auto pts = r.created[0].geometry->solid_points();
        // The expected corners show the scale of 0.01 per drawing unit: length 2 gives 200 units
        // and width 1.5 gives 150, so the corner opposite (10, 20) lies at (210, 170).
        QCOMPARE(pts[0], (Point{10, 20}));
        QCOMPARE(pts[2], (Point{210, 170}));
        QVERIFY(qAbs(r.created[0].area_gross - 3.0) < 1e-9);
    }

    void child_window_of_facade_wall()
    {
        REQUIRE_CATALOGUE();
        FakeCanvas canvas;
        canvas.project_.surfaces.push_back(make_surface(SurfaceKind::Mur, "Facade", "Mu-1"));
        Results r;
        ElementFormSetup s = create_setup(SurfaceKind::Ouverture);
        s.parent_id = canvas.project_.surfaces[0].id;
        s.default_xml_type = "Window";
        // The situation list must offer exactly these two types, in this order, under their French
        // labels.
        s.allowed_xml_types = QStringList{"Window", "Door"};
        s.inherited_orientation = Orientation::South;
        QPointer<ElementDialog> d = open_filled(canvas, r, s);
        QVERIFY(d->is_filled());
        QCOMPARE(child<QLabel>(d, "parent_code")->text(), QString("Mu-1"));
        auto* situation = child<QComboBox>(d, "wall_situation");
        QCOMPARE(items(situation), (QStringList{QString::fromUtf8("Fenêtre"), "Porte"}));
        QVERIFY(situation->isEnabled());
        // The orientation comes from the setup's inherited value, so the box is locked, and the
        // created window must still carry South.
        QVERIFY(!child<QComboBox>(d, "orientation")->isEnabled());
        QTest::mouseClick(child<QPushButton>(d, "confirm_button"), Qt::LeftButton);
        QCOMPARE(r.created.size(), std::size_t(1));
        QCOMPARE(r.created[0].orientation, std::optional(Orientation::South));
        QCOMPARE(r.created[0].parent_id, std::optional(canvas.project_.surfaces[0].id));
    }

    void thermal_bridge_type_sets_psi()
    {
        REQUIRE_CATALOGUE();
        FakeCanvas canvas;
        Results r;
        ElementFormSetup s = create_setup(SurfaceKind::PontThermique);
        // A bridge is measured by length: 500 units at 0.01 give the 5.0 expected in area_gross at
        // the end.
        s.geometry = line_geometry({Point{0, 0}, Point{500, 0}});
        QPointer<ElementDialog> d = open_filled(canvas, r, s);
        QVERIFY(d->is_filled());
        QVERIFY(!child<QComboBox>(d, "element_type")->isVisible());
        QVERIFY(!child<QComboBox>(d, "orientation")->isVisible());
        QVERIFY(!child<QLineEdit>(d, "length_entry")->isVisible());
        auto* type = child<QComboBox>(d, "wall_situation");
        QCOMPARE(type->currentText(), QString::fromUtf8("Personnalisé"));
        // For a thermal bridge this field holds the psi value. It starts at 0.15 for the custom
        // type and must change to 0.8 when "Balcon" is chosen.
        QCOMPARE(child<QLineEdit>(d, "u_entry")->text(), QString("0.15"));
        QCOMPARE(child<QLineEdit>(d, "b_entry")->text(), QString("1.0"));
        choose(type, "Balcon");
        QCOMPARE(child<QLineEdit>(d, "u_entry")->text(), QString("0.8"));
        // Unlike a wall, a thermal bridge may be confirmed with an empty code, and no code is
        // filled in for it.
        child<QLineEdit>(d, "code_entry")->clear();
        QTest::mouseClick(child<QPushButton>(d, "confirm_button"), Qt::LeftButton);
        QCOMPARE(r.created.size(), std::size_t(1));
        QCOMPARE(r.created[0].xml_type, std::optional<QString>("Balcony"));
        QVERIFY(r.created[0].code.isEmpty());
        QVERIFY(qAbs(r.created[0].area_gross - 5.0) < 1e-9);
    }

    void family_edit_detaches_only_on_change_data()
    {
        QTest::addColumn<QString>("u");
        QTest::addColumn<QString>("code");
        // An empty u means the field is left alone; the second column is the code expected after
        // confirming.
        QTest::newRow("unchanged") << "" << "Fe-1";
        QTest::newRow("other U") << "1.1" << "Fe-2";
    }
    void family_edit_detaches_only_on_change()
    {
        REQUIRE_CATALOGUE();
        QFETCH(QString, u);
        QFETCH(QString, code);
        FakeCanvas canvas;
        Surface a = make_surface(SurfaceKind::Ouverture, "Window", "Fe-1");
        Surface b = a.clone();
        // Ties b to the family of a, with which it shares the code "Fe-1". Confirming without a
        // change must keep that tie.
        b.original_code = "Fe-1";
        canvas.project_.surfaces = {a, b};
        Results r;
        ElementFormSetup s = edit_setup(b);
        QPointer<ElementDialog> d = new ElementDialog(canvas, options_for(r, s));
        QCOMPARE(d->windowTitle(), veltrac::tr("fr", "element_title_edit"));
        QTRY_VERIFY(d->is_filled());
        QCOMPARE(child<QPushButton>(d, "confirm_button")->text(), veltrac::tr("fr", "edit"));
        if (!u.isEmpty())
            retype(child<QLineEdit>(d, "u_entry"), u);
        QTest::mouseClick(child<QPushButton>(d, "confirm_button"), Qt::LeftButton);
        QCOMPARE(r.edited.size(), std::size_t(1));
        QCOMPARE(r.edited[0].first, b.id);
        QCOMPARE(r.edited[0].second.code, code);
        // Changing U to 1.1 must detach b: it takes the next code, "Fe-2", and loses
        // original_code. In the unchanged row both stay.
        QCOMPARE(r.edited[0].second.original_code.has_value(), code == "Fe-1");
    }

    // The Cancel button and the title bar's close button alike drop the drawing's preview.
    void cancel_leaves_project_unchanged_data()
    {
        QTest::addColumn<bool>("title_bar");
        QTest::newRow("cancel button") << false;
        QTest::newRow("title bar close") << true;
    }
    void cancel_leaves_project_unchanged()
    {
        REQUIRE_CATALOGUE();
        QFETCH(bool, title_bar);
        FakeCanvas canvas;
        Results r;
        QPointer<ElementDialog> d = open_filled(canvas, r, create_setup());
        QVERIFY(d->is_filled());
        // Previews may already have been cleared while the dialog was opening, so the cancel is
        // measured against this reading rather than zero.
        const int cleared = canvas.cleared;
        if (title_bar)
            d->close();
        else
            QTest::mouseClick(child<QPushButton>(d, "cancel_button"), Qt::LeftButton);
        QCOMPARE(r.cancelled, 1);
        QVERIFY(r.created.empty());
        QVERIFY(canvas.project_.surfaces.empty());
        QVERIFY(canvas.cleared > cleared);
        QTRY_VERIFY(d.isNull());
    }

    void frame_fraction_calculator_round_trip()
    {
        REQUIRE_CATALOGUE();
        FakeCanvas canvas;
        Results r;
        ElementFormSetup s = create_setup(SurfaceKind::Ouverture);
        s.geometry = rect_geometry(0, 0, 120, 140);
        QPointer<ElementDialog> d = open_filled(canvas, r, s);
        QVERIFY(d->is_filled());
        QTest::mouseClick(child<QPushButton>(d, "ff_button"), Qt::LeftButton);
        // The click returns while the calculator is still open, so it can be found as a child and
        // worked from here.
        auto* ff = d->findChild<FrameFractionDialog*>();
        QVERIFY(ff && ff->isVisible());
        QCOMPARE(ff->entry("width")->text(), QString("120"));
        QCOMPARE(ff->entry("height")->text(), QString("140"));
        retype(ff->entry("top_left"), "8");
        // Typing one frame width must carry over to the other fields, of which this one is taken
        // as a sample.
        QCOMPARE(ff->entry("left_bottom")->text(), QString("8"));
        // Validating must send the size back too: 100 units at 0.01 become a length of 1.0, and
        // the far corner moves to (100, 140) with the height unchanged.
        retype(ff->entry("width"), "100");
        QTest::mouseClick(ff->findChild<QPushButton*>("validate"), Qt::LeftButton);
        QCOMPARE(child<QLineEdit>(d, "length_entry")->text(), QString("1.0"));
        QTest::mouseClick(child<QPushButton>(d, "confirm_button"), Qt::LeftButton);
        QCOMPARE(r.created.size(), std::size_t(1));
        const Surface& w = r.created[0];
        QCOMPARE(w.ff_params.size(), std::size_t(11));
        // The first parameter is the computed fraction. A tolerance of 0.006 leaves room for a
        // form value rounded to two decimals, which is off by at most 0.005.
        QVERIFY(qAbs(w.frame_fraction.value_or(0) - w.ff_params[0].second) < 0.006);
        QCOMPARE(w.geometry->solid_points()[2], (Point{100, 140}));
    }
};

QTEST_MAIN(TestElementDialog)
#include "tst_element_dialog.moc"
