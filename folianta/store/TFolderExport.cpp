#include "folianta/store/TFolderExport.h"

#include "folianta/store/TArticleFile.h"
#include "folianta/store/TOrganiseProgress.h"
#include "platform/error/AppError.h"
#include "platform/error/LogCategories.h"
#include "platform/net/RunOnWorker.h"
#include "platform/text/TUniqueFileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

const QString kSuffix = QStringLiteral(".txt");

QString Shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// What stands at a path, links not followed.
enum class Kind { None, Folder, Other };

Kind KindAt(const QString &path)
{
    struct stat info {};
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return Kind::None;
    return S_ISDIR(info.st_mode) ? Kind::Folder : Kind::Other;
}

// The export's files under construction: a hidden folder inside the chosen
// one, so that moving them into place is a rename on the same file system.
std::unique_ptr<QTemporaryDir> OpenStaging(const QString &target)
{
    auto staging = std::make_unique<QTemporaryDir>(QDir(target).filePath(QStringLiteral(".folianta-export-XXXXXX")));
    if (!staging->isValid())
        throw AppError(QStringLiteral("不能在文件夹“%1”中写入(%2)。请确认文件夹存在并且可以写入。")
                           .arg(Shown(target), staging->errorString()));
    return staging;
}

// A folder of the export in its parent's staging folder.
QString AddFolder(const QString &parentPath, TUniqueFileNames &names, const QString &name)
{
    const QString path = QDir(parentPath).filePath(names.Take(name));
    if (!QDir().mkdir(path))
        throw AppError(QStringLiteral("不能建立文件夹“%1”(磁盘可能已满，或没有写入权限)。").arg(Shown(path)));
    return path;
}

// An article's file at path, which no file holds yet.
void WriteFile(const QString &path, const TBookRecord &book)
{
    const QByteArray bytes = TArticleFile::Write(book);
    QFile file(path);
    const bool written =
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(bytes) == bytes.size() && file.flush();
    const QString why = file.errorString();
    file.close();
    if (!written || file.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("文件“%1”无法写入(%2)：磁盘可能已满，或没有写入权限。")
                           .arg(QFileInfo(path).fileName(), why));
}

