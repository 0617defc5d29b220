// frmOpAnual969: the operations of one foreign subject within the selected
// declaration. The type of an operation chooses its frame: imports of goods
// (customs clearance, tariff heading, quantities and FOB amounts; for returns
// of kind 3 also the contribution to the joint venture), exports of goods, or
// any other operation (a date and an amount). The rules and the storing are
// SubjectOperations' (content/SubjectOperations.h): the window binds its
// fields to them.
#pragma once

#include "content/SubjectOperations.h"
#include "platform/ui/EditorSupport.h"

#include <QDialog>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace qvrs {

class DateBox;
class QueryModel;
class ValidatedTextBox;

class frmOpAnual969 : public QDialog {
    Q_OBJECT
public:
    // The editor of the subject Session.codSociedad of the declaration selected
    // in the session. Throws DbError when the program's database is not open.
    explicit frmOpAnual969(QWidget *parent = nullptr);
    ~frmOpAnual969() override;

    // Opens the editor modally over `owner` (the subjects editor's node "op3").
    static void Abrir(QWidget *owner);

    // The commands of the buttons.
    void Agregar();
    void Modificar();
    void Eliminar();
    void EliminarTodos();
    void ImportarExportar();
    void Aceptar();
    void Cancelar();
    void Salir();

    // "C" browse, "A" adding, "ME" modifying.
    EditMode mode() const { return m_editor->mode(); }
    // The type code of the operation in hand: "99" on opening.
    QString tipoOperacion() const { return m_tipo; }
    SubjectOperations &operaciones() { return *m_ops; }

public slots:
    // The window's close button: "Cancelar" while an operation is being entered, else "Salir".
    void reject() override;

private:
    // The widgets of one frame; those a frame lacks stay null.
    struct Frame {
        OperationFrame kind = OperationFrame::General;
        QGroupBox *box = nullptr;
        QLineEdit *sujetoEmisor = nullptr;
        QLineEdit *sujetoReceptor = nullptr;
        QLineEdit *domicilio = nullptr;
        QComboBox *pais = nullptr;
        QLineEdit *cuitPais = nullptr;
        DateBox *fecha = nullptr;
        ValidatedTextBox *documento = nullptr;
        ValidatedTextBox *partida = nullptr;
        QPlainTextEdit *descripcionPartida = nullptr;
        QComboBox *paisOrigenDestino = nullptr;
        QComboBox *paisProcedencia = nullptr;
        QComboBox *unidad = nullptr;
        ValidatedTextBox *cantidad = nullptr;
        ValidatedTextBox *fobUnitario = nullptr;
        ValidatedTextBox *monto = nullptr;
        ValidatedTextBox *suma = nullptr;
        QLineEdit *cuitAce = nullptr;
        ValidatedTextBox *valorAporte = nullptr;
        DateBox *fechaAporte = nullptr;
        std::vector<QWidget *> aporteRows;  // the contribution rows (returns of kind 3)
    };

    void buildControls();
    void buildFrame(Frame &f, OperationFrame kind);
    void loadLists();
    Frame &frame(OperationFrame kind);
    Frame *frameShown();

    void refreshList(std::optional<qint32> keepId);
    void selectRow(int row);
    int currentRow() const;
    std::optional<qint32> currentId() const;
    void mostrarOperacion();
    void llenarMarco(Frame &f, const OperationEntry &e);
    void limpiarMarco(Frame &f);
    void limpiarParaAgregar();
    void mostrarMarco(OperationFrame kind, bool enabled);  // only that frame visible
    void ocultarMarcos();
    void disponerParaNavegar();
    void setBrowseButtons(bool browse);
    void tipoElegido(int index);
    void paisElegido(Frame &f);
    void partidaCambiada(Frame &f);
    OperationEntry entradaDelMarco(Frame &f) const;
    QWidget *campo(Frame &f, OperationField field);
    Money suma(OperationFrame kind);
    void olvidarSumas();

    std::unique_ptr<SubjectOperations> m_ops;
    int m_kind = 0;
    QString m_tipo = QStringLiteral("99");
    bool m_selectingRow = false;
    std::optional<FrameSums> m_sumas;  // until the operations change

    EditorSupport *m_editor = nullptr;
    QueryModel *m_model = nullptr;
    QTableView *GrillaOperaciones = nullptr;
    QComboBox *cboTipoOperacion = nullptr;
    Frame m_importacion, m_exportacion, m_general;

    QPushButton *cmdAgregar = nullptr;
    QPushButton *cmdModificar = nullptr;
    QPushButton *cmdEliminar = nullptr;
    QPushButton *cmdEliminarTodos = nullptr;
    QPushButton *cmdImportar = nullptr;
    QPushButton *cmdAceptar = nullptr;
    QPushButton *cmdCancelar = nullptr;
    QPushButton *cmdSalir = nullptr;
};

}  // namespace qvrs
