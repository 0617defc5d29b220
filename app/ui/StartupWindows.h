// The windows of starting and ending: the start-up/about window, the welcome
// message, the one-time update window, the closing window and the help anchor.
#pragma once

#include "app/Process.h"

#include <QDialog>
#include <QWidget>

#include <memory>

class QLabel;
class QCheckBox;
class QPushButton;
class QTimer;

namespace qvrs {

// frmAcercaDe: start mode (comienzo = true) does the start-up work; about mode only shows.
class frmAcercaDe : public QDialog {
    Q_OBJECT
public:
    explicit frmAcercaDe(bool comienzo, QWidget *parent = nullptr);
    bool comienzo() const { return m_comienzo; }
    // Start mode: instance check, database creation and opening. False when
    // the program cannot go on: the message was shown and the end requested.
    bool runStartWork();
    // exec() in start mode: shows, works, waits for the timer.
    int exec() override;
    QTimer *timer() const { return m_timer; }

public slots:
    // Esc: in start mode the window goes by its timer only.
    void reject() override;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void restorePointer();

    bool m_comienzo;
    bool m_waitPointer = false;
    QLabel *m_lblInicializando = nullptr;
    QLabel *m_lblDerechos = nullptr;
    QLabel *m_lblVersion = nullptr;
    QLabel *m_lblRelease = nullptr;
    QTimer *m_timer = nullptr;
    bool m_worked = false;
};

class frmInicioMensaje : public QDialog {
    Q_OBJECT
public:
    explicit frmInicioMensaje(QWidget *parent = nullptr);
    ~frmInicioMensaje() override;
    QCheckBox *checkNoMostrar() const { return m_check; }
    QPushButton *btnInicio() const { return m_btnInicio; }

private:
    void inicio();
    std::unique_ptr<CMsgIni> m_msg;
    QCheckBox *m_check = nullptr;
    QPushButton *m_btnInicio = nullptr;
};

// frmActualizar: runs the one-time update when its timer fires, writes proceso.log.
class frmActualizar : public QWidget {
    Q_OBJECT
public:
    explicit frmActualizar(QWidget *parent = nullptr);
    QTimer *timer() const { return m_timer; }
    // The update itself (also run by the timer).
    void Actualizar();

signals:
    void finished();

private:
    QTimer *m_timer = nullptr;
    bool m_done = false;
};

// frmCerrando: compacts and runs the closing maintenance when first shown.
class frmCerrando : public QDialog {
    Q_OBJECT
public:
    explicit frmCerrando(QWidget *parent = nullptr);
    // The closing work reported a failure.
    bool failed() const { return m_failed; }
    // Shows the window and does the closing work. When the end of the process
    // was already asked for (the system terminates the program), the event
    // loops are leaving: the work is done at once, without waiting for the timer.
    int exec() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void work();
    QTimer *m_timer = nullptr;
    bool m_started = false;
    bool m_worked = false;
    bool m_failed = false;
};

// The closing steps of an ending that comes before the main window is up (the
// system terminates the program during start-up): compaction and closing
// maintenance when the databases are open, then the databases closed and the
// number format restored. A failure asks for the end with code 1.
void runClosingStepsWithoutMainWindow();

}  // namespace qvrs
