// frm_Cuestionario: the ten yes/no answers of the questionnaire of the
// declaration selected in the register, and its printed form. The rules live
// in content/Questionnaire.h.
#pragma once

#include "content/Questionnaire.h"

#include <QDialog>

#include <array>

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace qvrs {

class EditorSupport;

class frm_Cuestionario : public QDialog {
    Q_OBJECT
public:
    // Works on the declaration whose key the session holds.
    explicit frm_Cuestionario(QWidget *parent = nullptr);

    void Agregar();
    void Modificar();
    void Imprimir();
    void Eliminar();
    void Aceptar();
    void Cancelar();
    void Salir();

    // "A" while the declaration has no questionnaire, "M" once it has one.
    bool modifying() const { return m_modifying; }
    bool editing() const;
    QuestionnaireAnswers answers() const;

signals:
    // The stored questionnaire changed: the register shows it in its tree.
    void changed();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QuestionnaireRules rules() const;
    void buildControls();
    void Cargar();
    void clearOptions();
    void setBrowseButtons();
    void setEditing(bool editing);

    DeclarationKey m_key;
    int m_kind = 0;
    bool m_modifying = false;
    bool m_centred = false;
    EditorSupport *m_editor = nullptr;
    QGroupBox *fraCuestionario = nullptr;
    std::array<QRadioButton *, QuestionnaireRecord::kItems> m_si{};
    std::array<QRadioButton *, QuestionnaireRecord::kItems> m_no{};
    std::array<QButtonGroup *, QuestionnaireRecord::kItems> m_pairs{};
    QPushButton *cmdAgregar = nullptr;
    QPushButton *cmdModificar = nullptr;
    QPushButton *cmdImprimir = nullptr;
    QPushButton *cmdEliminar = nullptr;
    QPushButton *cmdAceptar = nullptr;
    QPushButton *cmdCancelar = nullptr;
    QPushButton *cmdSalir = nullptr;
};

}  // namespace qvrs
