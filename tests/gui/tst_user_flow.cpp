// A consultant's day through the real window: import a sheet, calibrate it, draw a wall, add a
// window to it, undo and redo, save, start anew, open the file back, export XML and the annex.
// Pointer-driven steps use real mouse and key events on the canvas viewport.
#include "canvas_rules.h"
#include "canvas_view.h"
#include "cecb_config.h"
#include "config.h"
#include "element_dialog.h"
#include "i18n.h"
#include "inventory_rows.h"
#include "main_window.h"
#include "models.h"
#include "prompter.h"
#include "sidebar.h"
#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <tuple>
#include <set>

#include <map>

using namespace veltrac;

namespace {

// The element dialog open on this canvas once it has filled itself, else nullptr.
ElementDialog* open_dialog(CanvasView* canvas)
{
    ElementDialog* found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (ElementDialog* d : canvas->findChildren<ElementDialog*>())
            if (d->isVisible() && d->is_filled())
                found = d;
        return found != nullptr;
    });
    return found;
}

// Picks the entry named `text`, else the first that contains it, as a click on it would.
bool choose(QComboBox* box, const QString& text)
{
    int exact = box->findText(text);
    for (int i = 0; i < box->count(); ++i)
        if (i == exact || (exact < 0 && box->itemText(i).contains(text, Qt::CaseInsensitive))) {
            box->setCurrentIndex(i);
            emit box->activated(i);
            return true;
        }
    return false;
}

QStringList items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

const Surface* by_code(const Project& p, const QString& code)
{
    for (const Surface& s : p.surfaces)
        if (s.code == code)
            return &s;
    return nullptr;
}

