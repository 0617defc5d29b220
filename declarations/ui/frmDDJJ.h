// frmDDJJ: the register of the taxpayer's declarations of one kind. It lists
// them, creates and deletes them, opens the copy, the generation and the
// sections of the selected one, and owns the declaration key of the session.
#pragma once

#include "declarations/Register.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QPushButton;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace qvrs {

class ValidatedTextBox;
class QueryModel;
class EditorSupport;

class frmDDJJ : public QWidget {
    Q_OBJECT
public:
    ~frmDDJJ() override;

    // Shows the register for Session.dj, creating it when needed. When it is
    // open for another kind it is reloaded for this one.
    static frmDDJJ *Open();
    static frmDDJJ *instance();
    static void CloseIfOpen();

    // The WHERE criteria of the declaration shown in the fields, with `?`
    // placeholders; their values are appended to *values (when given). As a
    // side effect the session's key is refreshed from the fields. Throws
    // DbError when the fields hold no key (no year or no month chosen).
    QString GCadena(Params *values);

    void Inicio();
    // Rebuilds the section tree when the register has rows.
    void ControlarTildes();
    void LlenarArbol();
    void GenerarDiskette();
    void ImprimirFormulario(const QStringList &packedFileNames);

    // The commands of the buttons.
    void Agregar();
    void Aceptar();
    void Cancelar();
    void Eliminar();
    void Copiar();
    void Generar();
    void Salir();

    int kind() const { return m_kind; }
    bool editing() const { return m_editing; }

signals:
    // The register closed (its opener refreshes what it shows).
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    explicit frmDDJJ(QWidget *parent = nullptr);
    void buildControls();
    void load();  // opening steps 2 to 6 for Session.dj
    void refreshGrid(bool keepCurrent = true);
    void selectGridRow(int row);
    int currentGridRow() const;
    int gridRowCount() const;
    void showCurrentRow();
    void clearFields();
    void setBrowseButtons(bool browse);
    void setFieldsEditable(bool editable);
    void rereadHostTaxpayer();
    void treeClicked(QTreeWidgetItem *item);
    DeclarationKey keyFromFields();  // throws DbError when no month is chosen
    bool yearInRange() const;

    int m_kind = 0;
    bool m_editing = false;
    // The stored key of the row shown: what Eliminar deletes, whatever the
    // fields can show of it (a sequence the list does not hold).
    DeclarationKey m_shownKey;
    bool m_rowShown = false;
    bool m_yearRefused = false;   // the year box refused its value when left
    bool m_rowJustShown = false;  // the click that follows a row change shows nothing more
    bool m_selectingRow = false;  // the program moves the current row: nothing is shown for it
    QueryModel *m_grid = nullptr;
    EditorSupport *m_editor = nullptr;
    Rows m_kept;  // every declaration of the taxpayer

    QGroupBox *m_fraSeleccionar = nullptr;
    QGroupBox *m_fraDatos = nullptr;
    QTableView *GrillaDJ = nullptr;
    ValidatedTextBox *txtPeriodo = nullptr;
    QComboBox *cboMes = nullptr;
    QComboBox *cboSecuencia = nullptr;
    QComboBox *cbotipodj = nullptr;
    QCheckBox *ChkPeriodoIrreg = nullptr;
    QComboBox *cboMesCierre = nullptr;
    QCheckBox *ChkSinMov = nullptr;
    QTreeWidget *tvwDatos = nullptr;
    QPushButton *cmdAgregar = nullptr;
    QPushButton *cmdEliminar = nullptr;
    QPushButton *cmdCopiar = nullptr;
    QPushButton *cmdGenerar = nullptr;
    QPushButton *cmdAceptar = nullptr;
    QPushButton *cmdCancelar = nullptr;
    QPushButton *cmdSalir = nullptr;
};

}  // namespace qvrs
