/*
 * Maps the kind of declaration to the article cited in editor captions and to a help topic; any
 * value other than 2 or 3 counts as kind 1.
 */
#include "content/EditorTitles.h"

namespace qvrs {

QString articuloDeclaracion(int dj)
{
    switch (dj) {
    case 2:
        return QStringLiteral("Artículo N° 8 Inciso b y c");
    case 3:
        return QStringLiteral("Artículo N° 14");
    default:
        return QStringLiteral("Artículo N° 8 Inciso a");
    }
}

QString editorTitle(const QString &window, int dj)
{
    // Example: window "Datos" with kind 3 gives "Datos - Artículo N° 14".
    return window + QStringLiteral(" - ") + articuloDeclaracion(dj);
}

int topicForKind(int dj, int kind1, int kind2, int kind3)
{
    switch (dj) {
    case 2:
        return kind2;
    case 3:
        return kind3;
    default:
        return kind1;
    }
}

}  // namespace qvrs
