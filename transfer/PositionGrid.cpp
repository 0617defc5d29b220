/*
 * Parses the digit texts of the position grid and checks its rows in three full passes, returning
 * the first row at fault with its message.
 */
#include "transfer/PositionGrid.h"

namespace qvrs {

int cellNumber(QStringView text)
{
    if (text.isEmpty())
        return 0;
    qint64 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
        // Stopping as soon as the value passes 32767 keeps long digit strings from overflowing:
        // "32768" and "999999999999" both give -1.
        if (value > kGreatestPosition)
            return -1;
    }
    return int(value);
}

QString suggestedHasta(QStringView desde, int longitudP)
{
    qint64 from = 0;
    for (QChar c : desde) {
        if (c < u'0' || c > u'9')
            return QString();
        from = from * 10 + (c.unicode() - u'0');
    }
    // Desde "10" with LongitudP 5 suggests "14"; an empty Desde with LongitudP 5 gives "4"; any
    // non-digit gives an empty text.
    return QString::number(from + longitudP - 1);
}

std::optional<PositionProblem> ValidarPosiciones(const std::vector<PositionEntry> &rows)
{
    const int count = int(rows.size());
    std::vector<int> from(static_cast<size_t>(count)), to(static_cast<size_t>(count));
    for (int r = 0; r < count; ++r) {
        from[size_t(r)] = cellNumber(rows[size_t(r)].desde);
        to[size_t(r)] = cellNumber(rows[size_t(r)].hasta);
        if (from[size_t(r)] <= 0 || to[size_t(r)] <= 0)
            return PositionProblem{r, QStringLiteral("El concepto ") + rows[size_t(r)].conceptText
                                          + QStringLiteral(" debe delimitarse correctamente.")};
    }
    // Each pass covers every row before the next begins, so a zero in the last row is reported
    // before an inverted range in the first.
    for (int r = 0; r < count; ++r) {
        if (from[size_t(r)] > to[size_t(r)])
            return PositionProblem{r, QStringLiteral("El concepto ") + rows[size_t(r)].conceptText + u'\n'
                                          + QStringLiteral("no puede tener el valor Hasta menor que el valor Desde.")};
    }
    for (int r = 0; r < count; ++r) {
        for (int i = 0; i < count; ++i) {
            if (i == r)
                continue;
            // Closed ranges share a character when each starts no later than the other ends: 1–5
            // and 5–9 overlap, 1–5 and 6–9 do not.
            if (from[size_t(i)] <= to[size_t(r)] && from[size_t(r)] <= to[size_t(i)])
                return PositionProblem{i, QStringLiteral("El concepto ") + rows[size_t(i)].conceptText
                                              + QStringLiteral(" se superpone con ") + rows[size_t(r)].conceptText
                                              + u'.'};
        }
    }
    return std::nullopt;
}

}  // namespace qvrs
