#include "../core/fake_poppler.h"
#include "../core/pdf_test_file.h"
#include "canvas/canvas_picture.h"
#include "canvas_view.h"
#include "dxf_layers_dialog.h"
#include "dxf_read_util.h"
#include "plan_import_controller.h"
#include "plan_ops.h"
#include "serialization.h"
#include "config.h"
#include "i18n.h"
#include "main_window.h"
#include "models.h"
#include "paper_scale.h"
#include "pdf_import.h"
#include "pdf_vectors.h"
#include "picture_cache.h"
#include "prompter.h"
#include "recovery.h"
#include "window_fixture.h"

#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QThread>
#include <QWheelEvent>
#include <QtTest>

using namespace veltrac;

namespace {

void write_png(const QString& path, QSize size = {40, 30})
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QVERIFY(img.save(path, "PNG"));
}

void write_pdf(const QString& path, int pages)
{
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A6));
    QPainter p(&pdf);
    for (int i = 1; i < pages; ++i)
        pdf.newPage();
}

bool have_poppler()
{
    return !QStandardPaths::findExecutable("pdfinfo").isEmpty()
        && !QStandardPaths::findExecutable("pdftocairo").isEmpty();
}

// Puts a stand-in pdftocairo first on PATH while it lives (see write_fake_pdftocairo), its
// pages copies of a small PNG.
class FakeRenderer {
public:
    FakeRenderer(const QString& quick, const QString& slow) : old_path_(qgetenv("PATH"))
    {
        QImage img(30, 20, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        img.save(bin_.filePath("page.png"), "PNG");
        write_fake_pdftocairo(bin_.path(), quick, slow, bin_.filePath("page.png"));
        qputenv("PATH", bin_.path().toLocal8Bit() + ":" + old_path_);
    }
    ~FakeRenderer() { qputenv("PATH", old_path_); }

private:
    QTemporaryDir bin_;
    QByteArray old_path_;
};

Surface element_on(const QString& plan, const QString& code)
{
    Surface s;
    s.code = code;
    Geometry g;
    g.source = plan;
    g.type = "polygon";
    g.points = {Point{0, 0}, Point{10, 0}, Point{10, 10}};
    s.geometry = g;
    return s;
}

void send_mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void send_wheel(QWidget* w, QPoint pos, int delta)
{
    QWheelEvent e(pos, w->mapToGlobal(pos), {}, {0, delta}, Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

} // namespace

class TestPlanTabs : public QObject, public veltrac::test::WindowFixture {
    Q_OBJECT
private slots:
    void initTestCase();
    void import_image_replaces_home();
    void import_dispatches_by_extension_data();
    void import_dispatches_by_extension();
    void unreadable_file_changes_nothing();
    void pdf_pages_become_tabs();
    void pdf_line_work_and_paper_scale();
    void pdf_sheets_not_shown_keep_their_pages();
    void paper_scale_question_names_pdf_pages();
    void calibration_offers_paper_scales_data();
    void calibration_offers_paper_scales();
    void damaged_pdf_reports_and_keeps_tabs();
    void pdf_import_shows_progress_and_cancels();
    void closing_during_import_cancels_it();
    void pdf_huge_page_refused_others_imported();
    void pdf_renderer_failure_reports_data();
    void pdf_renderer_failure_reports();
    void shortened_name_gets_tooltip();
    void rename();
    void delete_last_tab_restores_home();
    void duplicate_from_menu();
    void drag_wheel_and_tab_change();
    void new_sheet_takes_keyboard_focus();
    void accessible_tabs_follow_rebuilds();
    void home_commands_do_nothing();
    void fixtures_import();
    void drawing_import_upright_fitted_to_scale();
    void refused_drawing_changes_nothing_data();
    void refused_drawing_changes_nothing();
    void hidden_layer_not_drawn_nor_snapped_and_kept();
    void texts_drawn_upright_and_hidden_with_their_layer();
    void large_drawing_read_outside_the_import();
    void drawing_read_on_a_worker_data();
    void drawing_read_on_a_worker();
    void drawing_read_dropped_when_its_project_goes_data();
    void drawing_read_dropped_when_its_project_goes();

private:
    std::unique_ptr<MainWindow> make_window();
    QString tabs(MainWindow& w) const;

    QTemporaryDir files_;
};

void TestPlanTabs::initTestCase()
{
    QVERIFY(files_.isValid());
    QString error;
    QVERIFY2(set_up_windows(&error), qPrintable(error));
}

std::unique_ptr<MainWindow> TestPlanTabs::make_window()
{
    auto w = WindowFixture::make_window();
    w->resize(1000, 700);
    w->show();
    return w;
}

QString TestPlanTabs::tabs(MainWindow& w) const
{
    QStringList t;
    for (int i = 0; i < w.notebook()->count(); ++i)
        t << w.notebook()->tabText(i);
    return t.join('|');
}

void TestPlanTabs::import_image_replaces_home()
{
    auto w = make_window();
    const QString path = files_.filePath("Grundriss EG.png");
    write_png(path);
    prompter_->file_answers << path;
    w->import_plan();

    QCOMPARE(tabs(*w), QStringLiteral("Grundriss EG"));
    CanvasView* c = w->get_active_canvas();
    QVERIFY(c && !c->is_home());
    QCOMPARE(w->project().active_plan_id, std::optional(c->plan_id()));
    QCOMPARE(w->project().plan_order, QStringList{c->plan_id()});
    QCOMPARE(int(w->project().plans.size()), 1); // the home plan is gone
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(c->plan()->image_data, std::optional(f.readAll().toBase64()));
    QCOMPARE(w->tabs().full_name(c), QStringLiteral("Grundriss EG"));
    QCOMPARE(prompter_->log.size(), 1);
    QCOMPARE(prompter_->log[0].kind, QStringLiteral("open_file"));
    // A new sheet is unsaved work.
    QVERIFY(w->project().modified);
    QVERIFY(w->windowTitle().endsWith(" *"));

    // A blank sheet after it: both tabs.
    w->add_plan_blank(Plan("Feuille"));
    QCOMPARE(tabs(*w), QStringLiteral("Grundriss EG|Feuille"));
    QCOMPARE(w->notebook()->currentIndex(), 1);
    QCOMPARE(w->project().plan_order.size(), 2);
}

void TestPlanTabs::import_dispatches_by_extension_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    QTest::newRow("dxf") << "coupe.dxf" << "dxf";
    QTest::newRow("upper PNG") << "vue.PNG" << "image";
    QTest::newRow("upper PDF goes to the PDF import") << "scan.PDF" << "pdf";
}

void TestPlanTabs::import_dispatches_by_extension()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    if (kind == "pdf" && !have_poppler())
        QSKIP("Poppler tools not installed");
    auto w = make_window();
    const QString path = files_.filePath(file);
    if (kind == "pdf") {
        write_pdf(path, 1);
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n0\n20\n0\n11\n1\n21\n1\n0\nENDSEC\n"
                "0\nEOF\n");
    }
    prompter_->file_answers << path;
    w->import_plan();
    QTRY_VERIFY_WITH_TIMEOUT(!w->is_importing_pdf(), 30000);
    const Plan* plan = w->get_active_canvas()->plan();
    QVERIFY(plan);
    // A canvas gives every plan it shows an empty DXF text; only a DXF import fills it.
    QCOMPARE(!plan->dxf_data.value_or(QByteArray()).isEmpty(), kind == "dxf");
    QCOMPARE(plan->image_data.has_value(), kind != "dxf");
    QCOMPARE(tabs(*w), kind == "pdf" ? QStringLiteral("scan - Page 1") : file.section('.', 0, 0));
}

