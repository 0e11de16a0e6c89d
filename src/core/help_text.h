#pragma once
// The help files are plain text wrapped at about 100 columns. To let the help window reflow
// them at its own width, their lines are joined back into the blocks they were wrapped from:
// headings (a line underlined with = or -), paragraphs and list entries (a "- " entry or a
// "term : text" entry whose lines continue under their text), and rows of a two-column table
// (columns apart by two spaces or more), which are never joined.

#include <QString>

#include <vector>

namespace veltrac {

struct HelpBlock {
    enum Kind { Heading, Paragraph, Row };
    Kind kind = Paragraph;
    int indent = 0;     // characters before the first line
    QString hang;       // start of the text that later lines line up under ("- ", "xml : ")
    QString text;       // the joined text, with `hang` at its start; a row's columns apart by a tab
    bool after_gap = false; // a blank line before it
};

std::vector<HelpBlock> help_blocks(const QString& text);

} // namespace veltrac
