// Screenshots of the real window for looking at layout, language and theme by eye: the home
// screen, a sheet with small and large elements, the element dialog beside its shape, a file
// dialog and a set of PDF page tabs. Run under an X server of the given size (see
// scripts/screenshots.sh); not a test.
//
// Usage: veltrac-screenshots OUT_DIR LANG THEME FIXTURES_DIR

#include "canvas_view.h"
#include "cecb_config.h"
#include "config.h"
#include "help_window.h"
#include "main_window.h"
#include "models.h"
#include "shoot.h"
#include "sidebar_link.h"
#include "user_settings.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace veltrac;
using veltrac::screenshots::settle;
using veltrac::screenshots::shoot;

namespace {


Geometry rect(const QString& plan, double x, double y, double w, double h)
{
    Geometry g;
    g.source = plan;
    g.type = "polygon";
    g.is_rectangle = true;
    g.points = {Point{x, y}, Point{x + w, y}, Point{x + w, y + h}, Point{x, y + h}};
    return g;
}

Surface element(SurfaceKind kind, const QString& xml, const QString& code, Geometry g,
                double scale)
{
    Surface s;
    s.kind = kind;
    s.xml_type = xml;
    s.code = code;
    s.situation = situation_from_xml_type(kind, xml, "fr").value_or(QString());
    g.label = code;
    s.area_gross = polygon_area(g.points) * scale * scale;
    s.geometry = std::move(g);
    apply_cecb(s, true);
    if (kind == SurfaceKind::Mur || kind == SurfaceKind::Ouverture)
        s.orientation = Orientation::South;
    return s;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: veltrac-screenshots OUT_DIR LANG THEME FIXTURES_DIR\n");
        return 2;
    }
    QTemporaryDir appdata;
    qputenv("APPDATA", appdata.path().toUtf8());
    QApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString fixtures = QString::fromLocal8Bit(argv[4]);
    QDir().mkpath(out);
    Settings settings = DEFAULT_SETTINGS();
    settings.set_value("language", QString::fromLocal8Bit(argv[2]));
    settings.set_value("theme", QString::fromLocal8Bit(argv[3]));
    save_settings(settings);
    QString error;
    if (!load_app_config(&error)) {
        std::fprintf(stderr, "no installation configuration: %s\n", qPrintable(error));
        return 1;
    }

    MainWindow window;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    window.setGeometry(screen);
    window.show();
    shoot(out, "1_home");

    // A floor plan with a wall, two small windows in it, a roof, an SRE zone, a bridge and a
    // dimension line.
    window.add_plan(fixtures + "/raster/house_floorplan_p1_120dpi.png");
    settle(300);
    CanvasView* canvas = window.get_active_canvas();
    Project& project = window.project();
    const QString plan_id = canvas->plan_id();
    const double scale = 0.02;
    project.plans.find(plan_id)->scale_m_per_pixel = scale;
    Surface wall = element(SurfaceKind::Mur, "Facade", "Mu-1", rect(plan_id, 150, 120, 500, 60),
                           scale);
    Surface win1 = element(SurfaceKind::Ouverture, "Window", "Fe-1",
                           rect(plan_id, 220, 130, 45, 40), scale);
    win1.parent_id = wall.id;
    Surface win2 = element(SurfaceKind::Ouverture, "Window", "Fe-2",
                           rect(plan_id, 400, 130, 75, 40), scale);
    win2.parent_id = wall.id;
    Surface roof = element(SurfaceKind::Toit, "PitchedRoof", "To-1",
                           rect(plan_id, 700, 300, 400, 300), scale);
    Surface sre = element(SurfaceKind::SRE, "Heated", "SRE-1", rect(plan_id, 150, 300, 450, 400),
                          scale);
    Surface bridge;
    bridge.kind = SurfaceKind::PontThermique;
    bridge.xml_type = "Balcony";
    bridge.code = "PCl-1";
    bridge.situation = "Balcon";
    Geometry line;
    line.source = plan_id;
    line.type = "polyline";
    line.label = "PCl-1";
    line.points = {Point{150, 750}, Point{600, 750}, Point{600, 850}};
    bridge.area_gross = 550 * scale;
    bridge.geometry = line;
    bridge.u_value = 0.8;
    for (Surface* s : {&wall, &win1, &win2, &roof, &sre, &bridge})
        project.surfaces.push_back(*s);
    Dimension dim;
    dim.geometry.source = plan_id;
    dim.geometry.type = "polyline";
    dim.geometry.points = {Point{700, 650}, Point{1100, 650}};
    dim.length = 400 * scale;
    project.dimensions.push_back(dim);
    canvas->redraw_all();
    window.refresh_sidebar();
    shoot(out, "2_sheet");

    // The element dialog of the small window.
    window.sidebar_link().canvas_edit_element(plan_id, win1.id);
    shoot(out, "3_element_dialog");
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != &window && w->isVisible()
            && (w->inherits("QDialog") || w->objectName() == QLatin1String("element_dialog")))
            w->close();
    settle(200);

    // The import dialog, closed once photographed.
    QTimer::singleShot(1200, [&] {
        shoot(out, "4_file_dialog");
        if (QWidget* modal = QApplication::activeModalWidget())
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
    });
    window.import_plan();
    settle(200);

    // Six PDF pages make six tabs.
    window._import_pdf_as_multiple_plans(fixtures + "/pdf/house_floorplan_6pages_letter.pdf");
    for (int i = 0; i < 100 && window.is_importing_pdf(); ++i)
        settle(200);
    shoot(out, "5_pdf_tabs");

    // The help window, its paragraphs reflowed at two widths.
    window.open_help_dialog();
    if (QWidget* help = window.help_window()) {
        help->resize(600, 500);
        help->move(screen.topLeft() + QPoint(40, 40));
        shoot(out, "6_help_narrow");
        help->resize(std::min(1100, screen.width() - 80), std::min(700, screen.height() - 80));
        shoot(out, "7_help_wide");
        // Its end, with the table of keys.
        if (auto* text = help->findChild<QTextEdit*>(QStringLiteral("help_text")))
            text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum());
        shoot(out, "8_help_end");
    }
    window.project().modified = false;
    std::fflush(stdout);
    std::_Exit(0);
}
