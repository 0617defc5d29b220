// frmFormasVinculacion: the form of linkage of the subject selected in the
// foreign subjects editor (Session.codSociedad): the case of economic
// linkage and, for participation in the capital, how and how much. The rules
// live in content/Linkages.h.
#pragma once

#include "content/Linkages.h"

#include <QDialog>

#include <array>

class QButtonGroup;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace qvrs {

class EditorSupport;
class ValidatedTextBox;

class frmFormasVinculacion : public QDialog {
    Q_OBJECT
public:
    // Works on the declaration and the subject the session holds.
    explicit frmFormasVinculacion(QWidget *parent = nullptr);

    void Aceptar();
    void Eliminar();
    void Salir();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    LinkageRules rules() const;
    void buildControls();
    void load();
    void caseChosen();
    void clearFields();
    void clearOptions();
    LinkageEntry entry() const;
    QWidget *field(const QString &objectName) const;

    DeclarationKey m_key;
    qint32 m_codSociedad = 0;
    int m_kind = 0;
    std::vector<LinkageCase> m_cases;
    bool m_percentRefused = false;  // the percentage box refused its value when left
    EditorSupport *m_editor = nullptr;

    QComboBox *cboSupuestos = nullptr;
    QPlainTextEdit *txtDescripcion = nullptr;
    QButtonGroup *m_formas = nullptr;
    std::array<QRadioButton *, 3> optForma{};
    ValidatedTextBox *txtParticipacion = nullptr;
    QPushButton *cmdEliminar = nullptr;
    QPushButton *cmdAceptar = nullptr;
    QPushButton *cmdSalir = nullptr;
};

}  // namespace qvrs