void TestPlanTabs::unreadable_file_changes_nothing()
{
    auto w = make_window();
    w->add_plan(files_.filePath("no such file.png"));
    QCOMPARE(tabs(*w), veltrac::tr("fr", "home_tab"));
    QVERIFY(w->get_active_canvas()->is_home());
    QCOMPARE(prompter_->log.size(), 1);
    QCOMPARE(prompter_->log[0].kind, QStringLiteral("warn"));
    if (veltrac::tr("fr", "cannot_load_file").contains("{error}"))
        QVERIFY(prompter_->log[0].text.contains("no such file.png"));
    QCOMPARE(int(w->project().plans.size()), 1);
    // The import dialog cancelled: nothing either.
    w->import_plan();
    QCOMPARE(tabs(*w), veltrac::tr("fr", "home_tab"));
}

void TestPlanTabs::pdf_pages_become_tabs()
{
    if (!have_poppler())
        QSKIP("Poppler tools not installed");
    auto w = make_window();
    w->add_plan_blank(Plan("Situation"));
    const QString path = files_.filePath("plan.pdf");
    write_pdf(path, 3);
    w->_import_pdf_as_multiple_plans(path);
    QTRY_VERIFY_WITH_TIMEOUT(!w->is_importing_pdf(), 30000);
    QCOMPARE(tabs(*w), QStringLiteral("Situation|plan - Page 1|plan - Page 2|plan - Page 3"));
    QCOMPARE(w->notebook()->currentIndex(), 1);
    QCOMPARE(w->project().plan_order.size(), 4);
    for (int i = 1; i <= 3; ++i) {
        auto* c = qobject_cast<CanvasView*>(w->notebook()->widget(i));
        const QImage img = QImage::fromData(QByteArray::fromBase64(*c->plan()->image_data), "PNG");
        QVERIFY(!img.isNull());
        QVERIFY(std::abs(img.width() - 496) <= 2); // A6 at 120 dpi
        QCOMPARE(c->plan()->rotation_deg, 0);
    }
    QVERIFY(prompter_->log.isEmpty());
}

// Only the sheet shown is decoded during the import. Saved at once, the file holds each page's
// PNG as rendered; a sheet shown later shows its own page as soon as it is selected.
void TestPlanTabs::pdf_sheets_not_shown_keep_their_pages()
{
    if (!have_poppler())
        QSKIP("Poppler tools not installed");
    const QString path = files_.filePath("three sheets.pdf");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QList<veltrac::test::PdfTestPage> pages;
    for (const char* box : {"10 10 60 30 re f", "100 10 60 60 re f", "10 50 180 20 re f"})
        pages.append({"0 0 200 100", "", QByteArray(box)});
    f.write(veltrac::test::make_test_pdf(pages));
    f.close();
    QString error;
    const auto rendered = render_pdf_pages(
        path, {QStandardPaths::findExecutable("pdfinfo"), QStandardPaths::findExecutable("pdftocairo")},
        PdfRenderOptions{}, &error);
    QVERIFY2(rendered && rendered->size() == 3, qPrintable(error));

    picture_cache().clear();
    auto w = make_window();
    w->_import_pdf_as_multiple_plans(path);
    QTRY_VERIFY_WITH_TIMEOUT(!w->is_importing_pdf(), 30000);
    QCOMPARE(w->notebook()->currentIndex(), 0);
    std::vector<CanvasView*> sheets;
    for (int i = 0; i < 3; ++i)
        sheets.push_back(qobject_cast<CanvasView*>(w->notebook()->widget(i)));
    for (int i = 1; i < 3; ++i)
        QVERIFY(!picture_cache().contains(*sheets[std::size_t(i)]->plan()->image_data, 0));

    const QString saved = files_.filePath("three sheets.vltc");
    prompter_->file_answers << saved;
    w->save_project();
    const auto project = load_project_from_json(saved, &error);
    QVERIFY2(project, qPrintable(error));
    QCOMPARE(project->plan_order.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const Plan* plan = project->plans.find(project->plan_order[i]);
        QVERIFY(plan && plan->image_data);
        QCOMPARE(QByteArray::fromBase64(*plan->image_data), (*rendered)[std::size_t(i)]);
    }

    for (int i : {2, 1}) {
        CanvasView* sheet = sheets[std::size_t(i)];
        w->notebook()->setCurrentWidget(sheet);
        const QImage page = decode_sheet_picture((*rendered)[std::size_t(i)].toBase64(), 0, &error);
        QVERIFY2(!page.isNull(), qPrintable(error));
        QTRY_COMPARE(sheet->background().display_image(), page);
        QVERIFY(sheet->background().raster_item());
        QVERIFY(sheet->background().picture_error().isEmpty());
    }
    for (const auto& entry : std::as_const(prompter_->log))
        QVERIFY2(entry.kind != QStringLiteral("warn"), qPrintable(entry.text));
}

// Each page's line work arrives with its sheet and snaps; the scale all pages print is offered
// once, applied as one step, and the sheets of the same PDF share it.
void TestPlanTabs::pdf_line_work_and_paper_scale()
{
    if (!have_poppler())
        QSKIP("Poppler tools not installed");
    const QString path = files_.filePath("vector.pdf");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    const QByteArray page = "2 w 10 10 100 50 re S\nBT /F1 10 Tf 20 80 Td (Echelle 1:100) Tj ET";
    f.write(veltrac::test::make_test_pdf({{"0 0 200 100", "", page}, {"0 0 200 100", "", page}}));
    f.close();
    auto w = make_window();
    prompter_->ask_answers << 0; // apply
    w->_import_pdf_as_multiple_plans(path);
    QTRY_VERIFY_WITH_TIMEOUT(!w->is_importing_pdf(), 30000);
    QCOMPARE(tabs(*w), QStringLiteral("vector - Page 1|vector - Page 2"));
    QCOMPARE(prompter_->log.size(), 1);
    QCOMPARE(prompter_->log[0].title, veltrac::tr("fr", "paper_scale_title"));
    QCOMPARE(prompter_->log[0].text, veltrac::tr("fr", "paper_scale_found_all",
                                                 {{"file", "vector.pdf"}, {"n", 100}, {"count", 2}}));
    QStringList sources;
    for (int i = 0; i < 2; ++i) {
        auto* c = qobject_cast<CanvasView*>(w->notebook()->widget(i));
        const Plan* plan = c->plan();
        QCOMPARE(plan->pdf_dpi, 120);
        QVERIFY(plan->pdf_segments);
        QCOMPARE(decode_line_segments(*plan->pdf_segments)->size(), std::size_t(4));
        QCOMPARE(plan->scale_m_per_pixel, paper_scale_m_per_pixel(100, 120));
        sources << *plan->pdf_source;
        // The rectangle's corner at (10, 10) pt, i.e. (16.7, 150) px, attracts the pointer.
        c->plan()->zoom = 1.0;
        c->snapping().snap_to_all(19, 147);
        QVERIFY(c->state().snap_point);
        QVERIFY(std::abs(c->state().snap_point->x - 10 * 120 / 72.0) < 0.01);
        QVERIFY(std::abs(c->state().snap_point->y - 90 * 120 / 72.0) < 0.01);
        QCOMPARE(c->state().snap_type, QStringLiteral("endpoint"));
    }
    QCOMPARE(sources[0], sources[1]);
    QVERIFY(w->project().modified);

    // A project opened from its file snaps to the same line work.
    {
        QString error;
        const QString saved = files_.filePath("vector.vltc");
        QVERIFY2(save_project_to_json(w->project(), saved, &error), qPrintable(error));
        auto opened = make_window();
        opened->show();
        QVERIFY(opened->open_project_file(saved));
        auto* c = qobject_cast<CanvasView*>(opened->notebook()->widget(0));
        QVERIFY(c && c->plan() && c->plan()->pdf_segments);
        opened->notebook()->setCurrentWidget(c);
        c->plan()->zoom = 1.0;
        c->plan()->offset_x = c->plan()->offset_y = 0;
        QTRY_VERIFY((c->snapping().snap_to_all(19, 147), c->state().snap_point.has_value()));
        QCOMPARE(c->state().snap_type, QStringLiteral("endpoint"));
    }

    // Undo takes the scale back, not the line work.
    w->undo();
    auto* first = qobject_cast<CanvasView*>(w->notebook()->widget(0));
    QCOMPARE(first->plan()->scale_m_per_pixel, Plan("x").scale_m_per_pixel);
    QVERIFY(first->plan()->pdf_segments);
    // The same scale handed from one sheet to the other sheets of the PDF.
    first->plan()->scale_m_per_pixel = paper_scale_m_per_pixel(50, 120);
    w->imports().apply_scale_to_same_pdf(first->plan_id());
    auto* second = qobject_cast<CanvasView*>(w->notebook()->widget(1));
    QCOMPARE(second->plan()->scale_m_per_pixel, paper_scale_m_per_pixel(50, 120));
}

