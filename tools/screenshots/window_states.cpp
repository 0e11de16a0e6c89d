// Screenshots of window states for looking at them by eye: the window in every theme, long tab
// names, the status bar, the recent-projects menu and the plausibility check before an export
// in each language. Run under an X server (see scripts/screenshots.sh for one); not a test.
//
// Usage: veltrac-state-screenshots OUT_DIR

#include "canvas_view.h"
#include "config.h"
#include "i18n.h"
#include "main_window.h"
#include "models.h"
#include "plausibility_dialog.h"
#include "project_document.h"
#include "prompter.h"
#include "safety_net.h"
#include "serialization.h"
#include "shoot.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

using namespace veltrac;
using veltrac::screenshots::settle;

namespace {

QString png(const QString& dir, const QString& name)
{
    return QDir(dir).filePath(name + QStringLiteral(".png"));
}

std::unique_ptr<MainWindow>
maximized_window(std::unique_ptr<Prompter> prompter = std::make_unique<ScriptedPrompter>())
{
    auto w = std::make_unique<MainWindow>(std::move(prompter));
    w->showMaximized();
    (void)QTest::qWaitForWindowExposed(w.get());
    w->setGeometry(w->screen()->availableGeometry()); // no window manager under Xvfb
    return w;
}

void themes_and_tabs(const QString& dir)
{
    auto w = maximized_window();
    for (const char* theme : {"flatly", "solar", "darkly"}) {
        w->set_theme(QString::fromLatin1(theme));
        settle(300);
        QPixmap shot = w->screen()->grabWindow(0);
        if (shot.isNull() || QGuiApplication::platformName() == QLatin1String("offscreen"))
            shot = w->grab();
        shot.save(png(dir, QStringLiteral("window_%1").arg(QLatin1String(theme))));
        w->findChild<QWidget*>(QStringLiteral("toolbar"))
            ->grab()
            .save(png(dir, QStringLiteral("toolbar_%1").arg(QLatin1String(theme))));
    }
    w->add_plan_blank(Plan(QStringLiteral("Rez-de-chaussée")));
    w->add_plan_blank(Plan(QStringLiteral("Étage avec un nom bien trop long pour un onglet")));
    w->add_plan_blank(Plan(QStringLiteral("Combles")));
    w->notebook()->setCurrentIndex(1);
    settle(200);
    w->grab().save(png(dir, QStringLiteral("window_tabs_darkly")));
    w->project().modified = false;
}

void status_bar_and_recent(const QString& dir, const QString& files)
{
    auto w = maximized_window();
    QString error;
    for (const char* name : {"Villa Dupont", "Immeuble Rue du Lac 12", "Chalet"}) {
        const QString p = QDir(files).filePath(QString::fromUtf8(name) + QStringLiteral(".vltc"));
        if (save_project_to_json(w->project(), p, &error))
            w->safety_after_save(p);
    }
    w->safety_after_save(QDir(files).filePath(QStringLiteral("Ancien projet.vltc"))); // missing
    w->add_plan_blank(Plan(QStringLiteral("Rez")));
    CanvasView* canvas = w->get_active_canvas();
    settle(200);
    QTest::mouseMove(canvas->viewport(), QPoint(400, 300));
    settle(200);
    w->screen()->grabWindow(0).save(png(dir, QStringLiteral("status_bar")));
    QToolButton* button = w->safety_net().recent_button();
    for (const char* name : {"recent_menu", "recent_menu_flatly"}) {
        QTimer::singleShot(400, w.get(), [&w, dir, name] {
            w->screen()->grabWindow(0).save(png(dir, QString::fromLatin1(name)));
            w->safety_net().recent_menu()->close();
        });
        button->showMenu(); // returns once the menu is closed
        w->set_theme(QStringLiteral("flatly"));
    }
    w->project().modified = false;
}

// The plausibility dialog open over the window, as the check before the XML export shows it.
PlausibilityDialog* open_plausibility_dialog()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<PlausibilityDialog*>(top); d && d->isVisible())
            return d;
    return nullptr;
}

