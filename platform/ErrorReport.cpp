/*
 * Formats the numbered error report and shows it to the user. Questions go through AskUser and
 * other kinds through ShowMessage. RunReporting runs a piece of work and catches every exception,
 * turning a DbError, any std::exception or anything else into such a report. It returns false
 * whenever the work threw.
 */
#include "platform/ErrorReport.h"

namespace qvrs {

QString errorReportText(int number, const QString &description, ErrorStyle style)
{
    return (style == ErrorStyle::Colon ? QStringLiteral("Se ha producido el Error N°: ")
                                       : QStringLiteral("Se ha producido el Error N° "))
           + QString::number(number) + QStringLiteral(" - ") + description;
}

void ReportError(int number, const QString &description, ErrorStyle style, MessageKind kind)
{
    // Question kinds are asked through AskUser, and the answer is not used here.
    if (isQuestion(kind))
        AskUser(errorReportText(number, description, style), kind);
    else
        ShowMessage(errorReportText(number, description, style), kind);
}

bool RunReporting(const std::function<void()> &work, ErrorStyle style, MessageKind kind)
{
    try {
        work();
        return true;
    } catch (const DbError &e) {
        ReportError(e.number(), e.description(), style, kind);
    } catch (const std::exception &e) {
        // Any exception other than a DbError is reported under the generic number, with what()
        // decoded in the local 8-bit encoding.
        ReportError(DbErr::Generic, QString::fromLocal8Bit(e.what()), style, kind);
    } catch (...) {
        ReportError(DbErr::Generic, QStringLiteral("Error desconocido"), style, kind);
    }
    return false;
}

}  // namespace qvrs