// The scales found are offered with the PDF pages that print them, not the sheets' places: here
// page 1 is refused and another sheet comes first.
void TestPlanTabs::paper_scale_question_names_pdf_pages()
{
    if (!have_poppler())
        QSKIP("Poppler tools not installed");
    const QString path = files_.filePath("mixed.pdf");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    auto scale_page = [](const char* n) {
        return veltrac::test::PdfTestPage{"0 0 200 100", "",
                                          QByteArray("2 w 10 10 100 50 re S\nBT /F1 10 Tf 20 80 Td "
                                                     "(Echelle 1:") + n + ") Tj ET"};
    };
    f.write(veltrac::test::make_test_pdf({{"0 0 19000 19000", "", ""}, scale_page("100"),
                                          scale_page("50"), scale_page("50")}));
    f.close();
    auto w = make_window();
    w->add_plan_blank(Plan("Situation"));
    prompter_->ask_answers << 0; // the first scale offered
    w->_import_pdf_as_multiple_plans(path);
    QTRY_VERIFY_WITH_TIMEOUT(!w->is_importing_pdf(), 30000);
    QCOMPARE(tabs(*w), QStringLiteral("Situation|mixed - Page 2|mixed - Page 3|mixed - Page 4"));
    const auto question = std::find_if(prompter_->log.begin(), prompter_->log.end(),
                                       [](const auto& r) { return r.kind == "ask"; });
    QVERIFY(question != prompter_->log.end());
    QCOMPARE(question->text, veltrac::tr("fr", "paper_scale_candidates", {{"file", "mixed.pdf"}}));
    QCOMPARE(question->buttons,
             (QStringList{veltrac::tr("fr", "paper_scale_candidate", {{"n", 50}, {"pages", "3, 4"}}),
                          veltrac::tr("fr", "paper_scale_candidate_one", {{"n", 100}, {"page", 2}}),
                          veltrac::tr("fr", "paper_scale_none")}));
    // One page is named in the singular.
    QCOMPARE(question->buttons[1], QStringLiteral("1:100 (page 2)"));
    const double default_scale = Plan("x").scale_m_per_pixel;
    const QList<double> expected = {default_scale, default_scale, paper_scale_m_per_pixel(50, 120),
                                    paper_scale_m_per_pixel(50, 120)};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(qobject_cast<CanvasView*>(w->notebook()->widget(i))->plan()->scale_m_per_pixel,
                 expected[i]);
}

// Entering the calibration of a PDF sheet asks for its printed scale first: the scales its page
// names, the usual ones, a free 1:N or two points. A scale chosen is one step and ends the mode.
void TestPlanTabs::calibration_offers_paper_scales_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<int>("scale");     // N applied; 0: none
    QTest::addColumn<QString>("mode");  // the canvas's mode afterwards
    QTest::addColumn<int>("warnings");
    const QStringList none;
    QTest::newRow("named on the page") << 0 << none << 250 << "rectangle" << 0;
    QTest::newRow("second named") << 1 << none << 50 << "rectangle" << 0;
    QTest::newRow("preset") << 2 << none << 20 << "rectangle" << 0;
    QTest::newRow("last preset") << 6 << none << 1000 << "rectangle" << 0;
    QTest::newRow("free") << 7 << QStringList{"1 : 75"} << 75 << "rectangle" << 0;
    QTest::newRow("free, wrong then right")
        << 7 << QStringList{"soixante", "1/60"} << 60 << "rectangle" << 1;
    QTest::newRow("free, cancelled") << 7 << none << 0 << "rectangle" << 0;
    QTest::newRow("two points") << 8 << none << 0 << "calibrate" << 0;
    QTest::newRow("closed") << -1 << none << 0 << "rectangle" << 0;
}

void TestPlanTabs::calibration_offers_paper_scales()
{
    if (!have_poppler())
        QSKIP("Poppler tools not installed");
    QFETCH(int, button);
    QFETCH(QStringList, typed);
    QFETCH(int, scale);
    QFETCH(QString, mode);
    QFETCH(int, warnings);
    const QString path = files_.filePath("views.pdf");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(veltrac::test::make_test_pdf(
        {{"0 0 200 100", "",
          "1 w 10 10 100 50 re S\nBT /F1 10 Tf 20 80 Td (Situation 1:250) Tj ET\n"
          "BT /F1 10 Tf 20 5 Td (Detail 1:50) Tj ET"}}));
    f.close();
    auto w = make_window();
    w->_import_pdf_as_multiple_plans(path);
    QTRY_VERIFY_WITH_TIMEOUT(!w->is_importing_pdf(), 30000);
    CanvasView* c = w->get_active_canvas();
    QVERIFY(c && c->plan() && c->plan()->pdf_dpi == 120);
    const double before = c->plan()->scale_m_per_pixel;
    // The import asked which of the two scales to take; none was.
    QCOMPARE(prompter_->log.size(), 1);
    w->project().modified = false;
    prompter_->log.clear();
    prompter_->ask_answers = {button};
    for (const QString& t : typed)
        prompter_->text_answers << t;

    QTest::mouseClick(w->sidebar()->findChild<QRadioButton*>("mode_calibrate"), Qt::LeftButton);
    QVERIFY(!prompter_->log.isEmpty());
    const auto& question = prompter_->log[0];
    QCOMPARE(question.kind, QStringLiteral("ask"));
    QCOMPARE(question.title, veltrac::tr("fr", "paper_scale_title"));
    QCOMPARE(question.text, veltrac::tr("fr", "paper_scale_choose", {{"dpi", 120}}));
    QCOMPARE(question.buttons,
             (QStringList{"1:250", "1:50", "1:20", "1:100", "1:200", "1:500", "1:1000",
                          veltrac::tr("fr", "paper_scale_free"),
                          veltrac::tr("fr", "paper_scale_two_points")}));
    // Two scales named: Enter does not pick one; Escape keeps to the two points.
    QCOMPARE(question.style.primary, 8);
    QCOMPARE(question.style.escape, 8);
    int warned = 0;
    for (const auto& r : prompter_->log)
        warned += r.kind == QLatin1String("warn") ? 1 : 0;
    QCOMPARE(warned, warnings);
    QCOMPARE(c->tools().draw_mode(), mode);
    QCOMPARE(w->sidebar()->findChild<QRadioButton*>("mode_" + mode)->isChecked(), true);
    if (scale == 0) {
        QCOMPARE(c->plan()->scale_m_per_pixel, before);
        QVERIFY(!w->project().modified);
        return;
    }
    QCOMPARE(c->plan()->scale_m_per_pixel, paper_scale_m_per_pixel(scale, 120));
    QVERIFY(w->project().modified);
    // One step: a single undo gives the sheet its former scale.
    w->undo();
    QCOMPARE(w->get_active_canvas()->plan()->scale_m_per_pixel, before);
}

