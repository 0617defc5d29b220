/*
 * Holds the process-wide WindowHost pointer, null until the main window registers one.
 */
#include "platform/ui/WindowHost.h"

namespace qvrs {

namespace {
WindowHost *g_host = nullptr;
}

WindowHost *WindowHost::instance()
{
    return g_host;
}

void WindowHost::setInstance(WindowHost *host)
{
    g_host = host;
}

}  // namespace qvrs
