#pragma once
// The layers of a DXF sheet, one checkable line each with its colour and record count: a
// cleared box hides the layer, which is then neither drawn nor snapped to. Every change applies
// at once and is handed to a callback (which records it for undo); the dialog only shows.

#include <QDialog>

#include <functional>
#include <vector>

class QListWidget;

namespace veltrac {

struct DxfLayer;

class DxfLayersDialog : public QDialog {
    Q_OBJECT
public:
    using Changed = std::function<void(const std::vector<char>& hidden)>;
    // texts: the window title, the hint above the list, one line per layer and the close
    // button, already translated.
    DxfLayersDialog(const QString& title, const QString& hint, const QStringList& rows,
                    const QString& close, const std::vector<DxfLayer>& layers,
                    const std::vector<char>& hidden, Changed changed, QWidget* parent = nullptr);

    QListWidget* list() const { return list_; }
    std::vector<char> hidden() const;

private:
    QListWidget* list_ = nullptr;
    Changed changed_;
};

} // namespace veltrac
