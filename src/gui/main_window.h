#pragma once
// The one top-level window: owns the current project and hosts the plan tabs and the inventory.

#include <QMainWindow>

namespace veltrac {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace veltrac