void TestPlanTabs::damaged_pdf_reports_and_keeps_tabs()
{
    if (!have_poppler())
        QSKIP("Poppler tools not installed");
    auto w = make_window();
    const QString path = files_.filePath("broken.pdf");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.7\n%%EOF garbage");
    f.close();
    w->_import_pdf_as_multiple_plans(path);
    QTRY_VERIFY_WITH_TIMEOUT(!w->is_importing_pdf(), 30000);
    QCOMPARE(prompter_->log.size(), 1);
    QCOMPARE(prompter_->log[0].kind, QStringLiteral("warn"));
    QCOMPARE(prompter_->log[0].title, veltrac::tr("fr", "error"));
    // A plain sentence; the tool's own words behind the details button.
    QCOMPARE(prompter_->log[0].text, veltrac::tr("fr", "pdf_import_error") + "\n\n"
                                         + veltrac::tr("fr", "pdf_unreadable"));
    QVERIFY(!prompter_->log[0].details.isEmpty());
    QCOMPARE(prompter_->log[0].buttons, QStringList{veltrac::tr("fr", "details_show")});
    QVERIFY(w->get_active_canvas()->is_home());
}

// Pages 1 and 2 render at once, the others never: whatever the number of processes, page 1
// is finished and pages 3 and 4 are not.
void TestPlanTabs::pdf_import_shows_progress_and_cancels()
{
#ifdef Q_OS_WIN
    QSKIP("the stand-in renderer is a shell script");
#endif
    if (!have_poppler())
        QSKIP("Poppler tools not installed");
    const QString path = files_.filePath("slow.pdf");
    write_pdf(path, 4);
    FakeRenderer fake("1|2", "exec sleep 30");
    auto w = make_window();
    w->add_plan_blank(Plan("Situation"));
    w->_import_pdf_as_multiple_plans(path);
    // The call returns at once; the window goes on handling events meanwhile.
    QVERIFY(w->is_importing_pdf());
    QCOMPARE(tabs(*w), QStringLiteral("Situation"));
    auto* dialog = w->findChild<QProgressDialog*>("pdf_import_progress");
    QVERIFY(dialog);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QTRY_VERIFY_WITH_TIMEOUT(tabs(*w).startsWith("Situation|slow - Page 1"), 10000);
    QCOMPARE(w->notebook()->currentIndex(), 1);
    QTRY_VERIFY(dialog->isVisible());
    const QStringList shown = {veltrac::tr("fr", "pdf_import_page", {{"page", 1}, {"pages", 4}}),
                               veltrac::tr("fr", "pdf_import_page", {{"page", 2}, {"pages", 4}})};
    QVERIFY2(shown.contains(dialog->labelText()), qPrintable(dialog->labelText()));
    QCOMPARE(dialog->maximum(), 4);
    // A step of the shown progress runs no event loop of its own, though the dialog is modal:
    // a timer due meanwhile runs after it.
    bool timer_ran = false;
    QTimer::singleShot(0, this, [&] { timer_ran = true; });
    emit w->findChild<PdfPageRenderer*>()->progress(3, 4);
    QCoreApplication::sendPostedEvents(dialog, QEvent::MetaCall);
    QCOMPARE(dialog->value(), 3);
    QVERIFY(!timer_ran);
    QTRY_VERIFY(timer_ran);

    auto* cancel = dialog->findChild<QPushButton*>();
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), veltrac::tr("fr", "cancel"));
    cancel->click();
    QTRY_VERIFY(!w->is_importing_pdf());
    const QString kept = tabs(*w);
    QVERIFY2(kept == "Situation|slow - Page 1" || kept == "Situation|slow - Page 1|slow - Page 2",
             qPrintable(kept));
    QCOMPARE(w->project().plan_order.size(), kept.count('|') + 1);
    // One box names what was kept: pages from 1 on, in order.
    QCOMPARE(prompter_->log.size(), 1);
    QCOMPARE(prompter_->log[0].kind, QStringLiteral("inform"));
    QCOMPARE(prompter_->log[0].text, veltrac::tr("fr", "pdf_import_cancelled") + " "
                                         + pdf_pages_kept_text(kept.count('|'), 4, "fr"));
    QTRY_VERIFY(!w->findChild<QProgressDialog*>("pdf_import_progress"));
}

// Closing the window while pages are still coming stops the import: the pages after the
// close are not added, and no box, step or recovery copy follows it.
void TestPlanTabs::closing_during_import_cancels_it()
{
#ifdef Q_OS_WIN
    QSKIP("the stand-in renderer is a shell script");
#endif
    if (!have_poppler())
        QSKIP("Poppler tools not installed");
    const QString path = files_.filePath("closing.pdf");
    write_pdf(path, 4);
    FakeRenderer fake("1|2", "exec sleep 30"); // pages 3 and 4 never come
    auto w = make_window();
    w->show();
    w->_import_pdf_as_multiple_plans(path);
    QTRY_VERIFY_WITH_TIMEOUT(tabs(*w).startsWith("closing - Page 1"), 10000);
    const QString before = tabs(*w);
    QVERIFY(w->close()); // nothing was recorded yet: no question
    QTRY_VERIFY_WITH_TIMEOUT(!w->is_importing_pdf(), 10000);
    QCoreApplication::processEvents();
    QCOMPARE(tabs(*w), before);
    QVERIFY2(prompter_->log.isEmpty(), qPrintable(prompter_->log.value(0).text));
    QVERIFY(!w->document().modified());
    QVERIFY(QDir(recovery_folder()).entryList({QStringLiteral("*.vltc-recovery")}).isEmpty());
}

// A page declaring 6.7 m on each side is refused before any rendering; the others come.
void TestPlanTabs::pdf_huge_page_refused_others_imported()
{
    if (!have_poppler())
        QSKIP("Poppler tools not installed");
    const QString path = files_.filePath("set.pdf");
    QVERIFY(write_declared_pdf(path, 3, {2}));
    auto w = make_window();
    w->_import_pdf_as_multiple_plans(path);
    QTRY_VERIFY_WITH_TIMEOUT(!w->is_importing_pdf(), 30000);
    QCOMPARE(tabs(*w), QStringLiteral("set - Page 1|set - Page 3"));
    QCOMPARE(prompter_->log.size(), 1);
    QCOMPARE(prompter_->log[0].kind, QStringLiteral("warn"));
    QCOMPARE(prompter_->log[0].text,
             veltrac::tr("fr", "pdf_pages_refused")
                 + "\n\nPage 2 trop grande pour être rendue : 6.7 m × 6.7 m à 120 dpi");
}

void TestPlanTabs::pdf_renderer_failure_reports_data()
{
    QTest::addColumn<QString>("slow");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("crash") << "kill -SEGV $$" << "pdftocairo (page 2): crashed"
                           << "La page 2 n’a pas pu être rendue : le programme de rendu s’est "
                              "arrêté brusquement";
    QTest::newRow("error output") << "echo 'Syntax Error: bad page' >&2; exit 1"
                                  << "pdftocairo (page 2): Syntax Error: bad page"
                                  << "La page 2 n’a pas pu être rendue : le programme de rendu a "
                                     "signalé une erreur";
}

// Two pages, each its own process: page 2 fails with the tool's own message; page 1 is added
// only if its process was seen to end before.
void TestPlanTabs::pdf_renderer_failure_reports()
{
    QFETCH(QString, slow);
    QFETCH(QString, error);
    QFETCH(QString, sentence);
#ifdef Q_OS_WIN
    QSKIP("the stand-in renderer is a shell script");
#endif
    if (!have_poppler())
        QSKIP("Poppler tools not installed");
    if (QThread::idealThreadCount() < 2)
        QSKIP("needs two processes");
    const QString path = files_.filePath("failing.pdf");
    write_pdf(path, 2);
    FakeRenderer fake("1", slow);
    auto w = make_window();
    w->_import_pdf_as_multiple_plans(path);
    QTRY_VERIFY_WITH_TIMEOUT(!w->is_importing_pdf(), 10000);
    QCOMPARE(prompter_->log.size(), 1);
    QCOMPARE(prompter_->log[0].title, veltrac::tr("fr", "error"));
    const bool kept = tabs(*w) == "failing - Page 1";
    QVERIFY(kept || w->get_active_canvas()->is_home());
    QCOMPARE(prompter_->log[0].text, veltrac::tr("fr", "pdf_import_error") + "\n\n" + sentence
                                         + "\n\n" + pdf_pages_kept_text(kept ? 1 : 0, 2, "fr"));
    QCOMPARE(prompter_->log[0].details, error);
}

