#include "sheet_pictures.h"

#include "canvas_host.h"
#include "canvas/canvas_picture.h"
#include "canvas_view.h"
#include "i18n.h"
#include "prompter.h"
#include "theme_table.h"

namespace veltrac {

namespace {

// The window side of a canvas rendered off-screen: the run's language, the project's theme,
// and a prompter that only records, so a sheet that cannot be shown fails the export instead of
// waiting for an answer.
class OffscreenHost : public CanvasHost {
public:
    OffscreenHost(QString lang, const QString& theme)
        : lang_(std::move(lang)), theme_(theme_or_default(theme))
    {
    }
    QString language() const override { return lang_; }
    QString current_theme() const override { return QString::fromLatin1(theme_.name); }
    QString theme_value(const QString& key) const override { return theme_field(theme_, key); }
    QColor get_dxf_color() const override
    {
        return QColor(theme_field(theme_, QStringLiteral("dxf_color")));
    }
    QString app_version() const override { return {}; }
    Prompter& prompter() override { return prompts_; }
    void _push_undo() override {}

    // The first message a canvas wanted to show, or empty.
    QString first_message() const
    {
        return prompts_.log.isEmpty() ? QString() : prompts_.log.first().text;
    }

private:
    QString lang_;
    const ThemeRow& theme_;
    ScriptedPrompter prompts_;
};

} // namespace

// The canvas notes run-time state on the plans it draws, so it works on a copy of the project.
std::optional<std::vector<SheetPicture>> render_sheet_pictures(Project project,
                                                               const QString& lang,
                                                               QString* error)
{
    OffscreenHost host(lang, project.theme);
    std::vector<SheetPicture> sheets;
    QStringList ids;
    for (const Plan* plan : annex_plans(project))
        ids << plan->id;
    for (const QString& plan_id : ids) {
        const QString name = project.plans.find(plan_id)->name;
        CanvasView view(host, project, plan_id);
        view.resize(SHEET_PICTURE_SIZE);
        view.background().load_image();
        if (const QString message = host.first_message(); !message.isEmpty()) {
            *error = tr(lang, QStringLiteral("sheet_picture_failed"),
                        {{QStringLiteral("name"), name}, {QStringLiteral("error"), message}});
            return std::nullopt;
        }
        if (view.background().dxf_entities().empty())
            view.background().fit_image_to_canvas();
        else
            view.navigation().fit_to_sheet(); // a drawing shown whole, as a new one is
        view.redraw_all();
        view.labels().draw_scale_bar();
        QByteArray png = export_png_bytes(view);
        if (png.isEmpty()) {
            *error = tr(lang, QStringLiteral("sheet_picture_not_made"),
                        {{QStringLiteral("name"), name}});
            return std::nullopt;
        }
        sheets.push_back({name, std::move(png)});
    }
    return sheets;
}

} // namespace veltrac
