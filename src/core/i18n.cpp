/*
 * Looks up interface texts by language and key, fills their placeholders and loads the help text.
 * The lookups go through table_for, which builds a language's hash from the compiled table on
 * first use and then hands out the same object. They differ in what a missing text gives: tr falls
 * back to the key, lookup_text to no value. Help comes from a file per language, with French as
 * the fallback.
 */
#include "i18n.h"

#include "number_format.h"
#include "translations_table.h"
#include "utils_paths.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <array>
#include <mutex>

namespace veltrac {

namespace {

// The hash serves the lookups; the separate list keeps the keys in table order, which QHash does
// not preserve.
struct LangMap {
    QString lang;
    QHash<QString, QString> texts;
    QStringList keys;
};

constexpr std::size_t LANGUAGE_COUNT = std::tuple_size_v<decltype(TRANSLATION_TABLE)>;

// Each language's table is made at its first use: a start reads only its own language.
const LangMap* table_for(const QString& lang)
{
    static std::array<LangMap, LANGUAGE_COUNT> maps;
    static std::array<std::once_flag, LANGUAGE_COUNT> made;
    for (std::size_t i = 0; i < LANGUAGE_COUNT; ++i) {
        if (lang != QLatin1String(TRANSLATION_TABLE[i].lang))
            continue;
        // One flag per language: threads asking for the same language wait until its table is
        // filled, and other languages are not held up. The array is static and never resized, so
        // the returned pointer stays valid.
        std::call_once(made[i], [i] {
            LangMap& m = maps[i];
            m.lang = QString::fromLatin1(TRANSLATION_TABLE[i].lang);
            for (const auto& e : TRANSLATION_TABLE[i].entries) {
                const QString key = QString::fromUtf8(e.key);
                m.texts.insert(key, QString::fromUtf8(e.text));
                m.keys << key;
            }
        });
        return &maps[i];
    }
    return nullptr;
}

} // namespace

// Kept separately from TRANSLATION_TABLE: a language listed here without a table there would show
// bare keys, since tr returns the key.
const QStringList& LANGUAGES()
{
    static const QStringList langs = {QStringLiteral("fr"), QStringLiteral("de"),
                                      QStringLiteral("it")};
    return langs;
}

QString tr(const QString& lang, const QString& key)
{
    const LangMap* t = table_for(lang);
    if (!t)
        return key;
    auto it = t->texts.constFind(key);
    // An empty text is returned as it is here, whereas lookup_text treats it as absent.
    return it == t->texts.constEnd() ? key : *it;
}

QString tr(const QString& lang, const QString& key, const TrArgs& args)
{
    const QString text = tr(lang, key);
    // Without arguments the text is not scanned, so its placeholders stay as written.
    return args.empty() ? text : format_placeholders(text, args);
}

QString format_placeholders(const QString& text, const TrArgs& args)
{
    // Group 1 is the name, group 2 the optional number of decimals: "{x:.2f}" gives "x" and "2",
    // "{x}" leaves group 2 empty.
    static const QRegularExpression re(QStringLiteral("\\{([A-Za-z_][A-Za-z0-9_]*)(?::\\.(\\d+)f)?\\}"));
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString name = m.captured(1);
        const TrArg* arg = nullptr;
        // No early exit, so the last argument wins if a name is given twice.
        for (const auto& a : args)
            if (a.first == name)
                arg = &a;
        // Copies the literal text since the previous match. Inserted values go straight to the
        // output and are not scanned for placeholders again.
        out += text.mid(last, m.capturedStart() - last);
        if (!arg) {
            out += m.captured(0); // left as written
        } else if (m.capturedLength(2) > 0) {
            // A precision forces a conversion to double, so an integer argument gets decimals as
            // well.
            out += format_fixed(arg->second.toDouble(), m.captured(2).toInt());
        } else if (arg->second.typeId() == QMetaType::Double) {
            out += format_shortest(arg->second.toDouble());
        } else {
            out += arg->second.toString();
        }
        last = m.capturedEnd();
    }
    out += text.mid(last);
    return out;
}

std::optional<QString> lookup_text(const QString& lang, const QString& key)
{
    const LangMap* t = table_for(lang);
    if (!t)
        return std::nullopt;
    auto it = t->texts.constFind(key);
    if (it == t->texts.constEnd() || it->isEmpty())
        return std::nullopt;
    return *it;
}

QStringList translation_keys(const QString& lang)
{
    const LangMap* t = table_for(lang);
    return t ? t->keys : QStringList{};
}

std::optional<QString> load_help_text(const QString& lang, QString* error)
{
    return load_help_text_from(resource_path(QStringLiteral("i18n/help")), lang, error);
}

std::optional<QString> load_help_text_from(const QString& dir, const QString& lang,
                                           QString* error)
{
    // The language comes from the settings file: a code that is not a plain word (a path
    // separator, "..") must not pick a file outside the help folder.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_-]+$"));
    QString path = dir + QStringLiteral("/help_") + lang + QStringLiteral(".txt");
    // The pattern is tested first, so a rejected code is not even looked up on disk. An empty code
    // fails it too and gets the French file.
    if (!plain.match(lang).hasMatch() || !QFile::exists(path))
        path = dir + QStringLiteral("/help_fr.txt");
    QFile f(path);
    // Reached with the French path as well; if that file cannot be opened there is no further
    // fallback, and the caller gets no value.
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.fileName() + QStringLiteral(": ") + f.errorString();
        return std::nullopt;
    }
    return QString::fromUtf8(f.readAll());
}

} // namespace veltrac