void TestPlanTabs::shortened_name_gets_tooltip()
{
    auto w = make_window();
    const QString long_name = QString("Plan du rez-de-chaussée, façade") + QString(9, 'x');
    QCOMPARE(long_name.size(), 40);
    write_png(files_.filePath(long_name + ".png"));
    w->add_plan(files_.filePath(long_name + ".png"));
    const QString thirty(30, 'n');
    write_png(files_.filePath(thirty + ".png"));
    w->add_plan(files_.filePath(thirty + ".png"));
    QCOMPARE(w->notebook()->tabText(0), long_name.left(27) + "...");
    QCOMPARE(w->notebook()->tabText(1), thirty);

    QTabBar* bar = w->notebook()->tabBar();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->_on_tab_hover(bar->tabRect(0).center());
    QVERIFY(w->tabs().tooltip_pending());
    QVERIFY(!w->tabs().tooltip());
    QTRY_VERIFY_WITH_TIMEOUT(w->tabs().tooltip(), 2000);
    auto* tip = qobject_cast<QLabel*>(w->tabs().tooltip());
    QCOMPARE(tip->text(), long_name);
    QVERIFY(tip->styleSheet().contains("#ffffe0"));
    QCOMPARE(w->tabs().tooltip_index(), std::optional(0));
    // Moving onto the tab with a name shown in full: no tooltip.
    w->_on_tab_hover(bar->tabRect(1).center());
    QVERIFY(w->tabs().tooltip_pending());
    QTRY_VERIFY_WITH_TIMEOUT(!w->tabs().tooltip_pending(), 2000);
    QVERIFY(!w->tabs().tooltip());
    // Leaving the tab row hides and cancels.
    w->_on_tab_hover(bar->tabRect(0).center());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar, &leave);
    QVERIFY(!w->tabs().tooltip_pending());
}

void TestPlanTabs::rename()
{
    auto w = make_window();
    w->add_plan_blank(Plan("Rez"));
    CanvasView* c = w->get_active_canvas();
    prompter_->text_answers << QString("   ") << QString() << std::nullopt
                            << QString("  Étage 1  ");
    for (int i = 0; i < 3; ++i) {
        w->_rename_canvas(c);
        QCOMPARE(c->plan()->name, QStringLiteral("Rez"));
        QCOMPARE(tabs(*w), QStringLiteral("Rez"));
    }
    w->_rename_canvas(c);
    QCOMPARE(c->plan()->name, QStringLiteral("Étage 1"));
    QCOMPARE(tabs(*w), QStringLiteral("Étage 1"));
    QCOMPARE(w->tabs().full_name(c), QStringLiteral("Étage 1"));
    QCOMPARE(prompter_->log[0].title, veltrac::tr("fr", "rename_tab_title"));
    QCOMPARE(prompter_->log[0].text, veltrac::tr("fr", "plan_name"));
}

void TestPlanTabs::delete_last_tab_restores_home()
{
    auto w = make_window();
    w->add_plan_blank(Plan("A"));
    CanvasView* c = w->get_active_canvas();
    w->project().surfaces.push_back(element_on(c->plan_id(), "Mu-1"));
    w->project().surfaces.push_back(element_on("elsewhere", "Mu-2"));

    prompter_->ask_answers << 0 << -1 << 1; // cancel, closed, delete
    w->_close_canvas(c);
    w->_close_canvas(c);
    QCOMPARE(tabs(*w), QStringLiteral("A"));
    QCOMPARE(int(w->project().surfaces.size()), 2);
    QCOMPARE(prompter_->log[0].title, veltrac::tr("fr", "delete_tab"));
    QCOMPARE(prompter_->log[0].buttons,
             QStringList({veltrac::tr("fr", "cancel"), veltrac::tr("fr", "delete")}));

    w->_close_canvas(c);
    QCOMPARE(tabs(*w), veltrac::tr("fr", "home_tab"));
    QVERIFY(w->get_active_canvas()->is_home());
    QCOMPARE(int(w->project().surfaces.size()), 1);
    QVERIFY(w->project().plan_order.isEmpty());
    QCOMPARE(int(w->project().plans.size()), 1);
    QVERIFY(!w->project().active_plan_id);
}

void TestPlanTabs::duplicate_from_menu()
{
    auto w = make_window();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->add_plan_blank(Plan("Rez"));
    w->add_plan_blank(Plan("Etage"));
    auto* rez = qobject_cast<CanvasView*>(w->notebook()->widget(0));
    Surface wall = element_on(rez->plan_id(), "Mu-1");
    Surface win = element_on(rez->plan_id(), "Fe-1");
    win.parent_id = wall.id;
    w->project().surfaces.push_back(wall);
    w->project().surfaces.push_back(win);

    // The menu of a tab that is not the selected one acts on that tab.
    QTabBar* bar = w->notebook()->tabBar();
    send_mouse(bar, QEvent::MouseButtonPress, bar->tabRect(0).center(), Qt::RightButton,
               Qt::RightButton);
    QMenu* menu = w->tabs().menu();
    QVERIFY(menu);
    QStringList entries;
    for (QAction* a : menu->actions())
        entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(entries, QStringList({veltrac::tr("fr", "rename_tab"),
                                   veltrac::tr("fr", "facade_orientation"), "-",
                                   veltrac::tr("fr", "duplicate_tab"),
                                   veltrac::tr("fr", "delete_tab")}));
    menu->findChild<QAction*>("duplicate_tab")->trigger();
    menu->close();

    QCOMPARE(tabs(*w), QStringLiteral("Rez|Etage|Rez (copie)"));
    QCOMPARE(w->notebook()->currentIndex(), 2);
    const QString copy_id = w->get_active_canvas()->plan_id();
    int copies = 0;
    for (const Surface& s : w->project().surfaces)
        if (s.geometry->source == copy_id) {
            ++copies;
            if (s.code.startsWith("Fe"))
                QVERIFY(s.parent_id && w->project().get_surface_by_id(*s.parent_id)->geometry->source == copy_id);
        }
    QCOMPARE(copies, 2);
    // No menu on the home tab.
    auto fresh = make_window();
    QTabBar* home_bar = fresh->notebook()->tabBar();
    fresh->_on_tab_right_click(home_bar->tabRect(0).center());
    QVERIFY(!fresh->tabs().menu());
}

void TestPlanTabs::drag_wheel_and_tab_change()
{
    auto w = make_window();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    for (const char* name : {"A", "B", "C"})
        w->add_plan_blank(Plan(name));
    QTabBar* bar = w->notebook()->tabBar();
    const QStringList ids = w->project().plan_order;

    // Drag the third tab onto the first.
    send_mouse(bar, QEvent::MouseButtonPress, bar->tabRect(2).center(), Qt::LeftButton,
               Qt::LeftButton);
    send_mouse(bar, QEvent::MouseMove, bar->tabRect(1).center(), Qt::NoButton, Qt::LeftButton);
    send_mouse(bar, QEvent::MouseMove, bar->tabRect(0).center(), Qt::NoButton, Qt::LeftButton);
    send_mouse(bar, QEvent::MouseButtonRelease, bar->tabRect(0).center(), Qt::LeftButton,
               Qt::NoButton);
    QCOMPARE(tabs(*w), QStringLiteral("C|A|B"));
    QCOMPARE(w->project().plan_order, QStringList({ids[2], ids[0], ids[1]}));

    // Wheel: towards the user selects the next tab, away the previous; no wrapping.
    w->notebook()->setCurrentIndex(0);
    send_wheel(bar, bar->tabRect(0).center(), 120);
    QCOMPARE(w->notebook()->currentIndex(), 0);
    send_wheel(bar, bar->tabRect(0).center(), -120);
    QCOMPARE(w->notebook()->currentIndex(), 1);
    send_wheel(bar, bar->tabRect(0).center(), -120);
    send_wheel(bar, bar->tabRect(0).center(), -120);
    QCOMPARE(w->notebook()->currentIndex(), 2);

    // The selected tab's plan is the active one.
    QCOMPARE(w->project().active_plan_id, std::optional(ids[1]));
    w->notebook()->setCurrentIndex(0);
    QCOMPARE(w->project().active_plan_id, std::optional(ids[2]));
}

