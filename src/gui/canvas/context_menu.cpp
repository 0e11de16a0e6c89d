/*
 * Builds the ordered key list of the canvas menu from the element's state, or from its absence on
 * the empty sheet.
 */
#include "context_menu.h"

#include "models.h"

namespace veltrac {

QStringList context_menu_keys(const Surface* element)
{
    QStringList keys;
    if (element)
        keys << "edit" << "duplicate" << "multiply" << "delete" << MENU_SEPARATOR << "copy";
    keys << "paste" << MENU_SEPARATOR;
    if (element) {
        // Either flag alone offers unlock, because unlocking clears both.
        if (element->is_background || element->is_locked)
            keys << "unlock" << MENU_SEPARATOR;
        else
            keys << "lock_geometry" << "set_background" << MENU_SEPARATOR;
        // Only top-level elements get children; an empty parent id counts as none.
        if (!element->parent_id || element->parent_id->isEmpty())
            keys << "add_window" << "add_door" << "add_local_u" << "add_trap";
    } else {
        keys << "add_roof" << "add_wall" << "add_window" << "add_door" << "add_floor" << "add_sre"
             << MENU_SEPARATOR;
    }
    return keys;
}

} // namespace veltrac
