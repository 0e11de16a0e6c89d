#pragma once
// The inventory rows as an item model for a list view. The rows are replaced as a whole after
// every change of the project; only the rows that differ are announced, so a view keeps its
// scroll position and the rows around an edit stay where they were.

#include "inventory_rows.h"

#include <QAbstractListModel>

namespace veltrac {

class InventoryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 1, // InventoryRowKind as an int
        ElementIdsRole,              // QStringList: the row map's entry for the row's text
    };

    explicit InventoryModel(QObject* parent = nullptr);

    const InventoryList& inventory() const { return list_; }
    void set_inventory(InventoryList list);
    void rebuild(const Project& project, const QString& lang);

    // The elements the row stands for, as the row map holds them; empty for headings, totals,
    // blank rows and rows out of range.
    QStringList elements_at(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    InventoryList list_;
};

} // namespace veltrac