QFileInfoList EntriesOf(const QString &folder)
{
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The names in the chosen folder (and in those of its folders the export
// fills) that an entry of the export would take.
void FindCollisions(const QString &from, const QString &to, QStringList &found)
{
    for (const QFileInfo &entry : EntriesOf(from)) {
        const QString destination = QDir(to).filePath(entry.fileName());
        const Kind there = KindAt(destination);
        if (there == Kind::None)
            continue;
        if (entry.isDir() && there == Kind::Folder)
            FindCollisions(entry.filePath(), destination, found);
        else
            found.append(destination);
    }
}

// Moves the staged entries into place as choice says for the names taken.
void MoveInto(const QString &from, const QString &to, TFolderExport::Collision choice)
{
    TUniqueFileNames names;
    for (const QFileInfo &present : EntriesOf(to))
        names.Reserve(present.fileName());
    for (const QFileInfo &entry : EntriesOf(from)) {
        QString destination = QDir(to).filePath(entry.fileName());
        const Kind there = KindAt(destination);
        const bool folder = entry.isDir();
        if (folder && there == Kind::Folder) {
            MoveInto(entry.filePath(), destination, choice);
            continue;
        }
        const bool replace = there == Kind::Other && !folder && choice == TFolderExport::Collision::Overwrite;
        if (there != Kind::None && !replace) {
            const QString name = entry.fileName();
            destination =
                QDir(to).filePath(folder ? names.Take(name) : names.Take(name.chopped(kSuffix.size()), kSuffix));
        }
        names.Reserve(QFileInfo(destination).fileName());
        // rename() replaces a file or a link in one step and never follows a
        // link.
        if (std::rename(QFile::encodeName(entry.filePath()).constData(), QFile::encodeName(destination).constData())
            != 0)
            throw AppError(QStringLiteral("不能把导出的文件放到“%1”(%2)。")
                               .arg(Shown(destination), QString::fromLocal8Bit(std::strerror(errno))));
    }
}

// Looking for the names taken and moving the files into place take a call
// to the file system for each file: on a worker, the window painting
// meanwhile. Once begun, the moving is not stopped, so that the folder is
// never left half filled.
TFolderExport::Result Finish(const QTemporaryDir &staging, const QString &target, const TFolderExport::Ask &ask,
                             int articles)
{
    std::atomic_bool quitting{false};
    QStringList collisions;
    RunOnWorker([&] { FindCollisions(staging.path(), target, collisions); }, quitting);
    TFolderExport::Collision choice = TFolderExport::Collision::KeepBoth;
    if (!collisions.isEmpty()) {
        choice = ask(int(collisions.size()), Shown(collisions.first()));
        if (choice == TFolderExport::Collision::Cancel)
            return {TFolderExport::Outcome::Declined, 0, QString()};
    }
    RunOnWorker([&] { MoveInto(staging.path(), target, choice); }, quitting);
    qCInfo(lcUi(), "exported %d articles to %s", articles, qUtf8Printable(target));
    return {TFolderExport::Outcome::Exported, articles, QString()};
}

TFolderExport::Result Failed(const AppError &error)
{
    qCWarning(lcUi(), "export failed: %s", qUtf8Printable(error.message()));
    return {TFolderExport::Outcome::Failed, 0, error.message()};
}

} // namespace

TFolderExport::Result TFolderExport::Run(TdmFolianta &dm, const QList<TArticleSource::Folder> &folders,
                                         const QString &target, TOrganiseProgress &progress, const Ask &ask)
{
    try {
        const std::unique_ptr<QTemporaryDir> staging = OpenStaging(target);
        // The folders first, so that a category without articles is one too.
        std::vector<QString> paths;
        std::vector<TUniqueFileNames> names(size_t(folders.size()));
        for (const TArticleSource::Folder &folder : folders) {
            const auto parent = size_t(folder.parent);
            paths.push_back(folder.parent < 0 ? staging->path() : AddFolder(paths[parent], names[parent], folder.name));
        }
        // The rows are read here, on the connection's thread; their files
        // are written on a worker a batch at a time, the window painting
        // meanwhile.
        int articles = 0;
        std::vector<std::pair<QString, TBookRecord>> batch;
        qint64 batchBytes = 0;
        const auto writeBatch = [&] {
            RunOnWorker(
                [&] {
                    for (size_t i = 0; i < batch.size() && !progress.Stop(); ++i)
                        WriteFile(batch[i].first, batch[i].second);
                },
                progress.Stop());
            articles += int(batch.size());
            batch.clear();
            batchBytes = 0;
        };
        const bool whole = TArticleSource::ForEach(dm, folders, progress, [&](int folder, const TBookRecord &book) {
            const auto index = size_t(folder);
            batch.emplace_back(QDir(paths[index]).filePath(names[index].Take(book.name, kSuffix)), book);
            batchBytes += book.memo.size() * qint64(sizeof(QChar));
            if (batch.size() >= size_t(BatchFiles) || batchBytes >= BatchBytes)
                writeBatch();
        });
        if (!whole || progress.Stop())
            return {Outcome::Cancelled, 0, QString()};
        writeBatch();
        if (progress.Stop())
            return {Outcome::Cancelled, 0, QString()};
        return Finish(*staging, target, ask, articles);
    } catch (const AppError &error) {
        return Failed(error);
    }
}

TFolderExport::Result TFolderExport::Run(const TBookRecord &book, const QString &target, TOrganiseProgress &progress,
                                         const Ask &ask)
{
    try {
        const std::unique_ptr<QTemporaryDir> staging = OpenStaging(target);
        TUniqueFileNames names;
        WriteFile(QDir(staging->path()).filePath(names.Take(book.name, kSuffix)), book);
        if (!progress.Step(1, 1, QStringLiteral("正在导出 %1").arg(book.name)))
            return {Outcome::Cancelled, 0, QString()};
        return Finish(*staging, target, ask, 1);
    } catch (const AppError &error) {
        return Failed(error);
    }
}
