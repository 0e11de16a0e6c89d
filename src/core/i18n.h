#pragma once
// The translation table and its lookups. Every text the user reads comes from here by key,
// in French (the default), German or Italian.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>
#include <vector>

namespace veltrac {

// A named placeholder argument: numbers format by the placeholder's format ("{value:.1f}"),
// everything else as its plain text.
using TrArg = std::pair<QString, QVariant>;
using TrArgs = std::vector<TrArg>;

// Language codes of the table, in order: "fr", "de", "it".
const QStringList& LANGUAGES();

// The text of a key in a language: the key itself when missing; a language the table lacks
// gives the key for every lookup (no fallback to French).
QString tr(const QString& lang, const QString& key);
// Same, with placeholders replaced when at least one argument is given.
QString tr(const QString& lang, const QString& key, const TrArgs& args);
// Replaces "{name}" and "{name:.Nf}" placeholders of a text by the named arguments.
QString format_placeholders(const QString& text, const TrArgs& args);

// The text of a key in a language if the table has a non-empty one.
std::optional<QString> lookup_text(const QString& lang, const QString& key);
// Every key of a language, in table order (empty for an unknown language).
QStringList translation_keys(const QString& lang);

// Help text of a language from "i18n/help/help_<lang>.txt" of the resource folder, falling back
// to French. Returns no value and sets *error when no file can be read.
std::optional<QString> load_help_text(const QString& lang, QString* error = nullptr);
// Same, from the given help folder.
std::optional<QString> load_help_text_from(const QString& help_dir, const QString& lang,
                                           QString* error = nullptr);

} // namespace veltrac
