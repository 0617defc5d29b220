/*
 * Keeps one process-wide registry of openers: a map from node key to editor, plus one slot each
 * for generation, diskette and print. Other windows fill it through the register and set calls.
 * The open, run and show calls invoke the stored function with the owner window, and return false
 * when the slot is empty. clear resets every slot at once.
 */
#include "declarations/ui/Sections.h"

#include <QHash>

namespace qvrs {

namespace {

struct Registry {
    QHash<QString, DeclarationSections::Opener> editors;
    DeclarationSections::Opener generate;
    DeclarationSections::Opener diskette;
    DeclarationSections::Opener print;
};

Registry &registry()
{
    // A function-local static, created on first use and shared by every caller.
    static Registry r;
    return r;
}

bool run(const DeclarationSections::Opener &f, QWidget *owner)
{
    // An empty std::function means nothing was registered, so nothing runs.
    if (!f)
        return false;
    f(owner);
    return true;
}

}  // namespace

void DeclarationSections::registerEditor(const QString &nodeKey, Opener opener)
{
    registry().editors.insert(nodeKey, std::move(opener));
}

bool DeclarationSections::hasEditor(const QString &nodeKey)
{
    // For an unknown key, value() returns an empty opener without inserting one, so this answers
    // false and leaves the map unchanged.
    return bool(registry().editors.value(nodeKey));
}

bool DeclarationSections::open(const QString &nodeKey, QWidget *owner)
{
    // A copy: the editor may register or clear entries while it runs.
    const Opener f = registry().editors.value(nodeKey);
    return run(f, owner);
}

void DeclarationSections::setGenerateCommand(Opener command)
{
    registry().generate = std::move(command);
}
bool DeclarationSections::runGenerateCommand(QWidget *owner)
{
    // A copy, for the same reason as in open: the command may replace its own slot while it runs.
    const Opener f = registry().generate;
    return run(f, owner);
}

void DeclarationSections::setGenerateDiskette(Opener command)
{
    registry().diskette = std::move(command);
}
bool DeclarationSections::runGenerateDiskette(QWidget *owner)
{
    const Opener f = registry().diskette;
    return run(f, owner);
}

void DeclarationSections::setPrintWindow(Opener window)
{
    registry().print = std::move(window);
}
bool DeclarationSections::showPrintWindow(QWidget *owner)
{
    const Opener f = registry().print;
    return run(f, owner);
}

void DeclarationSections::clear()
{
    // Assigning a fresh Registry empties the editor map and all three slots.
    registry() = Registry();
}

}  // namespace qvrs
