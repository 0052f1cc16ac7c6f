#pragma once
// Showing a page in the user's browser: a web address, or a file the
// program wrote (a web site). A desktop where no browser starts would leave
// the user with nothing, and its launcher may say so only seconds later:
// either way the user is told the address to open by hand.
#include <QString>

class QObject;

// Hands AAddress (a web address or a file's path) to the desktop. When no
// browser takes it, now or later, a warning names the address (a file as
// its file:// address). The later answer is heard while AContext lives.
void OpenInBrowser(const QString& AAddress, QObject* AContext);
