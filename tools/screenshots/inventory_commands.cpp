// Screenshots of the inventory's own commands in the real window: windows attached to a wall
// from the panel's "include in" submenu, then the wall and its windows deleted from the panel.
// The sheet and the panel should follow each step. Run under an X server (see
// scripts/inventory_screenshots.sh); not a test.
//
// Usage: veltrac-inventory-screenshots OUT_DIR LANG

#include "canvas_view.h"
#include "cecb_config.h"
#include "main_window.h"
#include "models.h"
#include "prompter.h"
#include "shoot.h"
#include "sidebar.h"
#include "user_settings.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>

using namespace veltrac;
using veltrac::screenshots::settle;
using veltrac::screenshots::shoot;

namespace {

Surface element(SurfaceKind kind, const QString& xml_type, const QString& plan, const QString& code,
                double x, double y, double w, double h, Orientation orientation)
{
    Surface s;
    s.kind = kind;
    s.xml_type = xml_type;
    s.situation = situation_from_xml_type(kind, xml_type).value_or(QString());
    apply_cecb(s);
    s.code = code;
    s.orientation = orientation;
    s.area_gross = w * h * 0.0001;
    s.geometry = Geometry{plan, "polygon",
                          {Point{x, y}, Point{x + w, y}, Point{x + w, y + h}, Point{x, y + h}},
                          {}, code, true};
    return s;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const veltrac::screenshots::RunSettings settings(QString::fromLocal8Bit(argv[2]));

    auto prompter = std::make_unique<ScriptedPrompter>();
    ScriptedPrompter& answers = *prompter;
    MainWindow w(std::move(prompter));
    w.show();
    settle(500);
    w.add_plan_blank(Plan(QStringLiteral("Rez")));
    CanvasView* sheet = w.get_active_canvas();
    const QString plan = sheet->plan_id();
    const Surface wall = element(SurfaceKind::Mur, "Facade", plan, "Mu-1", 100, 100, 500, 300,
                                 Orientation::South);
    const Surface other = element(SurfaceKind::Mur, "Facade", plan, "Mu-2", 650, 100, 200, 300,
                                  Orientation::North);
    const Surface left = element(SurfaceKind::Ouverture, "Window", plan, "Fe-1", 150, 180, 100, 120,
                                 Orientation::East);
    Surface right = left;
    right.id = new_uuid();
    right.geometry->points = {Point{400, 180}, Point{500, 180}, Point{500, 300}, Point{400, 300}};
    for (const Surface& s : {wall, other, left, right})
        sheet->add_element_to_project(s);
    sheet->redraw_all();
    shoot(dir, "inventory_before");

    // The windows' family attached to the wall: the panel nests them, they face south.
    Sidebar& inventory = *w.sidebar();
    QMenu* parents = inventory.parent_menu({left.id, right.id});
    for (QAction* action : parents->actions())
        if (action->text().startsWith(QStringLiteral("Mu-1")))
            action->trigger();
    shoot(dir, "inventory_attached");

    // The wall deleted with its windows: they leave the sheet and the panel.
    answers.ask_answers = {0};
    inventory.delete_element(wall.id);
    shoot(dir, "inventory_deleted");
    return 0;
}
