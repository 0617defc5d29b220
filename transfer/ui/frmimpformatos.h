// frmimpformatos: the import formats of the table types (choose, rename,
// delete, open their positions), and the start of an import or an export of
// the selected format. The import and the export themselves are the core's
// (transfer/TextImport.h, transfer/TextExport.h); the window shows their
// progress and lets the user cancel them.
#pragma once

#include "transfer/TransferRun.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace qvrs {

class EditorSupport;
class QueryModel;
class TextExport;
class TextImport;

class frmimpformatos : public QDialog {
    Q_OBJECT
public:
    explicit frmimpformatos(QWidget *parent = nullptr);
    ~frmimpformatos() override;

    // The buttons cmdImportar(0) to cmdImportar(8).
    void Agregar();
    void Modificar();
    void Eliminar();
    void Detallar();
    void ImportarArchivo();
    void Aceptar();
    void Cancelar();
    void Salir();
    void ExportarArchivo();
    // Prints the stored positions of the selected format (fimporta.rpt); the
    // position window offers it.
    static void ImprimirFormato(qint32 gConfig, qint32 gFormato, QWidget *parent);

    qint32 gConfig() const { return m_gConfig; }
    qint32 gFormato() const { return m_gFormato; }
    bool BanderaModif() const { return m_banderaModif; }
    bool banderaimporta() const { return m_banderaimporta; }
    QString ArchivoImportar() const { return m_archivoImportar; }

    // The image the status icon shows (0 idle; 1 to 3 while a run goes).
    int animationImage() const { return m_image; }

public slots:
    void reject() override;

private:
    class RunMonitor;
    enum class State { Normal, Rename, Running };

    void buildControls();
    void selectTableType(int index);
    void loadFormats();
    void selectFormat(int row);
    void setState(State state);
    void setStatus(const QString &text);
    void resetStatus();
    void startAnimation();
    void stopAnimation();
    void showImage(int image);
    void statusTimerFired();
    // A run has ended: its status text, the status timer, the normal state.
    void afterRun(TransferOutcome outcome, bool import);

    State m_state = State::Normal;
    qint32 m_gConfig = 0;
    qint32 m_gFormato = 0;
    bool m_banderaModif = false;
    QString m_banderaCadena;
    bool m_banderaimporta = false;
    QString m_archivoImportar;
    int m_image = 0;
    bool m_selectingFormat = false;
    TextImport *m_import = nullptr;  // the run in course
    TextExport *m_export = nullptr;

    EditorSupport *m_editor = nullptr;
    QueryModel *m_formats = nullptr;
    QGroupBox *m_fraTipo = nullptr;
    QGroupBox *m_fraFormatos = nullptr;
    QComboBox *combotipo = nullptr;
    QTableView *grdimport = nullptr;
    QLineEdit *txtformato = nullptr;
    QLabel *lblEstado = nullptr;
    QLabel *lblimportacion = nullptr;
    QLabel *lblDe = nullptr;
    QLabel *lblTotalLineas = nullptr;
    QProgressBar *Progreso = nullptr;
    QLabel *picAnimacion = nullptr;
    QTimer *tmrlabel = nullptr;
    QTimer *tmrAnimacion = nullptr;
    QPushButton *cmdImportar[9] = {};
};

}  // namespace qvrs
