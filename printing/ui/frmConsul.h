// frmConsul: the one window in which every report is previewed and printed.
//
// The window that asks for a report prepares the engine of this window and
// then shows it modally:
//
//     frmConsul viewer(this);
//     ReportEngine &r = viewer.report();
//     r.clearFormulas();
//     r.setPassword(...); r.setConnect(...);
//     r.setReportFileName(programFile(QStringLiteral("cuestion.rpt")));
//     r.setSelectionFormula(...);
//     viewer.setHelpTopic(15);   // when the report has one
//     viewer.exec();
//
// On its first showing the window runs the report into its preview; one
// second later the buttons become usable.
#pragma once

#include "platform/Program.h"
#include "platform/ui/ReportControl.h"

#include <QDialog>

class QPushButton;
class QTimer;

namespace qvrs {

class frmConsul : public QDialog {
    Q_OBJECT
public:
    explicit frmConsul(QWidget *parent = nullptr);
    ~frmConsul() override;

    // The report engine of the window.
    ReportControl &report() { return m_report; }
    void setHelpTopic(int topic);

    // Shows the window maximised and modal; returns when it is closed.
    int exec() override;

    // True once the preview has been drawn and the waiting second has passed.
    bool isReady() const { return m_ready; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void activate();
    void placeControls();
    void buttonsReady();
    void Imprimir();
    void GuardarPDF();
    void Salir();
    void setBusyPointer();
    void setNormalPointer();

    ReportControl m_report;
    QPushButton *cmdImprimir = nullptr;
    QPushButton *cmdGuardarPDF = nullptr;
    QPushButton *cmdSalir = nullptr;
    QTimer *m_readyTimer = nullptr;
    bool m_activated = false;
    bool m_ready = false;
};

}  // namespace qvrs
