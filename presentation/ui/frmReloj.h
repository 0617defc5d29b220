// frmReloj: the wait window of the generation. 100 ms after it opens (so that
// it is painted first) it runs its work once and closes; meanwhile a clock
// turns, one picture further every 200 ms, and a bar counts the records
// written against the records of the declaration.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QPixmap>

#include <functional>
#include <vector>

class QLabel;
class QProgressBar;
class QTimer;

namespace qvrs {

class frmReloj : public QDialog {
    Q_OBJECT
public:
    explicit frmReloj(QWidget *parent = nullptr);
    ~frmReloj() override;

    // What runs once the window stands (the register's GenerarDiskette).
    void setWork(std::function<void()> work) { m_work = std::move(work); }

    // The records the text will hold, and those written so far. Writing
    // lets the event loop run every few dozen milliseconds, so the clock
    // keeps turning and the window keeps painting.
    void setTotal(qint64 total);
    void setWritten(qint64 written);
    qint64 total() const { return m_total; }
    qint64 written() const { return m_written; }

    // The clock's picture on show, 0 to frameCount() - 1.
    int frame() const { return m_frame; }
    int frameCount() const { return int(m_frames.size()); }
    bool working() const { return m_working; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void start();
    void nextFrame();
    void showProgress();

    QLabel *lblMensaje = nullptr;
    QLabel *imgReloj = nullptr;
    QProgressBar *BarraRegistros = nullptr;
    QTimer *tmrInicio = nullptr;
    QTimer *tmrAnimacion = nullptr;
    std::vector<QPixmap> m_frames;
    int m_frame = 0;
    std::function<void()> m_work;
    bool m_started = false;
    bool m_working = false;
    qint64 m_total = 0;
    qint64 m_written = 0;
    QElapsedTimer m_sinceEvents;
};

}  // namespace qvrs