// Keys (Escape, Return, Delete) reach a sheet as soon as it is there, without a click: a new
// sheet, an imported picture, and one brought back by undo all take the keyboard focus.
void TestPlanTabs::new_sheet_takes_keyboard_focus()
{
    auto w = make_window();
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    auto focused = [&] {
        CanvasView* c = w->get_active_canvas();
        return c && !c->is_home() && QApplication::focusWidget() == c;
    };
    w->add_plan_blank(Plan("A"));
    QTRY_VERIFY(focused());
    const auto focus_elsewhere = [&] {
        w->findChild<QWidget*>("language_menu")->setFocus();
        QTRY_VERIFY(!focused());
    };
    focus_elsewhere();
    const QString png = files_.filePath("focus.png");
    write_png(png);
    w->add_plan(png);
    QTRY_VERIFY(focused());
    focus_elsewhere();
    prompter_->ask_answers << 1; // delete
    w->_close_canvas(w->get_active_canvas());
    QCOMPARE(w->notebook()->count(), 1);
    focus_elsewhere();
    w->undo();
    QTRY_COMPARE(w->notebook()->count(), 2);
    QTRY_VERIFY(focused());
}

// What a screen reader is told of the tabs matches the tabs shown after they are rebuilt
// (deleted, brought back by undo, a project replaced): one entry per tab under its name, and
// no sheet that has left the notebook.
void TestPlanTabs::accessible_tabs_follow_rebuilds()
{
    auto w = make_window();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    for (const char* name : {"A", "B", "C"})
        w->add_plan_blank(Plan(name));
    QTabBar* bar = w->notebook()->tabBar();
    // Empty when the tree agrees with the tabs, else what disagrees.
    const auto disagreement = [&]() -> QString {
        QAccessibleInterface* tabs = QAccessible::queryAccessibleInterface(bar);
        QStringList named;
        for (int i = 0; i < tabs->childCount(); ++i)
            if (QAccessibleInterface* c = tabs->child(i); c && c->role() == QAccessible::PageTab)
                named << c->text(QAccessible::Name);
        QStringList shown;
        for (int i = 0; i < bar->count(); ++i)
            shown << bar->tabText(i);
        if (named != shown)
            return "tabs " + named.join('|') + " for " + shown.join('|');
        // Every sheet in the tree is one of the notebook's.
        QList<QAccessibleInterface*> open = {QAccessible::queryAccessibleInterface(w->notebook())};
        while (!open.isEmpty()) {
            QAccessibleInterface* a = open.takeLast();
            if (auto* canvas = qobject_cast<CanvasView*>(a->object());
                canvas && w->notebook()->indexOf(canvas) < 0)
                return "a sheet no longer shown: " + w->tabs().full_name(canvas);
            for (int i = 0; i < a->childCount(); ++i)
                if (QAccessibleInterface* c = a->child(i))
                    open << c;
        }
        return {};
    };
    QCOMPARE(disagreement(), QString());
    for (int i = 0; i < 2; ++i) {
        prompter_->ask_answers << 1; // delete
        w->_close_canvas(w->get_active_canvas());
    }
    QCOMPARE(bar->count(), 1);
    QCOMPARE(disagreement(), QString());
    w->undo();
    w->undo();
    QCOMPARE(bar->count(), 3);
    QCOMPARE(disagreement(), QString());
    prompter_->ask_answers << 1; // leave the changes unsaved
    w->new_project();
    QCOMPARE(bar->count(), 1);
    QCOMPARE(disagreement(), QString());
}

void TestPlanTabs::home_commands_do_nothing()
{
    auto w = make_window();
    w->rotate_active_canvas_90();
    w->mirror_active_canvas();
    w->_rename_canvas(w->get_active_canvas());
    w->_duplicate_canvas(w->get_active_canvas());
    w->_close_canvas(w->get_active_canvas());
    QCOMPARE(tabs(*w), veltrac::tr("fr", "home_tab"));
    QVERIFY(prompter_->log.isEmpty());
}

// Every plan of the shared fixtures imports as sheets.
void TestPlanTabs::fixtures_import()
{
    const QDir root(QStringLiteral(VELTRAC_SHARED_FIXTURES));
    if (!root.exists())
        QSKIP("shared fixtures absent");
    auto w = make_window();
    int expected = 0;
    for (const char* sub : {"raster", "dxf"}) {
        for (const QFileInfo& fi : QDir(root.filePath(sub)).entryInfoList(QDir::Files)) {
            if (fi.suffix() == "md")
                continue;
            w->add_plan(fi.absoluteFilePath());
            ++expected;
        }
    }
    if (have_poppler()) {
        const int before = w->notebook()->count();
        w->_import_pdf_as_multiple_plans(root.filePath("pdf/house_floorplan_6pages_letter.pdf"));
        // The second waits for the first.
        w->_import_pdf_as_multiple_plans(root.filePath("pdf/house_plan_tiny_page.pdf"));
        QTRY_VERIFY_WITH_TIMEOUT(!w->is_importing_pdf(), 30000);
        expected += 7;
        QStringList names;
        // Long page names are shortened on the tab; the full name stays with the sheet.
        for (int i = before; i < w->notebook()->count(); ++i)
            names << w->tabs().full_name(qobject_cast<CanvasView*>(w->notebook()->widget(i)));
        QStringList want;
        for (int i = 1; i <= 6; ++i)
            want << QStringLiteral("house_floorplan_6pages_letter - Page %1").arg(i);
        want << QStringLiteral("house_plan_tiny_page - Page 1");
        QCOMPARE(names, want);
    }
    QCOMPARE(w->notebook()->count(), expected);
    QCOMPARE(w->project().plan_order.size(), expected);
    QVERIFY(prompter_->log.isEmpty());
}

QTEST_MAIN(TestPlanTabs)

// A drawing in millimetres, with a square on layer "walls" and a line on layer "furniture".
static QByteArray two_layer_dxf()
{
    return QByteArray("0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n"
                      "0\nSECTION\n2\nENTITIES\n"
                      "0\nLWPOLYLINE\n8\nwalls\n90\n4\n70\n1\n10\n1000\n20\n5000\n10\n11000\n20\n5000\n"
                      "10\n11000\n20\n13000\n10\n1000\n20\n13000\n"
                      "0\nLINE\n8\nfurniture\n10\n3000\n20\n7000\n11\n9000\n21\n11000\n"
                      "0\nENDSEC\n0\nEOF\n");
}

static QString write_two_layer_dxf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(two_layer_dxf()) < 0)
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// A new drawing shows upright (its top edge at the top), whole, at the scale of its units.
void TestPlanTabs::drawing_import_upright_fitted_to_scale()
{
    auto w = make_window();
    w->add_plan(write_two_layer_dxf(files_.filePath("Etage.dxf")));
    CanvasView* c = w->get_active_canvas();
    QVERIFY(!c->is_home());
    QCOMPARE(c->plan()->scale_m_per_pixel, 0.001);
    // World = (x - 1000, 13000 - y): the corner (1000, 13000) at the top left.
    const DxfRecords& records = c->background().dxf_entities();
    QCOMPARE(records.size(), std::size_t(2));
    QCOMPARE(records[0].points[0], (Point{0, 8000}));
    QCOMPARE(records[0].points[3], (Point{0, 0}));
    QCOMPARE(records[1].points[0], (Point{2000, 6000}));
    // Fitted once the tab has its size: the square fills the canvas with a margin.
    QTRY_VERIFY(std::abs(c->view().world_to_screen(5000, 4000).x - c->width() / 2.0) < 1
                && std::abs(c->view().world_to_screen(5000, 4000).y - c->height() / 2.0) < 1);
    const Point top_left = c->view().world_to_screen(0, 0);
    const Point bottom_right = c->view().world_to_screen(10000, 8000);
    QVERIFY(top_left.x >= 0 && top_left.y >= 0);
    QVERIFY(bottom_right.x <= c->width() && bottom_right.y <= c->height());
    QVERIFY(bottom_right.x - top_left.x > 0.9 * c->width()
            || bottom_right.y - top_left.y > 0.9 * c->height());
    QVERIFY(prompter_->log.isEmpty());
}

