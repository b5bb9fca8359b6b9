#pragma once

#include <QString>
#include <functional>

// Opens a file or link with the desktop's opener, like the shell's "open"
// verb. Tests replace the opener to see what would have been opened.
class TShell
{
public:
    using Opener = std::function<bool(const QString &target)>;

    // target: a local path or a URL. The result says whether the opener
    // took it; callers that ignore it may.
    static bool Open(const QString &target);
    // nullptr restores the desktop's opener.
    static void SetOpener(Opener opener);
};
