// The window back end of the message service: modal boxes, inputs and file pickers.
#pragma once

#include "platform/Messages.h"

namespace qvrs {

class WidgetMessages : public MessageBackend {
public:
    Answer show(const ShownMessage &message) override;
    QString prompt(PromptKind kind, const ShownMessage &message, const QString &initial,
                   const QString &filter) override;
};

// Installs the window back end for the whole process (the program does it at start).
void installWidgetMessages();

}  // namespace qvrs