void TestPlanTabs::refused_drawing_changes_nothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QFile loop(QStringLiteral(VELTRAC_TEST_DATA "/dxf/self_insert.dxf"));
    QVERIFY(loop.open(QIODevice::ReadOnly));
    QTest::newRow("self-inserting block") << loop.readAll() << "loop";
    QTest::newRow("absurd vertex count")
        << QByteArray("0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n90\n2000000000\n10\n0\n20\n0\n"
                      "10\n5\n20\n5\n0\nENDSEC\n0\nEOF\n")
        << "2000000000";
}

// A drawing that cannot be shown gives the DXF error box; the project keeps its sheets.
void TestPlanTabs::refused_drawing_changes_nothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    auto w = make_window();
    w->add_plan_blank(Plan("Feuille"));
    const QString path = files_.filePath("hostile.dxf");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    const QByteArray before = project_to_json(w->project());
    const QString title = w->windowTitle();
    w->add_plan(path);
    QCOMPARE(tabs(*w), QStringLiteral("Feuille"));
    QCOMPARE(project_to_json(w->project()), before);
    QCOMPARE(w->windowTitle(), title);
    QCOMPARE(prompter_->log.size(), 1);
    QCOMPARE(prompter_->log[0].title, veltrac::tr("fr", "error_dxf"));
    QVERIFY2(prompter_->log[0].text.contains(reason), qPrintable(prompter_->log[0].text));
}

// Hiding a layer from the tab menu's dialog: not drawn, not snapped to, one undo step, kept by
// the project file, by the undo of a later edit and by a duplicated tab.
void TestPlanTabs::hidden_layer_not_drawn_nor_snapped_and_kept()
{
    auto w = make_window();
    w->add_plan(write_two_layer_dxf(files_.filePath("Couches.dxf")));
    CanvasView* c = w->get_active_canvas();
    QTRY_VERIFY(c->plan()->zoom < 0.5); // fitted
    c->redraw_all();
    // The furniture line runs from world (2000, 6000) to (8000, 2000); its middle (5000, 4000).
    auto line_drawn = [&](CanvasView* canvas) {
        canvas->navigation().fit_to_sheet();
        const QImage shot = render_image(*canvas);
        const Point m = canvas->view().world_to_screen(5000, 4000);
        if (!shot.rect().adjusted(2, 2, -2, -2).contains(int(m.x), int(m.y)))
            return true; // off the picture: nothing can be told

        for (int dx = -2; dx <= 2; ++dx)
            for (int dy = -2; dy <= 2; ++dy)
                if (qGray(shot.pixel(int(m.x) + dx, int(m.y) + dy)) < 160)
                    return true;
        return false;
    };
    auto snaps = [&](CanvasView* canvas) {
        QCoreApplication::processEvents();
        canvas->snapping().snap_to_all(5000, 4000);
        return canvas->state().snap_point.has_value();
    };
    QVERIFY(line_drawn(c));
    QVERIFY(snaps(c));

    w->tabs().show_dxf_layers(c);
    auto* dialog = w->findChild<DxfLayersDialog*>();
    QVERIFY(dialog);
    QListWidgetItem* furniture = nullptr;
    for (int i = 0; i < dialog->list()->count(); ++i)
        if (dialog->list()->item(i)->text().startsWith("furniture"))
            furniture = dialog->list()->item(i);
    QVERIFY(furniture);
    QCOMPARE(furniture->text(), veltrac::tr("fr", "dxf_layer_row", {{"name", "furniture"}, {"count", 1}}));
    furniture->setCheckState(Qt::Unchecked);
    QVERIFY(w->project().modified);
    QCOMPARE(c->plan()->dxf_hidden_layers, std::optional(QStringList{"furniture"}));
    QVERIFY(!line_drawn(c));
    QVERIFY(!snaps(c));
    dialog->close();

    // An element drawn and undone: the layer stays hidden.
    Surface s;
    s.kind = SurfaceKind::Mur;
    s.code = "Mu-1";
    s.geometry = Geometry{};
    s.geometry->source = c->plan_id();
    s.geometry->type = "polygon";
    s.geometry->points = {Point{0, 0}, Point{100, 0}, Point{100, 100}};
    w->project().surfaces.push_back(s);
    w->_push_undo();
    w->undo();
    c = w->get_active_canvas();
    QCOMPARE(c->plan()->dxf_hidden_layers, std::optional(QStringList{"furniture"}));
    QVERIFY(!line_drawn(c));

    // Through the project file.
    QString error;
    const QString saved = files_.filePath("couches.vltc");
    QVERIFY2(save_project_to_json(w->project(), saved, &error), qPrintable(error));
    auto reopened = load_project_from_json(saved, &error);
    QVERIFY2(reopened, qPrintable(error));
    const Plan& back = *reopened->plans.find(c->plan_id());
    QCOMPARE(back.dxf_hidden_layers, std::optional(QStringList{"furniture"}));
    QCOMPARE(back.dxf_placement, c->plan()->dxf_placement);

    // A duplicated tab keeps the choice.
    const auto copy = duplicate_plan(w->project(), c->plan_id(), " (2)");
    QVERIFY(copy);
    QCOMPARE(w->project().plans.find(*copy)->dxf_hidden_layers,
             std::optional(QStringList{"furniture"}));
}

// A text stands upright above its baseline, like the drawing, and goes with its layer.
void TestPlanTabs::texts_drawn_upright_and_hidden_with_their_layer()
{
    const QString path = files_.filePath("Texte.dxf");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
            "0\nLWPOLYLINE\n8\nwalls\n90\n4\n70\n1\n10\n1000\n20\n5000\n10\n11000\n20\n5000\n"
            "10\n11000\n20\n13000\n10\n1000\n20\n13000\n"
            "0\nTEXT\n8\nlabels\n10\n3000\n20\n8000\n40\n1000\n1\nNNNN\n0\nENDSEC\n0\nEOF\n");
    f.close();
    auto w = make_window();
    w->add_plan(path);
    CanvasView* c = w->get_active_canvas();
    QTRY_VERIFY(c->plan()->zoom < 0.5); // fitted
    // The baseline starts at world (2000, 5000); capitals rise to y = 4000.
    auto dark_in = [&](double x0, double y0, double x1, double y1) {
        const QImage shot = render_image(*c);
        const Point a = c->view().world_to_screen(x0, y0), b = c->view().world_to_screen(x1, y1);
        int dark = 0;
        for (int x = int(a.x); x <= int(b.x); ++x)
            for (int y = int(a.y); y <= int(b.y); ++y)
                if (shot.rect().contains(x, y) && qGray(shot.pixel(x, y)) < 160)
                    ++dark;
        return dark;
    };
    c->redraw_all();
    QVERIFY(dark_in(2100, 4150, 4500, 4850) > 20);
    QCOMPARE(dark_in(2100, 5150, 4500, 5850), 0); // nothing hangs below the baseline
    std::vector<char> hidden(c->background().dxf_layers().size(), 0);
    for (std::size_t i = 0; i < hidden.size(); ++i)
        hidden[i] = c->background().dxf_layers()[i].name == QLatin1String("labels");
    c->background().set_hidden_layers(hidden);
    QCOMPARE(dark_in(2100, 4150, 4500, 4850), 0);
    QVERIFY(prompter_->log.isEmpty());
}

