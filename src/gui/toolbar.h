#pragma once
// The main window's toolbar row, built from its table in display order: the file, export and
// sheet commands, the snapping switches and sensitivity, the theme buttons and the language
// menu. It shows the window's language, theme and sensitivity, and reports the choices made
// on it.

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QAbstractButton;
class QColor;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QWidget;

namespace veltrac {

class CompactRow;
class MainWindow;
class ToggleSwitch;

class Toolbar : public QObject {
    Q_OBJECT
public:
    // The buttons run the window's commands.
    explicit Toolbar(MainWindow& window);

    // Makes the row in `parent`, with every text in the window's language. It measures no font, so
    // that it can be made while the font configuration still loads: size_to_fonts() then gives
    // the buttons their widths, before the row is first shown.
    QWidget* build(QWidget* parent);
    void size_to_fonts();
    // Labels, sensitivity choices, tooltips and accessible names in the window's language.
    void refresh_texts();
    void show_language(const QString& lang);
    // Marks the theme's button.
    void mark_theme(const QString& theme);
    // The switches' colour when on.
    void set_accent(const QColor& accent);
    void show_threshold(int pixels);
    // The sensitivity the combo box shows, in pixels.
    std::optional<int> chosen_threshold() const;

signals:
    void language_chosen(const QString& lang);
    void theme_chosen(const QString& theme);
    void snap_to_angles_toggled(bool on);
    void snap_to_segments_toggled(bool on);
    void threshold_chosen();

private:
    struct ToolDef;
    static const std::vector<ToolDef>& table();
    // One entry of the table on the row.
    void add_button(CompactRow* bar, QHBoxLayout* row, const ToolDef& def,
                    QHBoxLayout*& theme_group);
    void add_switch(CompactRow* bar, QHBoxLayout* row, const ToolDef& def);
    void add_combo(CompactRow* bar, QHBoxLayout* row, const ToolDef& def);
    void add_language_menu(CompactRow* bar, QHBoxLayout* row, const ToolDef& def);
    QString label_text(const ToolDef& def) const;
    void apply_tooltips();
    void fill_sensitivity_combo();

    MainWindow& window_;
    // Widgets that change with language and theme.
    std::vector<std::pair<QAbstractButton*, const ToolDef*>> tooltip_buttons_;
    std::vector<std::pair<QLabel*, const ToolDef*>> labels_;
    std::vector<std::pair<QAbstractButton*, QString>> theme_buttons_; // button, theme name
    std::vector<std::pair<ToggleSwitch*, const ToolDef*>> switches_;
    QComboBox* sensitivity_combo_ = nullptr;
    QToolButton* language_button_ = nullptr;
    std::vector<std::function<void()>> sizing_; // what size_to_fonts() does
};

} // namespace veltrac
