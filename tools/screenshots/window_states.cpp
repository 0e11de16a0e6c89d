// Screenshots of window states for looking at them by eye: the window in every theme, long tab
// names, the status bar and the recent-projects menu. Run under an X server (see scripts/screenshots.sh for one); not a test.
//
// Usage: veltrac-state-screenshots OUT_DIR

#include "canvas_view.h"
#include "config.h"
#include "main_window.h"
#include "models.h"
#include "prompter.h"
#include "safety_net.h"
#include "serialization.h"
#include "shoot.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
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

std::unique_ptr<MainWindow> maximized_window()
{
    auto w = std::make_unique<MainWindow>(std::make_unique<ScriptedPrompter>());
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
    return 0;
}
