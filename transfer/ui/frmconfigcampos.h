// frmconfigcampos: where each field of one import format starts and ends in a
// line, whether it is imported, and the decimal separator of the format's files.
//
// The grid has the heading as its header and five columns: 0 an empty
// row-header column, 1 "Concepto del dato", 2 "Desde", 3 "Hasta",
// 4 "Importar?". Row r of the grid is the r-th field of the table type in
// idcampo order. An editor is laid over the current cell: `txtdato` over
// Desde and Hasta, `ComboOpt` ("Sí"/"No") over "Importar?" of a field that is
// not mandatory.
#pragma once

#include "store/ImportLayouts.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace qvrs {

class frmconfigcampos : public QDialog {
    Q_OBJECT
public:
    // `tableTypeText`: the entry of the table type chosen in frmimpformatos.
    frmconfigcampos(qint32 gConfig, qint32 gFormato, const QString &tableTypeText, QWidget *parent = nullptr);

    static constexpr int kColConcepto = 1;
    static constexpr int kColDesde = 2;
    static constexpr int kColHasta = 3;
    static constexpr int kColImportar = 4;

    // Reads the fields and the stored positions into the grid.
    void Cargar_Grilla();
    // The three checks; the first failure is shown and its row's concept made current.
    bool ValidarPosiciones();
    // Aceptar: checks, saves the positions and the separator in one step, closes.
    void GuardarPosiciones();
    // Prints the stored positions (fimporta.rpt).
    void Imprimir();
    // Closes without saving.
    void Salir();

    bool isMandatory(int row) const
    {
        return row >= 0 && row < int(m_fields.size()) && m_fields[size_t(row)].obligatorio;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void cellEntered(int row, int column);
    void writeEditorBack();
    void hideEditors();
    void placeEditor(QWidget *editor, int row, int column);
    void desdeTyped(const QString &text);
    // Moves the current cell as the keys of the editors do; false when the move is not allowed.
    bool moveTo(int row, int column);
    void enterFromEditor();
    bool arrowFromEditor(int key);
    QString cellText(int row, int column) const;
    void setCellText(int row, int column, const QString &text);

    qint32 m_gConfig;
    qint32 m_gFormato;
    std::vector<ImportFieldRecord> m_fields;
    bool m_drawing = false;
    int m_editRow = -1;  // the cell the editor in use belongs to
    int m_editColumn = -1;

    QTableWidget *grilla = nullptr;
    QLineEdit *txtdato = nullptr;
    QComboBox *ComboOpt = nullptr;
    QGroupBox *m_fraSeparador = nullptr;
    QRadioButton *chkcoma = nullptr;
    QRadioButton *chkpunto = nullptr;
    QGroupBox *m_fraFormato = nullptr;
    QLabel *lblformatodes = nullptr;
    QPushButton *cmdImprimir = nullptr;
    QPushButton *cmdAceptar = nullptr;
    QPushButton *cmdSalir = nullptr;
};

}  // namespace qvrs
