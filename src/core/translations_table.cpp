/*
 * Holds the interface texts as key and text pairs, one block per language.
 */
#include "translations_table.h"

namespace veltrac {

const std::array<TranslationLanguage, 3> TRANSLATION_TABLE = {{
    {"fr", {{"open_project", "Ouvrir un projet"}}},
    {"de", {{"open_project", "Projekt öffnen"}}},
    {"it", {{"open_project", "Apri un progetto"}}},
}};

} // namespace veltrac
