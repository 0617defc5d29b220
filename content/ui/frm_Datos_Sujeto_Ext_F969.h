// frm_Datos_Sujeto_Ext_F969: the foreign subjects of the declaration selected
// in the register. It adds, modifies, deletes and lists them, and its small
// tree opens the forms of linkage and the operations of the subject shown.
// The rules live in content/ForeignSubjects.h.
#pragma once

#include "content/ForeignSubjects.h"
#include "platform/ui/EditorSupport.h"
#include "store/DeclarationKey.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace qvrs {

class CuitBox;
class QueryModel;
class ValidatedTextBox;
class VERQCbo;

class frm_Datos_Sujeto_Ext_F969 : public QDialog {
    Q_OBJECT
public:
    // Works on the declaration whose key the session holds (the register's
    // current row).
    explicit frm_Datos_Sujeto_Ext_F969(QWidget *parent = nullptr);
    ~frm_Datos_Sujeto_Ext_F969() override;

    // The commands of the buttons.
    void Agregar();
    void Importar();
    void Modificar();
    void Eliminar();
    void EliminarTodos();
    void Consultar();
    void Aceptar();
    void Cancelar();
    void Salir();

    // Rebuilds the subject tree for the subject shown.
    void LlenarArbol();

    EditMode mode() const { return m_editor->mode(); }
    const DeclarationKey &key() const { return m_key; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    ForeignSubjects rules() const;
    void buildControls();
    void loadLists();
    void refreshList(std::optional<qint32> positionOn = std::nullopt);
    int rowCount() const;
    int currentRow() const;
    void selectRow(int row);
    void showCurrent();
    void clearFields();
    void applyMode();
    void lookUpCountryCuit();
    void treeClicked(QTreeWidgetItem *item);
    SubjectEntry entry() const;
    QWidget *field(const QString &objectName) const;

    DeclarationKey m_key;
    int m_kind = 0;
    bool m_showing = false;       // the program fills the fields: no CUIT lookups
    bool m_selectingRow = false;  // the program moves the current row
    bool m_rowJustShown = false;  // the click that follows a row change shows nothing more
    QueryModel *m_list = nullptr;
    EditorSupport *m_editor = nullptr;

    QGroupBox *fraDatos = nullptr;
    QGroupBox *fraDomicilio = nullptr;
    QGroupBox *fraSeleccionar = nullptr;
    VERQCbo *cboResidencia = nullptr;
    CuitBox *txtCuitPais = nullptr;
    VERQCbo *cboCaracter = nullptr;
    QCheckBox *chkParaisoFiscal = nullptr;
    VERQCbo *cboNacionalidad = nullptr;
    ValidatedTextBox *txtIdentificacion = nullptr;
    ValidatedTextBox *txtDenominacion = nullptr;
    ValidatedTextBox *txtDomicilio = nullptr;
    VERQCbo *cboPaisDomicilio = nullptr;
    QTableView *GrillaSujetos = nullptr;
    QTreeWidget *tvwDatos = nullptr;
    QPushButton *cmdAgregar = nullptr;
    QPushButton *cmdImportar = nullptr;
    QPushButton *cmdModificar = nullptr;
    QPushButton *cmdEliminar = nullptr;
    QPushButton *cmdEliminarTodos = nullptr;
    QPushButton *cmdConsultar = nullptr;
    QPushButton *cmdAceptar = nullptr;
    QPushButton *cmdCancelar = nullptr;
    QPushButton *cmdSalir = nullptr;
};

}  // namespace qvrs
