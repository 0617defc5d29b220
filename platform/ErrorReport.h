// The generic error report of every command: "Se ha producido el Error N°: "
// + number + " - " + description. Some windows write it without the colon
// after "N°"; each caller keeps its own variant and its own message kind.
#pragma once

#include "platform/Database.h"
#include "platform/Messages.h"

#include <QString>

#include <functional>

namespace qvrs {

enum class ErrorStyle {
    Colon,    // "Se ha producido el Error N°: 3022 - ..."
    NoColon,  // "Se ha producido el Error N° 3022 - ..."
};

QString errorReportText(int number, const QString &description, ErrorStyle style = ErrorStyle::Colon);
// Shows the report as a message of the kind (Información unless said otherwise).
void ReportError(int number, const QString &description, ErrorStyle style = ErrorStyle::Colon,
                 MessageKind kind = MessageKind::Informacion);
inline void ReportError(const DbError &e, ErrorStyle style = ErrorStyle::Colon,
                        MessageKind kind = MessageKind::Informacion)
{
    ReportError(e.number(), e.description(), style, kind);
}
// The variant without the colon, shown as Información.
inline void ReportErrorNoColon(int number, const QString &description)
{
    ReportError(number, description, ErrorStyle::NoColon);
}

// Runs the work; a database error (or any other failure) is reported and the
// answer is false. Nothing escapes, so it is safe inside a slot.
bool RunReporting(const std::function<void()> &work, ErrorStyle style = ErrorStyle::Colon,
                  MessageKind kind = MessageKind::Informacion);

}  // namespace qvrs
