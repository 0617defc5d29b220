// Selection formulas: the record filter a caller hands the report engine.
//
// Only the form the program writes is accepted: equality tests joined by
// "and", each {table.column} = value, the value a number (digits, an optional
// minus and an optional ".fraction") or a text between apostrophes or quotes
// (the quote doubled inside stands for itself). Every value becomes a bound
// parameter of the query. Anything else (or, not, comparisons other than =,
// functions, parentheses) is refused with SelectionError, never ignored:
// a filter silently dropped would print other taxpayers' rows.
#pragma once

#include <QString>
#include <QVariant>

#include <stdexcept>
#include <vector>

namespace qvrs::report {

class SelectionError : public std::runtime_error {
public:
    explicit SelectionError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

struct SelectionTerm {
    QString table;
    QString column;
    QVariant value;  // qlonglong, double or QString
};

// An empty or blank formula gives no terms (every row).
std::vector<SelectionTerm> parseSelection(const QString &formula);

}  // namespace qvrs::report