QByteArray read_all(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestUserFlow : public QObject, public veltrac::test::WindowFixture {
    Q_OBJECT
private slots:
    void initTestCase();
    void consultant_day();
    void consultant_day_xml_matches_import_schema();
    void import_then_close_asks();
    void duplicated_wall_keeps_window_families();

private:
    QString path(const QString& name) const { return files_.filePath(name); }
    QString plan_picture();

    QTemporaryDir files_;
    QString flow_xml_; // the XML the day's flow exported
};

void TestUserFlow::initTestCase()
{
    QVERIFY(files_.isValid());
    QString error;
    QVERIFY2(set_up_windows(&error), qPrintable(error));
}

// The shared floor plan when present, else a drawn one of the same kind.
QString TestUserFlow::plan_picture()
{
    const QString fixture
        = QStringLiteral(VELTRAC_SHARED_FIXTURES "/raster/house_floorplan_p1_120dpi.png");
    if (QFileInfo::exists(fixture))
        return fixture;
    QImage img(1200, 900, QImage::Format_RGB32);
    img.fill(Qt::white);
    const QString out = path("plan.png");
    img.save(out);
    return out;
}

void TestUserFlow::consultant_day()
{
    auto owned = std::make_unique<ScriptedPrompter>();
    ScriptedPrompter* prompter = owned.get();
    MainWindow w(std::move(owned));
    w.resize(1400, 900);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // ---- import through the sidebar's command
    prompter->file_answers = {plan_picture()};
    QTest::mouseClick(w.sidebar()->findChild<QPushButton*>("import_button"), Qt::LeftButton);
    QTRY_VERIFY(w.get_active_canvas() && !w.get_active_canvas()->is_home());
    CanvasView* canvas = w.get_active_canvas();
    const QString plan_id = canvas->plan_id();
    QVERIFY(!canvas->background().base_image().isNull());
    QCOMPARE(w.notebook()->count(), 1); // the home tab made way
    QCOMPARE(w.sidebar()->canvas(), std::optional<QString>(plan_id));
    QWidget* vp = canvas->viewport();
    // The picture is fitted into the sheet shortly after it is shown; the presses below are
    // placed on the fitted view.
    const QSize picture = canvas->background().base_image().size();
    QTRY_VERIFY([&] {
        const auto fit = fit_view(canvas->width(), canvas->height(), picture.width(),
                                  picture.height());
        const Plan* p = canvas->plan();
        return fit && p->zoom == fit->zoom && p->offset_x == fit->offset_x
            && p->offset_y == fit->offset_y;
    }());

    // ---- calibration: two presses 400 px apart are 10 m
    auto* calibrate = w.sidebar()->findChild<QRadioButton*>("mode_calibrate");
    QVERIFY(calibrate);
    QTest::mouseClick(calibrate, Qt::LeftButton);
    QCOMPARE(canvas->tools().draw_mode(), QStringLiteral("calibrate"));
    const Point a = canvas->view().screen_to_world(200, 200);
    const Point b = canvas->view().screen_to_world(600, 200);
    prompter->text_answers = {QStringLiteral("10")};
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(200, 200));
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(600, 200));
    QCOMPARE(prompter->log.last().kind, QStringLiteral("ask_text"));
    const double scale = canvas->plan()->scale_m_per_pixel;
    QVERIFY2(std::abs(scale - 10.0 / std::hypot(b.x - a.x, b.y - a.y)) < 1e-9,
             qPrintable(QString::number(scale)));
    QCOMPARE(canvas->tools().draw_mode(), QStringLiteral("rectangle"));
    QVERIFY(w.project().modified); // a new scale is work that closing would lose
    QVERIFY(w.windowTitle().endsWith(" *"));
    // The panel shows the mode the canvas went back to.
    QVERIFY(w.sidebar()->findChild<QRadioButton*>("mode_rectangle")->isChecked());

    // ---- a rectangle dragged on the sheet opens the element dialog
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(250, 300));
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(vp, QPoint(250 + 40 * i, 300 + 20 * i));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(650, 500));
    ElementDialog* dialog = open_dialog(canvas);
    QVERIFY(dialog);
    auto* kind = dialog->findChild<QComboBox*>("element_type");
    QVERIFY2(choose(kind, QStringLiteral("Mur")), qPrintable(items(kind).join('|')));
    auto* situation = dialog->findChild<QComboBox*>("wall_situation");
    QVERIFY2(choose(situation, QString::fromUtf8("extérieur")),
             qPrintable(items(situation).join('|')));
    auto* orientation = dialog->findChild<QComboBox*>("orientation");
    QVERIFY2(choose(orientation, QStringLiteral("Sud")), qPrintable(items(orientation).join('|')));
    auto* create = dialog->findChild<QPushButton*>("confirm_button");
    QCOMPARE(create->text(), QString::fromUtf8("Créer"));
    QTest::mouseClick(create, Qt::LeftButton);
    QTRY_COMPARE(int(w.project().surfaces.size()), 1);
    const Surface wall = w.project().surfaces.front();
    QCOMPARE(wall.kind, SurfaceKind::Mur);
    QCOMPARE(wall.orientation, std::optional<Orientation>(Orientation::South));
    QVERIFY2(wall.situation.contains(QString::fromUtf8("extérieur")),
             qPrintable(wall.situation));
    const double wall_m2 = 400 * 200 * scale * scale / (canvas->view().zoom * canvas->view().zoom);
    QVERIFY2(std::abs(wall.area_gross - wall_m2) < 0.05,
             qPrintable(QStringLiteral("%1 vs %2").arg(wall.area_gross).arg(wall_m2)));
    QVERIFY(w.sidebar()->inventory().lines().join('\n').contains(wall.code));

    // ---- Ctrl+Z takes the wall back, not the calibration before it; Ctrl+Y returns it
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    canvas->setFocus();
    QTest::keyClick(vp, Qt::Key_Z, Qt::ControlModifier);
    QTRY_COMPARE(int(w.project().surfaces.size()), 0);
    QCOMPARE(w.project().plans.find(plan_id)->scale_m_per_pixel, scale);
    canvas = w.get_active_canvas();
    QTest::keyClick(canvas->viewport(), Qt::Key_Y, Qt::ControlModifier);
    QTRY_COMPARE(int(w.project().surfaces.size()), 1);
    canvas = w.get_active_canvas();
    vp = canvas->viewport();

    // ---- a window added through the wall's context menu
    QTest::mouseClick(vp, Qt::RightButton, {}, QPoint(400, 400));
    QTRY_VERIFY(canvas->actions().context_menu() && canvas->actions().context_menu()->isVisible());
    QAction* add_window = canvas->actions().context_menu()->findChild<QAction*>("add_window");
    QVERIFY(add_window);
    add_window->trigger();
    canvas->actions().context_menu()->close();
    dialog = open_dialog(canvas);
    QVERIFY(dialog);
    QVERIFY(dialog->findChild<QWidget*>("parent_code"));
    QTest::mouseClick(dialog->findChild<QPushButton*>("confirm_button"), Qt::LeftButton);
    QTRY_VERIFY(int(w.project().surfaces.size()) >= 2);
    const Surface* window = nullptr;
    for (const Surface& s : w.project().surfaces)
        if (s.kind == SurfaceKind::Ouverture)
            window = &s;
    QVERIFY(window);
    QCOMPARE(window->parent_id, std::optional<QString>(wall.id));
    QCOMPARE(window->orientation, wall.orientation); // taken from its wall
    QVERIFY(by_code(w.project(), "PCl-0")); // the openings' bridge comes with the first window
    const QString window_code = window->code;

    const QString listing = w.sidebar()->inventory().lines().join('\n');
    QVERIFY(listing.contains(wall.code));
    QVERIFY(listing.contains(window_code));
    QVERIFY(listing.contains("PCl-0"));
    QVERIFY(listing.contains(QString::fromUtf8("Total façades S = 50.0 m²")));
    QVERIFY(listing.indexOf(wall.code) < listing.indexOf(window_code)); // child under its wall
    const int surfaces_after_window = int(w.project().surfaces.size());

    // ---- undo and redo with the keyboard on the canvas
    // The dialogs were windows of their own; a click on the sheet brings the main one back.
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    canvas->setFocus();
    QTest::keyClick(vp, Qt::Key_Z, Qt::ControlModifier);
    QTRY_VERIFY(int(w.project().surfaces.size()) < surfaces_after_window);
    QVERIFY(!by_code(w.project(), window_code));
    QVERIFY(!w.sidebar()->inventory().lines().join('\n').contains(window_code));
    QVERIFY(!by_code(w.project(), "PCl-0")); // the bridge went with its only window
    QCOMPARE(w.project().plans.find(plan_id)->scale_m_per_pixel, scale);
    canvas = w.get_active_canvas(); // the tab survives, its canvas on the restored project
    QCOMPARE(&canvas->project(), &w.project());
    QTest::keyClick(canvas->viewport(), Qt::Key_Y, Qt::ControlModifier);
    QTRY_COMPARE(int(w.project().surfaces.size()), surfaces_after_window);
    QVERIFY(by_code(w.project(), window_code));
    QVERIFY(w.sidebar()->inventory().lines().join('\n').contains(window_code));
    canvas = w.get_active_canvas();

    // ---- save, start anew, open back
    const QString file = path("maison.vltc");
    prompter->file_answers = {file};
    w.save_project();
    QVERIFY(QFileInfo::exists(file));
    QVERIFY(!w.project().modified);
    QVERIFY(w.windowTitle().endsWith(QString::fromUtf8(" — maison")));
    w.new_project();
    QCOMPARE(int(w.project().surfaces.size()), 0);
    QCOMPARE(w.notebook()->count(), 1);
    QVERIFY(w.get_active_canvas()->is_home());
    prompter->file_answers = {file};
    w.open_project();
    QCOMPARE(w.notebook()->count(), 1);
    canvas = w.get_active_canvas();
    QCOMPARE(canvas->plan_id(), plan_id);
    QVERIFY(!canvas->background().base_image().isNull());
    QCOMPARE(int(w.project().surfaces.size()), surfaces_after_window);
    const Surface* reopened = by_code(w.project(), wall.code);
    QVERIFY(reopened);
    QCOMPARE(reopened->area_gross, wall.area_gross);
    QCOMPARE(w.project().plans.find(plan_id)->scale_m_per_pixel, scale);
    QVERIFY(w.windowTitle().endsWith(QString::fromUtf8(" — maison")));
    QVERIFY(w.sidebar()->inventory().lines().join('\n').contains(window_code));
    QCOMPARE(w.sidebar()->canvas(), std::optional<QString>(plan_id));

    // ---- the reopened wall: a click selects it on the sheet and in the inventory
    vp = canvas->viewport();
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(300, 330));
    QCOMPARE(canvas->selection().selected_element(), std::optional<QString>(reopened->id));
    QCOMPARE(w.sidebar()->selected_element(), std::optional<QString>(reopened->id));
    QCOMPARE(int(w.project().surfaces.size()), surfaces_after_window); // no stray shape drawn

    // ---- edited from its context menu: turned east, with its window
    QTest::mouseClick(vp, Qt::RightButton, {}, QPoint(300, 330));
    QTRY_VERIFY(canvas->actions().context_menu() && canvas->actions().context_menu()->isVisible());
    QAction* edit = canvas->actions().context_menu()->findChild<QAction*>("edit");
    QVERIFY(edit);
    edit->trigger();
    canvas->actions().context_menu()->close();
    dialog = open_dialog(canvas);
    QVERIFY(dialog);
    orientation = dialog->findChild<QComboBox*>("orientation");
    QVERIFY2(choose(orientation, QStringLiteral("Est")), qPrintable(items(orientation).join('|')));
    QTest::mouseClick(dialog->findChild<QPushButton*>("confirm_button"), Qt::LeftButton);
    QTRY_COMPARE(by_code(w.project(), wall.code)->orientation,
                 std::optional<Orientation>(Orientation::East));
    const QString edited = w.sidebar()->inventory().lines().join('\n');
    QVERIFY2(edited.contains(QString::fromUtf8("Total façades E = 50.0 m²")), qPrintable(edited));
    QVERIFY(w.project().modified);

    // ---- the CECB XML, checked against the schema
    const QString xml = path("maison.xml");
    prompter->log.clear();
    prompter->file_answers = {xml};
    prompter->ask_answers = {1}; // the problem list, if any: export anyway
    w.export_xml();
    QVERIFY2(QFileInfo::exists(xml), qPrintable(prompter->log.last().text));
    QCOMPARE(prompter->log.last().text, veltrac::tr("fr", "export_xml_success"));
    flow_xml_ = xml; // validated by the next case, which says so when it cannot

    // ---- the Word annex: one sheet, one picture
    prompter->file_answers = {path("annexe.docx")};
    w.export_word();
    QCOMPARE(prompter->log.last().text, veltrac::tr("fr", "export_word_success"));
    QVERIFY(read_all(path("annexe.docx")).startsWith("PK"));
    QProcess count;
    count.start("/usr/bin/python3",
                {"-c",
                 "import re, sys, zipfile\n"
                 "z = zipfile.ZipFile(sys.argv[1])\n"
                 "print(len(re.findall(rb'<pic:pic[ >]', z.read('word/document.xml'))),"
                 " len([n for n in z.namelist() if n.startswith('word/media/')]))",
                 path("annexe.docx")});
    QVERIFY(count.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(count.readAllStandardOutput()).trimmed(), QStringLiteral("1 1"));

    // ---- the evening: the edit is unsaved, so closing asks; not saving lets the window go
    prompter->ask_answers = {1};
    prompter->log.clear();
    QVERIFY(w.close());
    QCOMPARE(prompter->log.size(), 1);
    QCOMPARE(prompter->log[0].title, QString::fromUtf8("Projet non enregistré"));
}

