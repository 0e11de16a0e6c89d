#pragma once
// The entries of a plan canvas's context menu, decided from the element under the pointer:
// the menu is built from this list, so its order and conditions are one table.

#include <QStringList>

namespace veltrac {

struct Surface;

// Separator in a menu key list.
inline const QString MENU_SEPARATOR = QStringLiteral("-");

// Keys of the element menu (or of the empty sheet's menu when `element` is null), in order,
// separators as MENU_SEPARATOR. The "include in" submenu is added by the canvas when the
// inventory offers parents.
QStringList context_menu_keys(const Surface* element);

} // namespace veltrac
