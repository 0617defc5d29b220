// The rules of the position grid of an import format (frmconfigcampos): the
// Hasta a Desde suggests, and the checks that positions must pass before they
// are saved.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace qvrs {

// One row of the grid as typed: its field's concept and the texts of its
// Desde and Hasta cells (digits only; an empty cell counts as 0).
struct PositionEntry {
    QString conceptText;
    QString desde;
    QString hasta;
};

// The first failure of ValidarPosiciones: the row at fault (index into the
// entries) and the message, shown with the error icon and the title "Error!".
struct PositionProblem {
    int row = 0;
    QString message;
};

// Positions are stored in 16-bit columns: greater numbers cannot be saved.
constexpr int kGreatestPosition = 32767;

// The number in a cell: 0 when it is empty; -1 when it is not a number the
// columns can hold.
int cellNumber(QStringView text);
// Hasta suggested by a Desde: Desde + LongitudP - 1, an empty Desde counting as 0.
QString suggestedHasta(QStringView desde, int longitudP);

// ValidarPosiciones, in this order, the first failure ending it:
//  1. every row: Desde or Hasta 0 (or beyond what the columns hold) ->
//     "El concepto <c> debe delimitarse correctamente.";
//  2. every row: Desde greater than Hasta ->
//     "El concepto <c>" line break "no puede tener el valor Hasta menor que el valor Desde.";
//  3. every row r, then every other row i: r and i share a character ->
//     "El concepto <i> se superpone con <r>." (the row at fault is i).
// Fields that are not imported are checked too.
std::optional<PositionProblem> ValidarPosiciones(const std::vector<PositionEntry> &rows);

}  // namespace qvrs
