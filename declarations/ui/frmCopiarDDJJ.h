// frmCopiarDDJJ: copies the declaration selected in the register into a new
// year, month and sequence of the same taxpayer and kind.
#pragma once

#include "store/DeclarationKey.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace qvrs {

class ValidatedTextBox;

class frmCopiarDDJJ : public QDialog {
    Q_OBJECT
public:
    // `origin`: the criteria of the declaration selected in the register.
    explicit frmCopiarDDJJ(const Criteria &origin, QWidget *parent = nullptr);

    void Copiar();
    // Closes; the register, which opened the window, shows what was copied.
    void Salir();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void sequenceChosen(int index);
    void sequenceLeft();
    bool sequenceAllowed() const;
    void setCommandsEnabled(bool enabled);

    Criteria m_origin;
    bool m_sequenceRefused = false;
    QGroupBox *m_fraOrigen = nullptr;
    QGroupBox *m_fraDestino = nullptr;
    QLabel *m_lblOrigenCuit = nullptr;
    QLabel *m_lblOrigenPeriodo = nullptr;
    QLabel *m_lblOrigenSecuencia = nullptr;
    QLabel *m_lblOrigenMesCierre = nullptr;
    QLabel *m_lblOrigenTipo = nullptr;
    QLabel *m_lblOrigenMes = nullptr;
    QLabel *m_lblDestinoCuit = nullptr;
    ValidatedTextBox *m_txtPeriodo = nullptr;    // txtDato(0)
    ValidatedTextBox *m_txtMesCierre = nullptr;  // txtDato(1)
    ValidatedTextBox *m_txtSecuencia = nullptr;  // txtDato(2)
    QComboBox *cboSecuencia = nullptr;
    QComboBox *cbotipodj = nullptr;
    QComboBox *cboMes = nullptr;
    QLabel *lblEstado = nullptr;
    QPushButton *cmdCopiar = nullptr;
    QPushButton *cmdSalir = nullptr;
};

}  // namespace qvrs
