/*
 * Turns wrapped plain text back into blocks in one pass over the lines. Each line is blank, an
 * underline, a table row, a continuation or the start of a new block, tested in that order. The
 * pass keeps a few flags about the last block, and a line's indent decides whether it joins that
 * block.
 */
#include "help_text.h"

#include <QStringList>

#include <utility>

namespace veltrac {

namespace {

int leading_spaces(const QString& line)
{
    int n = 0;
    while (n < line.size() && line[n] == QLatin1Char(' '))
        ++n;
    return n;
}

bool is_underline(const QString& trimmed)
{
    // Three characters at least, so a short dash run is not taken for an underline.
    if (trimmed.size() < 3)
        return false;
    const QChar c = trimmed[0];
    if (c != QLatin1Char('=') && c != QLatin1Char('-'))
        return false;
    for (QChar d : trimmed)
        if (d != c)
            return false;
    return true;
}

// Position of a run of two or more spaces within the text, or -1.
int column_gap(const QString& trimmed)
{
    // The text is trimmed, so a gap found here has words on both sides.
    const int at = trimmed.indexOf(QLatin1String("  "));
    return at > 0 ? at : -1;
}

} // namespace

std::vector<HelpBlock> help_blocks(const QString& text)
{
    std::vector<HelpBlock> blocks;
    bool gap = false;
    bool open = false;      // the last block may take more lines
    bool single = false;    // ... and has one line so far
    int colon_column = -1;  // where the text after "term: " starts on its first line
    const QStringList lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"))
                                  .split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed().isEmpty() ? QString() : raw;
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            // The gap is only noted here and handed to the next block; blank lines before the
            // first block are ignored.
            gap = !blocks.empty();
            open = false;
            continue;
        }
        const int indent = leading_spaces(line);
        // Tested before the joining step, which would append the dashes to a title at the same
        // indent. The title is already stored as a paragraph, so only its kind changes.
        if (is_underline(trimmed) && !blocks.empty() && single) {
            blocks.back().kind = HelpBlock::Heading;
            open = false;
            continue;
        }
        if (const int at = column_gap(trimmed); at > 0) {
            HelpBlock row;
            row.kind = HelpBlock::Row;
            row.indent = indent;
            // Only the first gap splits the row: "a  b  c" becomes a, a tab, then "b  c".
            row.text = trimmed.left(at) + QLatin1Char('\t') + trimmed.mid(at).trimmed();
            row.after_gap = std::exchange(gap, false);
            blocks.push_back(row);
            open = false;
            continue;
        }
        const bool entry = trimmed.startsWith(QLatin1String("- "));
        if (open && !entry) {
            HelpBlock& b = blocks.back();
            const int under = b.indent + static_cast<int>(b.hang.size());
            // A line continues the block when it starts under its text. For "xml : text" at indent
            // 0, colon_column is 6; a second line at column 6 fixes the hang as "xml : ", and
            // later lines must then start at 6 too.
            if (indent == under || (single && b.hang.isEmpty() && indent == colon_column)) {
                if (indent != under)
                    b.hang = b.text.left(indent - b.indent);
                b.text += QLatin1Char(' ') + trimmed;
                single = false;
                continue;
            }
        }
        HelpBlock b;
        b.indent = indent;
        b.text = trimmed;
        if (entry)
            b.hang = QStringLiteral("- ");
        b.after_gap = std::exchange(gap, false);
        const int colon = trimmed.indexOf(QLatin1String(": "));
        // Where a second line would have to start to be read as the continuation of a term; -1
        // matches no indent.
        colon_column = colon > 0 ? indent + colon + 2 : -1;
        blocks.push_back(b);
        open = true;
        single = true;
    }
    return blocks;
}

} // namespace veltrac