// A drawing past 8 MB is read on a worker, once: the import returns at once, before the file
// is read; what the window has queued meanwhile (a sheet added here) runs after it, not inside
// it; the drawing's sheet comes with the drawing already on it (the sheet reads nothing again),
// shown whole, one undo step.
void TestPlanTabs::large_drawing_read_outside_the_import()
{
    const int lines = 300000;
    const QString path = files_.filePath("Grand.dxf");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.write(veltrac::test::grid_dxf(lines)) > 8 * 1024 * 1024);
    f.close();
    auto w = make_window();
    bool queued_ran = false;
    QTimer::singleShot(0, w.get(), [&] {
        queued_ran = true;
        w->add_plan_blank(Plan("Feuille"));
    });
    w->add_plan(path);
    QVERIFY(!queued_ran);
    QCOMPARE(tabs(*w), veltrac::tr("fr", "home_tab")); // not read yet: no sheet
    QVERIFY(veltrac::test::dxf_busy_box_shown());
    QTRY_VERIFY_WITH_TIMEOUT(tabs(*w).endsWith(QStringLiteral("Grand")), 60000);
    QVERIFY(queued_ran);
    QCOMPARE(tabs(*w), QStringLiteral("Feuille|Grand"));
    CanvasView* c = w->get_active_canvas();
    QCOMPARE(c->plan()->name, QStringLiteral("Grand"));
    QVERIFY(!c->background().reading_dxf());
    QCOMPARE(c->background().dxf_entities().size(), std::size_t(lines));
    QTRY_VERIFY(!veltrac::test::dxf_busy_box_shown());
    QVERIFY(prompter_->log.isEmpty());
    const QPointF centre = c->background().extents().center();
    auto centred = [&] {
        const Point shown = c->view().world_to_screen(centre.x(), centre.y());
        return std::abs(shown.x - c->width() / 2.0) < 2 && std::abs(shown.y - c->height() / 2.0) < 2;
    };
    QTRY_VERIFY(centred()); // once its tab has its size
    w->undo(); // the drawing
    QCOMPARE(tabs(*w), QStringLiteral("Feuille"));
    w->undo(); // the blank sheet
    QCOMPARE(tabs(*w), veltrac::tr("fr", "home_tab"));
}

void TestPlanTabs::drawing_read_on_a_worker_data()
{
    QTest::addColumn<QByteArray>("dxf");
    QTest::addColumn<QString>("refusal_key"); // empty: the drawing is read
    QTest::newRow("good drawing") << two_layer_dxf() << QString();
    QByteArray cut = veltrac::test::grid_dxf(50);
    cut.chop(QByteArray("0\nEOF\n").size());
    QTest::newRow("cut short") << cut << "dxf_incomplete";
    QTest::newRow("not a drawing") << QByteArray("hello\nworld\n") << "dxf_not_dxf";
}

// Every drawing read on a worker: a good one becomes one sheet, one undo step; a broken one
// says the reader's words and changes nothing, not even the modified mark.
void TestPlanTabs::drawing_read_on_a_worker()
{
    QFETCH(QByteArray, dxf);
    QFETCH(QString, refusal_key);
    const QString path = files_.filePath("Lu.dxf");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.write(dxf) == dxf.size());
    f.close();
    auto w = make_window();
    w->set_dxf_background_read_bytes(1);
    w->add_plan_blank(Plan("Feuille"));
    w->project().modified = false;
    w->add_plan(path);
    QCOMPARE(tabs(*w), QStringLiteral("Feuille")); // nothing before the read
    QTRY_VERIFY(!veltrac::test::dxf_busy_box_shown());
    if (refusal_key.isEmpty()) {
        QTRY_COMPARE(tabs(*w), QStringLiteral("Feuille|Lu"));
        QVERIFY(prompter_->log.isEmpty());
        QVERIFY(!w->get_active_canvas()->background().reading_dxf());
        QVERIFY(!w->get_active_canvas()->background().dxf_entities().empty());
        QVERIFY(w->project().modified);
        QCOMPARE(w->project().plans.size(), std::size_t(2));
        w->undo();
        QCOMPARE(tabs(*w), QStringLiteral("Feuille"));
        QCOMPARE(w->project().plans.size(), std::size_t(1));
        return;
    }
    QTRY_COMPARE(prompter_->log.size(), 1);
    QCOMPARE(prompter_->log[0].kind, QStringLiteral("warn")); // the scripted prompter's error
    QCOMPARE(prompter_->log[0].title, veltrac::tr("fr", "error_dxf"));
    QCOMPARE(prompter_->log[0].text,
             veltrac::tr("fr", "cannot_load_file",
                         {{"error", path + QStringLiteral(": ") + veltrac::tr("fr", refusal_key)}}));
    QCOMPARE(tabs(*w), QStringLiteral("Feuille"));
    QCOMPARE(w->project().plans.size(), std::size_t(1));
    QVERIFY(!w->project().modified);
    w->undo(); // the blank sheet is still the last step
    QCOMPARE(tabs(*w), veltrac::tr("fr", "home_tab"));
}

void TestPlanTabs::drawing_read_dropped_when_its_project_goes_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("new project") << "new";
    QTest::newRow("project opened") << "open";
    QTest::newRow("import undone") << "undo";
    QTest::newRow("sheet deleted") << "delete";
    QTest::newRow("window closed") << "close";
}

// Whatever replaces the sheet while its drawing is read, nothing arrives into what follows,
// and a window closed meanwhile goes without waiting for the worker.
void TestPlanTabs::drawing_read_dropped_when_its_project_goes()
{
    QFETCH(QString, meanwhile);
    const QString other = files_.filePath("Autre.vltc");
    if (meanwhile == "open") {
        Project project("Autre");
        QVERIFY(save_project_to_json(project, other, nullptr));
    }
    auto w = make_window();
    const QString path = write_two_layer_dxf(files_.filePath("Lu.dxf"));
    std::shared_ptr<int> installs = std::make_shared<int>(0);
    CanvasView* c = nullptr;
    if (meanwhile == "undo" || meanwhile == "delete") {
        // The sheet's own read: a sheet brought back by redo reads its drawing anew.
        w->add_plan(path);
        w->undo();
        w->set_dxf_background_read_bytes(1);
        w->redo();
        c = w->get_active_canvas();
        QCOMPARE(c->plan()->name, QStringLiteral("Lu"));
        QVERIFY(c->background().reading_dxf());
        installs = veltrac::test::count_dxf_installs(c->background());
    } else {
        // The import's read: no sheet yet.
        w->set_dxf_background_read_bytes(1);
        w->add_plan(path);
        QVERIFY(veltrac::test::dxf_busy_box_shown());
    }
    const int dont_save = 1;
    if (meanwhile == "new") {
        prompter_->ask_answers << dont_save;
        w->new_project();
    } else if (meanwhile == "open") {
        prompter_->ask_answers << dont_save;
        QVERIFY(w->open_project_file(other));
    } else if (meanwhile == "undo") {
        w->undo();
    } else if (meanwhile == "delete") {
        prompter_->ask_answers << 1; // "Supprimer"
        w->_close_canvas(c);
    } else if (meanwhile == "close") {
        prompter_->ask_answers << dont_save;
        QVERIFY(w->close());
        w.reset();
    }
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QTRY_VERIFY(!veltrac::test::dxf_busy_box_shown());
    QCOMPARE(*installs, 0);
    if (w) {
        QCOMPARE(tabs(*w), veltrac::tr("fr", "home_tab"));
        QVERIFY(w->get_active_canvas()->background().dxf_entities().empty());
        for (const auto& record : prompter_->log)
            QCOMPARE(record.kind, QStringLiteral("ask"));
    }
}

#include "tst_plan_tabs.moc"
