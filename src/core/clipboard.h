#pragma once
// The element clipboard of the main window: the copied element and its descendants, with the
// parent links they had when copied. Entries follow the live element of the same id while it
// exists, so a paste shows changes made after copying; once it is gone (deleted, another
// project opened) the state last seen is pasted.

#include "models.h"

#include <vector>

namespace veltrac {

struct ClipboardEntry {
    QString original_id;
    std::optional<QString> parent_id; // the parent at the time of copying
    Surface data;                     // last seen state of the element
};

// All descendants of an element: the direct children in project order, then, depth first from
// the last child, theirs.
std::vector<const Surface*> _collect_descendants(const Project& project, const QString& surface_id);

class Clipboard {
public:
    bool empty() const { return entries_.empty(); }
    const std::vector<ClipboardEntry>& entries() const { return entries_; }

    // Replaces the clipboard by the element and its descendants.
    void copy_surface(const Project& project, const Surface& surface);

    struct PasteResult {
        QStringList new_ids;    // in entry order
        bool has_opening = false;
    };
    // Adds copies on the given plan, moved so that the first element's vertex mean lies at the
    // target point. Codes are drawn per prefix before anything is added, so entries of one
    // prefix form one family. Returns no ids when the clipboard is empty.
    PasteResult paste(Project& project, const QString& plan_id, Point target);

private:
    std::vector<ClipboardEntry> entries_;
};

} // namespace veltrac
