#pragma once

#include "folianta/store/TArticleSource.h"
#include "folianta/store/TBookRecord.h"

#include <QList>
#include <QString>

#include <functional>

class TdmFolianta;
class TOrganiseProgress;

// Writes articles as UTF-8 text files (TArticleFile) into a folder the user
// chose: one file per article, named after its title, and a sub-folder per
// category below the first, names made safe and unique (TUniqueFileNames).
//
// Nothing lands in the folder before the export is whole: the files are
// written into a hidden folder inside it first, then moved into place. Only
// then are names that the folder already holds found, and the user asked
// once whether to overwrite them, to give the new files other names or to
// export nothing. Cancel, a failure (a full disk, a read-only folder) or
// that answer leave the folder as it was. Folders already there are filled,
// never replaced; an entry of another kind (a file, a link) where a folder
// or file of the export goes is never touched: the export takes another
// name. Links in the folder are never followed.
class TFolderExport
{
public:
    enum class Collision { Overwrite, KeepBoth, Cancel };
    // How many names the folder already holds and one of them.
    using Ask = std::function<Collision(int count, const QString &example)>;

    enum class Outcome { Exported, Cancelled, Declined, Failed };
    struct Result {
        Outcome outcome = Outcome::Exported;
        int articles = 0;
        QString failure; // for the user, when Failed
    };

    // Files written on a worker at once: at most so many, or so many bytes
    // of text.
    static constexpr int BatchFiles = 200;
    static constexpr qint64 BatchBytes = 4 * 1024 * 1024;

    // The articles of the folders' categories (TArticleSource).
    static Result Run(TdmFolianta &dm, const QList<TArticleSource::Folder> &folders, const QString &target,
                      TOrganiseProgress &progress, const Ask &ask);
    // One article, as a file in target.
    static Result Run(const TBookRecord &book, const QString &target, TOrganiseProgress &progress, const Ask &ask);
};
