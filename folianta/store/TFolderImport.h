#pragma once

#include "folianta/store/TBookRecord.h"
#include "folianta/store/TFolderScan.h"

#include <QList>
#include <QString>

#include <optional>

class TdmFolianta;
class TOrganiseProgress;

// Takes the files of a scanned folder (TFolderScan) in as new articles: the
// chosen folder's into the target category, each sub-folder's into a new
// category below its parent folder's. One write transaction per folder,
// so a folder is in whole or not at all: Cancel or a failure leaves the
// folders before it imported and nothing of the folder it was at. The
// files are read and decoded, their rows written and each folder committed
// on a worker with a connection of its own (TOrganiseWorker), a batch at a
// time, while the window paints; Cancel is looked at between batches.
//
// A file becomes an article by the import rule of the article dialog (a
// byte-order mark, else UTF-8, else GB18030; line breaks CR LF): the title
// from the file name (without a last suffix of ASCII letters and digits,
// such as ".txt"), no author, today's date. A file written by the export
// (TArticleFile) gives back its title, author, date and text. Not taken,
// and listed: binary files (a sequence valid in no encoding tried, or
// control characters that text does not hold, NUL among them), empty files
// and files of blanks only, and files that cannot be read.
class TFolderImport
{
public:
    struct Result {
        int articles = 0;
        int folders = 0; // folders taken in whole
        QList<TFolderScan::Problem> problems;
        bool cancelled = false;
        bool missingTarget = false; // the target category was deleted meanwhile
        QString failure;            // the database's refusal that ended the import
        QString stoppedAt;          // the folder left out by Cancel or the failure
    };

    // A batch read on the worker: at most so many files or bytes.
    static constexpr int BatchFiles = 200;
    static constexpr qint64 BatchBytes = 4 * 1024 * 1024;

    static Result Run(TdmFolianta &dm, const TFolderScan::Plan &plan, const QString &target,
                      TOrganiseProgress &progress);

    // One file as an article, or why it is none; today: the date of plain
    // files. Safe to call on any thread.
    struct Read {
        std::optional<TBookRecord> book;
        QString problem;
    };
    static Read ReadFile(const TFolderScan::File &file, const QString &today);
    static QString TitleFromFileName(const QString &name);
};
