/*
 * Finds and installs the qtbase translator for a language, keeping the one in force in function
 * statics so that a repeated call for the same language does no work.
 */
#include "qt_translations.h"

#include "utils_paths.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace veltrac {

QStringList qt_translation_dirs()
{
    return {resource_path(QStringLiteral("translations")),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

bool install_qt_translations(const QString& lang)
{
    static std::unique_ptr<QTranslator> installed;
    static QString installed_lang;
    if (installed && installed_lang == lang)
        return true;
    auto next = std::make_unique<QTranslator>();
    bool found = false;
    for (const QString& dir : qt_translation_dirs())
        if (next->load(QStringLiteral("qtbase_") + lang, dir)) {
            found = true;
            break;
        }
    // The old translator goes even when no new one was found, so after a failed call the next one
    // searches again, whatever its language.
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
        installed_lang.clear();
    }
    if (!found)
        return false;
    QCoreApplication::installTranslator(next.get());
    installed = std::move(next);
    installed_lang = lang;
    return true;
}

} // namespace veltrac
