/*
 * Keeps the inventory rows for a view and turns each new list into the smallest run of row changes
 * it can find. set_inventory compares old and new rows, announces removed or inserted rows first,
 * then swaps in the new list and reports the rows whose content or elements changed. Lookups of
 * elements go through the row map by text, so rows and map must be replaced together.
 */
#include "inventory_model.h"

#include <algorithm>
#include <utility>

namespace veltrac {

namespace {

bool same_row(const InventoryRow& a, const InventoryRow& b)
{
    return a.kind == b.kind && a.text == b.text && a.element_ids == b.element_ids;
}

} // namespace

InventoryModel::InventoryModel(QObject* parent) : QAbstractListModel(parent) {}

void InventoryModel::set_inventory(InventoryList list)
{
    // The rows that differ lie between the common head and the common tail.
    const auto& old_rows = list_.rows;
    const auto& new_rows = list.rows;
    const std::size_t shorter = std::min(old_rows.size(), new_rows.size());
    std::size_t head = 0;
    while (head < shorter && same_row(old_rows[head], new_rows[head]))
        ++head;
    std::size_t tail = 0;
    // Limiting the tail to what the head left over keeps the two from overlapping. Old rows A, B,
    // C and new rows A, X, Y, C give a head of 1 and a tail of 1, so one old row faces two new
    // ones: row 2 is inserted and row 1 is reported as changed.
    while (tail < shorter - head
           && same_row(old_rows[old_rows.size() - 1 - tail], new_rows[new_rows.size() - 1 - tail]))
        ++tail;
    const int first = int(head);
    const int old_middle = int(old_rows.size() - head - tail);
    const int new_middle = int(new_rows.size() - head - tail);

    // Rows inserted are read at once, so the new row map comes first.
    const QHash<QString, QStringList> old_map = std::exchange(list_.row_map, list.row_map);
    // Only the surplus at the end of the middle part is removed or inserted; the rest of it is
    // overwritten in place.
    if (new_middle < old_middle) {
        beginRemoveRows({}, first + new_middle, first + old_middle - 1);
        list_.rows.erase(list_.rows.begin() + first + new_middle,
                         list_.rows.begin() + first + old_middle);
        endRemoveRows();
    } else if (new_middle > old_middle) {
        beginInsertRows({}, first + old_middle, first + new_middle - 1);
        list_.rows.insert(list_.rows.begin() + first + old_middle, new_rows.begin() + first + old_middle,
                          new_rows.begin() + first + new_middle);
        endInsertRows();
    }
    // The row count already matches the new list, so this assignment needs no further insert or
    // remove signal.
    list_ = std::move(list);

    // Rows that stayed in place but read the same as a changed row share its row-map entry, so
    // what they stand for may have changed too.
    int low = rowCount();
    int high = -1;
    const int changed = std::min(old_middle, new_middle);
    if (changed > 0) {
        low = first;
        high = first + changed - 1;
    }
    for (int r = 0; r < rowCount(); ++r) {
        // The middle rows are already covered by the changed range or by the insertion.
        if (r >= first && r < first + new_middle)
            continue;
        const QString& text = list_.rows[std::size_t(r)].text;
        // A text absent from both maps gives two empty lists, so headings and blank rows compare
        // equal.
        if (old_map.value(text) != list_.row_map.value(text)) {
            low = std::min(low, r);
            high = std::max(high, r);
        }
    }
    // One range spans the lowest to the highest changed row, so it may include unchanged rows
    // between them.
    if (high >= low)
        emit dataChanged(index(low), index(high));
}

void InventoryModel::rebuild(const Project& project, const QString& lang)
{
    set_inventory(build_inventory(project, lang));
}

QStringList InventoryModel::elements_at(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    // Looked up by text, not taken from the row's own element_ids, so rows that read the same give
    // the same elements.
    const QStringList* ids = list_.elements_of(list_.rows[std::size_t(row)].text);
    return ids ? *ids : QStringList{};
}

int InventoryModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(list_.rows.size());
}

QVariant InventoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() >= rowCount())
        return {};
    const InventoryRow& row = list_.rows[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.text;
    case KindRole:
        return int(row.kind);
    case ElementIdsRole:
        return elements_at(index.row());
    default:
        return {};
    }
}

Qt::ItemFlags InventoryModel::flags(const QModelIndex& index) const
{
    // Every row can be chosen, headings and blank rows too: choosing one simply picks nothing.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                           : Qt::NoItemFlags;
}

QHash<int, QByteArray> InventoryModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(KindRole, "kind");
    names.insert(ElementIdsRole, "elementIds");
    return names;
}

} // namespace veltrac