// A sheet imported into a saved, empty window is work: closing asks before it is lost.
void TestUserFlow::import_then_close_asks()
{
    auto owned = std::make_unique<ScriptedPrompter>();
    ScriptedPrompter* prompter = owned.get();
    MainWindow w(std::move(owned));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    prompter->file_answers = {plan_picture()};
    QTest::mouseClick(w.sidebar()->findChild<QPushButton*>("import_button"), Qt::LeftButton);
    QTRY_VERIFY(w.get_active_canvas() && !w.get_active_canvas()->is_home());
    prompter->log.clear();
    prompter->ask_answers = {2}; // cancel: the window stays
    QVERIFY(!w.close());
    QCOMPARE(prompter->log.size(), 1);
    QCOMPARE(prompter->log[0].title, QString::fromUtf8("Projet non enregistré"));
    prompter->ask_answers = {1};
    QVERIFY(w.close());
}

// "Dupliquer" on a wall whose windows form two families (U 3.0 and U 1.1): the copies make two
// new families, and the XML keeps each U.
void TestUserFlow::duplicated_wall_keeps_window_families()
{
    auto owned = std::make_unique<ScriptedPrompter>();
    MainWindow w(std::move(owned));
    w.resize(1200, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    Plan plan(QStringLiteral("Rez"));
    w.add_plan_blank(plan);
    CanvasView* canvas = w.get_active_canvas();
    QVERIFY(canvas && !canvas->is_home());
    const QString plan_id = canvas->plan_id();
    auto rect = [&](SurfaceKind kind, const QString& type, const QString& code, double x,
                    double u) {
        Surface s;
        s.kind = kind;
        s.xml_type = type;
        s.situation = situation_from_xml_type(kind, type).value_or(QString());
        apply_cecb(s);
        s.code = code;
        s.u_value = u;
        s.orientation = Orientation::South;
        Geometry g;
        g.source = plan_id;
        g.type = QStringLiteral("polygon");
        g.is_rectangle = true;
        g.label = code;
        const double side = kind == SurfaceKind::Mur ? 400 : 50;
        g.points = {Point{x, 20}, Point{x + side, 20}, Point{x + side, 20 + side / 2},
                    Point{x, 20 + side / 2}};
        s.geometry = g;
        return s;
    };
    Project& p = w.project();
    p.surfaces.push_back(rect(SurfaceKind::Mur, "Facade", "Mu-1", 0, 0.3));
    const QString wall_id = p.surfaces.back().id;
    for (auto [code, x, u] : {std::tuple{"Fe-1", 20.0, 3.0}, {"Fe-1", 100.0, 3.0},
                              {"Fe-2", 200.0, 1.1}}) {
        p.surfaces.push_back(rect(SurfaceKind::Ouverture, "Window", code, x, u));
        p.surfaces.back().parent_id = wall_id;
        p.surfaces.back().original_code = QString::fromLatin1(code);
    }
    canvas->redraw_all();
    canvas->state().current_element = wall_id;
    canvas->actions().duplicate_current();
    std::map<QString, std::set<double>> u_by_family;
    for (const Surface& s : w.project().surfaces)
        if (s.kind == SurfaceKind::Ouverture)
            u_by_family[s.family_code()].insert(s.u_value.value_or(-1));
    QCOMPARE(int(u_by_family.size()), 4); // two families of the original, two of the copy
    for (const auto& [family, us] : u_by_family)
        QVERIFY2(us.size() == 1, qPrintable(family));
}

void TestUserFlow::consultant_day_xml_matches_import_schema()
{
    if (flow_xml_.isEmpty() || !QFileInfo::exists(flow_xml_))
        QFAIL("the day's flow exported no XML");
    const QString xsd = QStringLiteral(VELTRAC_SHARED_FIXTURES "/schema/SIAImportPlus.xsd");
    if (!QFileInfo::exists(xsd))
        QSKIP(qPrintable("the import schema is absent: " + xsd));
    const QString xmllint = QStandardPaths::findExecutable("xmllint");
    if (xmllint.isEmpty())
        QSKIP("xmllint is not installed");
    QProcess lint;
    lint.start(xmllint, {"--noout", "--schema", xsd, flow_xml_});
    QVERIFY(lint.waitForFinished(30000));
    QVERIFY2(lint.exitCode() == 0, lint.readAllStandardError().constData());
}

QTEST_MAIN(TestUserFlow)
#include "tst_user_flow.moc"