Surface element(SurfaceKind kind, const QString& xml_type, const QString& code, double area,
                double u, const QString& plan_id, std::vector<std::optional<Point>> outline)
{
    Surface s;
    s.kind = kind;
    s.xml_type = xml_type;
    s.code = code;
    s.area_gross = area;
    s.u_value = u;
    s.b_factor = 1.0;
    s.geometry = Geometry{plan_id, QStringLiteral("polygon"), std::move(outline), {}, code};
    return s;
}

// The check finds a wall without orientation and a window without area or U value; "go
// back" is pressed once the picture is taken. False when the dialog did not show as expected.
bool plausibility_check(const QString& dir)
{
    auto w = maximized_window(std::make_unique<QtPrompter>()); // the real dialog
    w->add_plan_blank(Plan(QStringLiteral("Rez-de-chaussée")));
    const QString plan_id = *w->project().active_plan_id;
    Surface wall = element(SurfaceKind::Mur, QStringLiteral("Facade"), QStringLiteral("Mu-1"),
                           20.0, 0.25, plan_id,
                           {Point{80, 80}, Point{880, 80}, Point{880, 330}, Point{80, 330}});
    wall.cecb_class = QStringLiteral("WallExterior");
    w->project().surfaces.push_back(wall);
    Surface window = element(SurfaceKind::Ouverture, QStringLiteral("Window"),
                             QStringLiteral("Fe-12345"), 0.0, -1.0, plan_id,
                             {Point{150, 150}, Point{300, 150}, Point{225, 270}});
    window.cecb_class = QStringLiteral("Window");
    w->project().surfaces.push_back(window);
    w->document().record(ProjectDocument::Change::Elements, plan_id);
    w->project().name = QStringLiteral(
        "Rénovation de l’immeuble locatif Chemin des Vignes 14–16, Lutry (VD)");
    bool all_shown = true;
    for (const char* code : {"fr", "de", "it"}) {
        const QString lang = QString::fromLatin1(code);
        w->_set_language(lang);
        bool taken = false;
        QString third_line;
        // The dialog may run its own loop inside the export or be left open by it: the
        // picture is taken from a timer either way, once the dialog has been shown a while.
        QTimer poll;
        poll.setInterval(50);
        int seen_for = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            PlausibilityDialog* d = open_plausibility_dialog();
            if (!d || (seen_for += 50) < 400)
                return;
            poll.stop();
            if (d->list()->count() > 2)
                third_line = d->list()->item(2)->text();
            w->screen()->grabWindow(0).save(png(dir, QStringLiteral("plausibility_") + lang));
            d->buttons()[0]->click();
            taken = true;
        });
        poll.start();
        w->export_xml(); // going back leads to no file dialog
        for (int waited = 0; !taken && waited < 10000; waited += 50)
            settle(50);
        poll.stop();
        const QString expected = tr(lang, QStringLiteral("val_missing_orientation"),
                                    {{QStringLiteral("code"), QStringLiteral("Mu-1")}});
        if (!taken || third_line != expected) {
            std::fprintf(stderr, "plausibility_%s: %s\n", code,
                         taken ? qUtf8Printable("third line \"" + third_line + "\", not \""
                                                + expected + "\"")
                               : "the dialog did not show");
            all_shown = false;
        }
    }
    w->project().modified = false;
    return all_shown;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: veltrac-state-screenshots OUT_DIR\n", stderr);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir appdata; // settings, recovery copies and recent projects of this run only
    QTemporaryDir files;
    qputenv("APPDATA", appdata.path().toLocal8Bit());
    QString error;
    if (!load_app_config(&error)) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(error));
        return 1;
    }
    QDir().mkpath(dir);
    themes_and_tabs(dir);
    status_bar_and_recent(dir, files.path());
    return plausibility_check(dir) ? 0 : 1;
}
