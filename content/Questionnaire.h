// Rules of a declaration's questionnaire: its ten items, the check that every
// item is answered, adding or rewriting the one row of the declaration,
// deleting it, and the selection formula of its printed form. The window
// frm_Cuestionario only gathers answers and shows results.
#pragma once

#include "platform/Database.h"
#include "store/DeclarationKey.h"
#include "store/Records.h"

#include <QString>

#include <array>
#include <optional>

namespace qvrs {

// An item: the question as the window and the printed form show it, and its column.
struct QuestionnaireItem {
    QString pregunta;
    QString columna;
};
// The ten items in the order shown (and of QuestionnaireRecord::answers).
const std::array<QuestionnaireItem, QuestionnaireRecord::kItems> &questionnaireItems();

using QuestionnaireAnswers = std::array<std::optional<bool>, QuestionnaireRecord::kItems>;

// A text value of a report's selection formula: between apostrophes, an
// apostrophe inside written twice, so that the value can only ever match
// itself ("O'Brien" gives 'O''Brien').
QString selectionText(const QString &value);

class QuestionnaireRules {
public:
    static inline const QString kSinEspecificar = QStringLiteral("Han quedado items sin especificar!");
    static inline const QString kPreguntaEliminar = QStringLiteral("Desea Eliminar el Cuestionario Actual?");
    static inline const QString kTituloEliminar = QStringLiteral("Confirmar!");

    QuestionnaireRules(Database &own, const DeclarationKey &key);

    // "Cuestionario - Artículo N° ..." and its help topic (51, 55, 60).
    static QString windowTitle(int dj);
    static int helpTopic(int dj);

    // The declaration's questionnaire; nothing when it has none (the editor's
    // mode "A", else "M").
    std::optional<QuestionnaireRecord> load();
    // "Han quedado items sin especificar!" when an item has no answer, else empty.
    static QString check(const QuestionnaireAnswers &answers);
    // Adds the declaration's row (`modifying` false) or rewrites it; a row
    // that went away while it was being modified is added again. Throws
    // DbError (adding when a row exists is a duplicate key).
    void save(const QuestionnaireAnswers &answers, bool modifying);
    // Deletes the declaration's questionnaire; false when there was none.
    bool remove();

    // The selection formula of the printed questionnaire (cuestion.rpt): the
    // seven key columns of the declaration, the CUIT as a quoted text.
    static QString selectionFormula(const DeclarationKey &key);
    static QString reportFile() { return QStringLiteral("cuestion.rpt"); }

private:
    Database &m_own;
    DeclarationKey m_key;
};

}  // namespace qvrs
