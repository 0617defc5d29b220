// The report engine as the report viewer drives it: the window destination
// draws a preview inside a parent window, the printer destination prints.
#pragma once

#include "platform/Report.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class QPrinter;

namespace qvrs {

class ReportControl : public ReportEngine {
public:
    ReportControl() = default;
    ~ReportControl() override;

    // Where the preview is drawn: a child of `parent` at the given place (pixels).
    // `border` draws a frame around it.
    void setWindowParent(QWidget *parent) { m_windowParent = parent; }
    void setWindowPlacement(int left, int top, int width, int height) { m_placement = QRect(left, top, width, height); }
    void setWindowBorder(bool border) { m_windowBorder = border; }

    // The preview drawn by the last run to the window (null before).
    QWidget *previewWidget() const { return m_preview.data(); }

    // Every printer is handed to this before a job starts (tests point it at a file).
    static void setPrinterSetup(std::function<void(QPrinter &)> setup);

protected:
    bool showPreview() override;
    bool print() override;

private:
    QPointer<QWidget> m_windowParent;
    QRect m_placement;
    bool m_windowBorder = false;
    QPointer<QWidget> m_preview;
};

}  // namespace qvrs
