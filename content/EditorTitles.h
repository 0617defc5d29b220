// What the editors of a declaration's parts share: their captions by kind of
// declaration, and the verdict of an entry they refuse.
#pragma once

#include "platform/Messages.h"

#include <QString>

namespace qvrs {

// "Artículo N° 8 Inciso a", "Artículo N° 8 Inciso b y c" or "Artículo N° 14"
// for declarations of kind 1, 2 and 3 (kind 1 for any other value).
QString articuloDeclaracion(int dj);

// The caption of an editor: `window` + " - " + the article of the kind.
QString editorTitle(const QString &window, int dj);

// The help topic of an editor for kind 1, 2 and 3 (the first for any other value).
int topicForKind(int dj, int kind1, int kind2, int kind3);

// An entry refused by an editor's checks: the message, its kind, and the
// object name of the field the focus goes to (empty for none). Windows show
// it; the command-line front lists it.
struct EntryRefusal {
    QString message;  // empty when the entry is accepted
    MessageKind kind = MessageKind::Informacion;
    QString focus;

    explicit operator bool() const { return !message.isEmpty(); }
};

}  // namespace qvrs
