#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>

// What a folder import takes: the chosen folder and, when asked, its
// sub-folders (each to become a category), each with its files in name
// order. Paths are kept as the file system's bytes, so names that are not
// valid UTF-8 (GBK names from Windows) are opened as they are; names are
// shown decoded by the import rule (DecodeAnsiText). Symbolic links are
// followed, a folder already taken (a link back up, a loop) only once; what
// is not taken is listed as a problem with its reason, never left out
// silently. Needs no window and no database: it runs on a worker.
class TFolderScan
{
public:
    // Larger files are no articles: they are listed, not read.
    static constexpr qint64 MaxFileBytes = 32 * 1024 * 1024;

    struct File {
        QByteArray path;
        QString name;  // the file name, decoded
        QString shown; // its path as Problem shows it
        qint64 size = 0;
    };
    struct Folder {
        QByteArray path;
        QString name;    // the folder's name, decoded: the category's name
        int parent = -1; // index of the parent folder; -1 for the chosen one
        int depth = 0;   // levels below the chosen folder
        QList<File> files;
    };
    struct Problem {
        QString path; // shown relative to the chosen folder's parent
        QString reason;
    };
    struct Plan {
        QList<Folder> folders; // parents before their sub-folders
        QList<Problem> problems;
        qint64 fileCount = 0;
        bool stopped = false;
    };

    // subFolders: take the sub-folders down to maxDepth levels below the
    // chosen folder (deeper ones are listed as problems). stop is polled.
    static Plan Scan(const QByteArray &root, bool subFolders, int maxDepth, const std::atomic_bool &stop);
    // The number of sub-folders directly in a folder (links to folders
    // counted), 0 when it cannot be read.
    static int SubFolderCount(const QByteArray &root);
    // A path or name as shown to the user.
    static QString Shown(const QByteArray &bytes);
};
