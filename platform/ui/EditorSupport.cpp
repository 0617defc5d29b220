/*
 * Gives an editing window a column of picture buttons and its Esc and Enter keys. Commands added
 * through addButton run under RunReporting; showOnly chooses the visible buttons and updateDefault
 * makes the first visible button of the Enter order the default. Esc clicks the cancel button or
 * else the exit button, and Enter clicks the focused push button or else the first usable button
 * of the Enter order. Cancel and exit carry a property that abandonsEdit reads.
 */
#include "platform/ui/EditorSupport.h"

#include "platform/ErrorReport.h"
#include "platform/ui/WindowSupport.h"

#include <QFrame>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace qvrs {

namespace {
// Property set to true on the buttons given to setEscape; abandonsEdit reports whether a widget
// carries it.
const char *const kAbandons = "qvrsAbandonsEdit";
}

EditorSupport::EditorSupport(QWidget *window) : QObject(window), m_window(window)
{
    m_column = qvrs::buttonColumn(window, &m_layout);
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    // The shortcut fires only while focus is inside this window or its children.
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &EditorSupport::escape);
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto *enter = new QShortcut(QKeySequence(key), window);
        enter->setContext(Qt::WidgetWithChildrenShortcut);
        connect(enter, &QShortcut::activated, this, &EditorSupport::enter);
    }
}

QPushButton *EditorSupport::addButton(const char *objectName, const QString &tip, const QString &picture,
                                      std::function<void()> onClick)
{
    QPushButton *b = pictureButton(m_column, objectName, tip, picture);
    // The default is set only by updateDefault, so focus moving onto a button must not make it the
    // default.
    b->setAutoDefault(false);
    m_layout->addWidget(b);
    m_buttons.push_back(b);
    // A command that lets a failure escape reports it here: it must never
    // unwind through the event loop.
    if (onClick)
        connect(b, &QPushButton::clicked, this, [f = std::move(onClick)] { RunReporting(f); });
    return b;
}

void EditorSupport::addStretch()
{
    m_layout->addStretch(1);
}

void EditorSupport::setEscape(QPushButton *cancel, QPushButton *exit)
{
    m_cancel = cancel;
    m_exit = exit;
    markAbandoning(cancel);
    markAbandoning(exit);
}

void EditorSupport::setEnterOrder(std::initializer_list<QPushButton *> buttons)
{
    m_enterOrder.assign(buttons.begin(), buttons.end());
    updateDefault();
}

void EditorSupport::showOnly(std::initializer_list<QPushButton *> visible)
{
    for (QPushButton *b : m_buttons) {
        bool show = false;
        for (QPushButton *v : visible)
            show = show || v == b;
        b->setVisible(show);
    }
    // Visibility changed, so the default button is chosen again.
    updateDefault();
}

void EditorSupport::updateDefault()
{
    bool chosen = false;
    for (QPushButton *b : m_enterOrder) {
        // Visibility is judged relative to the window, so this works before it is shown. Example:
        // order {Aceptar, Salir} with Aceptar hidden makes Salir the default and clears Aceptar.
        const bool isDefault = !chosen && b && b->isVisibleTo(m_window);
        if (b)
            b->setDefault(isDefault);
        chosen = chosen || isDefault;
    }
}

void EditorSupport::escape()
{
    // Cancel wins when visible and enabled; with neither usable, Esc does nothing.
    if (m_cancel && m_cancel->isVisibleTo(m_window) && m_cancel->isEnabled())
        m_cancel->click();
    else if (m_exit && m_exit->isVisibleTo(m_window) && m_exit->isEnabled())
        m_exit->click();
}

void EditorSupport::enter()
{
    auto *focused = qobject_cast<QPushButton *>(m_window->focusWidget());
    if (focused && focused->isVisibleTo(m_window) && focused->isEnabled()) {
        focused->click();
        return;
    }
    // Unlike updateDefault, a disabled button here is skipped.
    for (QPushButton *b : m_enterOrder) {
        if (b && b->isVisibleTo(m_window) && b->isEnabled()) {
            b->click();
            return;
        }
    }
}

void EditorSupport::refuse(const QString &message, QWidget *focus, MessageKind kind)
{
    ShowMessage(message, kind);
    if (focus)
        focus->setFocus();
}

void EditorSupport::markAbandoning(QPushButton *button)
{
    if (button)
        button->setProperty(kAbandons, true);
}

bool EditorSupport::abandonsEdit(const QWidget *widget)
{
    return widget && widget->property(kAbandons).toBool();
}

}  // namespace qvrs
