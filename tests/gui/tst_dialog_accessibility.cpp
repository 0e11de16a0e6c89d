/*
 * Opens the element, frame fraction and multiply dialogs and checks that the line edits, combo
 * boxes and buttons inside them carry both an accessible name and an object name. Every test
 * builds a dialog, hands it to check_names and deletes it; the element dialog runs once per data
 * row and must first report that it has filled itself. Context supplies that dialog with a
 * project, a scripted prompter and French as its language.
 */
#include "element_dialog.h"
#include "element_dialog_context.h"
#include "frame_fraction_dialog.h"
#include "multiply_dialog.h"
#include "prompter.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

using namespace veltrac;

namespace {

class Context : public ElementDialogContext {
public:
    Project project_;
    ScriptedPrompter prompter_;
    QString language() const override { return QStringLiteral("fr"); }
    Project& project() override { return project_; }
    Prompter& prompter() override { return prompter_; }
};

Geometry rectangle()
{
    Geometry g;
    g.source = "p1";
    g.type = "polygon";
    g.is_rectangle = true;
    g.points = {Point{0, 0}, Point{100, 0}, Point{100, 100}, Point{0, 100}};
    return g;
}

// Every field, list and button must tell a screen reader what it is.
void check_names(QWidget* window)
{
    // A failed check returns from this helper alone, so the caller still goes on to delete its
    // dialog.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    int checked = 0;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w)
            && !qobject_cast<QAbstractButton*>(w))
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        QVERIFY(a);
        QVERIFY2(!a->text(QAccessible::Name).trimmed().isEmpty(),
                 qPrintable(w->objectName() + " has no accessible name"));
        QVERIFY2(!w->objectName().isEmpty(), w->metaObject()->className());
        ++checked;
    }
    // Without this count a dialog holding no such widgets would pass with nothing checked.
    QVERIFY(checked > 0);
}

} // namespace

class TestDialogAccessibility : public QObject {
    Q_OBJECT
private slots:
    void element_dialog_data()
    {
        QTest::addColumn<int>("kind"); // -1: no default kind
        QTest::newRow("drawn rectangle") << -1;
        QTest::newRow("opening") << int(SurfaceKind::Ouverture);
        QTest::newRow("thermal bridge") << int(SurfaceKind::PontThermique);
    }
    void element_dialog()
    {
        QFETCH(int, kind);
        Context c;
        Surface wall;
        wall.code = "Mu-1";
        c.project_.surfaces.push_back(wall);
        ElementDialogOptions o;
        o.form.geometry = rectangle();
        o.form.area = 1.0;
        o.form.scale = 0.01;
        // A kind of -1 leaves default_kind as the options set it up; 0 and above are cast back to
        // SurfaceKind.
        if (kind >= 0)
            o.form.default_kind = SurfaceKind(kind);
        if (kind == int(SurfaceKind::Ouverture))
            o.form.parent_id = wall.id;
        QPointer<ElementDialog> d = new ElementDialog(c, o);
        QTRY_VERIFY(d->is_filled());
        check_names(d);
        delete d;
    }

    void frame_fraction_dialog()
    {
        auto* d = new FrameFractionDialog(nullptr, {}, 120.0, 140.0, nullptr, "fr");
        d->show();
        check_names(d);
        delete d;
    }

    void multiply_dialog()
    {
        // No show() is called here, so the exposure wait in check_names passes only if the dialog
        // shows itself.
        auto* d = new MultiplyDialog(nullptr, "fr", {});
        check_names(d);
        delete d;
    }
};

QTEST_MAIN(TestDialogAccessibility)
#include "tst_dialog_accessibility.moc"
