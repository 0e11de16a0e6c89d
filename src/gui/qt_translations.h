#pragma once
// Qt's own texts (file dialogs, input prompts, standard buttons) in the program's language.

#include <QString>
#include <QStringList>

namespace veltrac {

// Folders searched for "qtbase_<lang>.qm": a "translations" folder in the resource folder (an
// installation that ships its own), then the Qt installation's.
QStringList qt_translation_dirs();

// Replaces the installed Qt translation by the one of `lang`; false when none was found, in
// which case Qt's texts stay in English.
bool install_qt_translations(const QString& lang);

} // namespace veltrac
