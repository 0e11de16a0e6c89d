// Screenshots of the sheet-orientation and roof-slope menus in the real window, and of the
// toolbar with its spreadsheet export, for looking at them by eye. Run under an X server (see
// scripts/feature_screenshots.sh); not a test.
//
// Usage: veltrac-feature-screenshots OUT_DIR LANG

#include "canvas/element_actions.h"
#include "canvas_view.h"
#include "main_window.h"
#include "models.h"
#include "prompter.h"
#include "shoot.h"
#include "user_settings.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cmath>

using namespace veltrac;
using veltrac::screenshots::settle;
using veltrac::screenshots::shoot;

namespace {

Surface roof(const QString& plan, const QString& code, double x)
{
    Surface s;
    s.kind = SurfaceKind::Toit;
    s.xml_type = QStringLiteral("PitchedRoof");
    s.cecb_class = QStringLiteral("Roof");
    s.code = code;
    s.orientation = Orientation::South;
    s.roof_slope_deg = 25.0;
    s.area_gross = 40.0;
    s.geometry = Geometry{plan, "polygon",
                          {Point{x, 100}, Point{x + 200, 100}, Point{x + 200, 250}, Point{x, 250}},
                          {}, code, true};
    return s;
}

// Opens a cascade of a shown menu beside it.
void open_cascade(QMenu* menu, const char* entry)
{
    if (QAction* a = menu->findChild<QAction*>(QLatin1String(entry)); a && a->menu()) {
        menu->setActiveAction(a);
        a->menu()->popup(menu->geometry().topRight() + QPoint(0, menu->actionGeometry(a).top()));
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const veltrac::screenshots::RunSettings settings(QString::fromLocal8Bit(argv[2]));

    MainWindow w(std::make_unique<ScriptedPrompter>());
    w.show();
    settle(500);
    w.add_plan_blank(Plan(QStringLiteral("Coupe A-A")));
    CanvasView* sheet = w.get_active_canvas();
    sheet->add_element_to_project(roof(sheet->plan_id(), "To-1", 100));
    sheet->add_element_to_project(roof(sheet->plan_id(), "To-2", 400));
    Dimension d;
    d.geometry = Geometry{sheet->plan_id(), "polyline",
                          {Point{150, 400}, Point{150 + 200 * std::sqrt(3.0), 200}}};
    d.length = 4.62;
    w.project().dimensions.push_back(d);
    sheet->redraw_all();
    shoot(dir, "toolbar");

    // The tab menu with its orientation cascade.
    QTabBar* bar = w.notebook()->tabBar();
    w._on_tab_right_click(bar->tabRect(w.notebook()->indexOf(sheet)).center());
    settle(200);
    if (QMenu* menu = w.tabs().menu())
        open_cascade(menu, "facade_orientation");
    shoot(dir, "tab_menu_orientation");
    if (QMenu* menu = w.tabs().menu())
        menu->close();

    // The dimension menu with the roof families.
    const CanvasItemId item = w.project().dimensions.front().canvas_ids.front();
    sheet->actions().show_dimension_context_menu(sheet->mapToGlobal(QPoint(400, 400)), item);
    settle(200);
    if (QMenu* menu = sheet->actions().context_menu())
        open_cascade(menu, "use_as_roof_slope");
    shoot(dir, "dimension_menu_roof_slope");
    return 0;
}
