/*
 * Run reads the plan's folders in order, which lists each parent before its sub-folders, so a
 * sub-folder's category is made below a parent already committed. Each folder gets a transaction
 * of its own. Its files are taken in batches cut by count and bytes, ReadFile turns each file into
 * a record or a problem, and the records are written as rows with ids counted up from one NextId
 * call. The result, the groups list (one category per committed folder) and the done count are
 * shared by the worker lambda and the code around it.
 */
#include "folianta/store/TFolderImport.h"

#include "folianta/store/GroupRows.h"
#include "folianta/store/TArticleFile.h"
#include "folianta/store/TFullTextSearch.h"
#include "folianta/store/TOrganiseWorker.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADOConnection.h"
#include "platform/error/AppError.h"
#include "platform/error/LogCategories.h"
#include "platform/text/AnsiText.h"
#include "platform/text/BlankText.h"
#include "platform/text/ImportedText.h"

#include <QDate>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The whole file, or an errno-style code.
int ReadWhole(const QByteArray &path, QByteArray &bytes)
{
    // Not blocking: a file replaced by a pipe since the scan must not hang
    // the import.
    const int fd = open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // The guard closes the descriptor on every return below, the error returns included.
    const auto closeFile = qScopeGuard([fd] { close(fd); });
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return errno;
    // fstat looks at what was opened, not at what the scan saw at the path, so a directory or pipe
    // put there since gives EINVAL.
    if (!S_ISREG(info.st_mode))
        return EINVAL;
    if (info.st_size > TFolderScan::MaxFileBytes)
        return EFBIG;
    // The buffer starts at the size fstat gave, but reading goes on until read returns 0, so a
    // file that shrank ends short and is trimmed by the truncate below.
    bytes.resize(qsizetype(info.st_size));
    qsizetype got = 0;
    for (;;) {
        // A full buffer that has not reached end of file grows by 64 KiB; a file stat'ed at 100
        // bytes that grew to 150 reads 100, then resizes to 65636.
        if (got == bytes.size())
            bytes.resize(got + 65536); // it grew since
        const ssize_t n = read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;
        got += n;
        // Checked after every read, so a file still growing stops at the limit instead of being
        // read without end.
        if (got > TFolderScan::MaxFileBytes)
            return EFBIG;
    }
    bytes.truncate(got);
    return 0;
}

} // namespace

// Only a last suffix of at most 8 ASCII letters and digits, holding at least one letter, is taken
// off. "notes.txt" gives "notes". ".bashrc" (dot first), "report." (empty suffix), "v1.2" (no
// letter) and "a.b c" (a space) stay whole.
QString TFolderImport::TitleFromFileName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || name.size() - dot - 1 > 8 || dot == name.size() - 1)
        return name;
    bool letter = false;
    for (qsizetype i = dot + 1; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool isLetter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (!isLetter && !(c >= u'0' && c <= u'9'))
            return name;
        letter = letter || isLetter;
    }
    return letter ? name.left(dot) : name;
}

TFolderImport::Read TFolderImport::ReadFile(const TFolderScan::File &file, const QString &today)
{
    QByteArray bytes;
    if (const int failure = ReadWhole(file.path, bytes); failure != 0) {
        if (failure == EFBIG)
            return {std::nullopt,
                    QStringLiteral("文件太大(最多 %1 MB)").arg(TFolderScan::MaxFileBytes / (1024 * 1024))};
        if (failure == EINVAL)
            return {std::nullopt, QStringLiteral("不是普通文件")};
        return {std::nullopt, QStringLiteral("无法读取: ") + QString::fromLocal8Bit(std::strerror(failure))};
    }
    if (bytes.isEmpty())
        return {std::nullopt, QStringLiteral("空文件(0 字节)")};
    bool valid = false;
    // valid reports whether the bytes decoded. Line breaks are normalised first, so the export
    // format and the checks below all see the same text.
    const QString text = NormaliseLineBreaks(DecodeAnsiText(bytes, &valid));
    if (!valid)
        return {std::nullopt, QStringLiteral("二进制文件(有在 UTF-8 和 GB18030 中都无效的字节)")};
    // A file in the export's format is tried before the control-character check, so its record is
    // taken as written.
    if (std::optional<TBookRecord> exported = TArticleFile::Read(text))
        return {exported, QString()};
    if (HoldsBinaryControls(text))
        return {std::nullopt, QStringLiteral("二进制文件(含有 NUL 等文本中不会有的控制字符)")};
    if (IsBlankText(text))
        return {std::nullopt, QStringLiteral("只有空白字符")};
    // The title comes from the file's decoded name, and the date is the string Run made once. The
    // id stays empty until Run numbers the record.
    return {TBookRecord{QString(), TitleFromFileName(file.name), QString(), today, text}, QString()};
}

TFolderImport::Result TFolderImport::Run(TdmFolianta &dm, const TFolderScan::Plan &plan, const QString &target,
                                         TOrganiseProgress &progress)
{
    Result result;
    // The scan's problems come first. A file's problem is added only when its folder commits, so a
    // folder that was cancelled or failed reports none.
    result.problems = plan.problems;
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Indexed like plan.folders. An entry is set only after its folder commits, and a sub-folder
    // reads its parent's entry as the category to go under.
    std::vector<QString> groups(plan.folders.size());
    // Every folder's transaction, its files' reading and its commit run on
    // a worker, on a connection of its own; the window thread answers the
    // steps and shows them.
    TOrganiseWorker worker(dm, progress);
    // The full-text search learns of the folders that went in, whatever
    // ended the import.
    const auto tellFullText = qScopeGuard([&] {
        // The guard also runs on the failure return below, so rows committed before an error are
        // still reported.
        if (result.folders > 0)
            dm.FullText()->RowsWrittenInBulk();
    });
    // Names the first folder in case the worker throws before the loop begins; an empty plan
    // leaves it empty.
    if (!plan.folders.isEmpty())
        result.stoppedAt = plan.folders.first().name;
    try {
        worker.Run([&](TADOConnection &connection) {
            qint64 done = 0;
            for (qsizetype index = 0; index < plan.folders.size(); ++index) {
                const TFolderScan::Folder &folder = plan.folders[index];
                // A folder whose parent did not go in has no category to go
                // to; that happens only when the import stopped, which ends
                // this loop.
                result.stoppedAt = folder.name;
                const QString what = QStringLiteral("正在导入 %1").arg(folder.name);
                if (!worker.Step(done, plan.fileCount, what)) {
                    result.cancelled = true;
                    return;
                }
                QList<TFolderScan::Problem> problems;
                int articles = 0;
                connection.BeginTrans();
                // It rolls back whenever the lambda returns early (Cancel, missing target) or an
                // AppError leaves it; the guard is dismissed only after the commit.
                auto rollback = qScopeGuard([&connection] { connection.RollbackTrans(); });
                QString group;
                if (folder.parent < 0) {
                    // Read inside the transaction, as for a move.
                    if (!GroupShown(ReadGroupRows(connection), target)) {
                        result.missingTarget = true;
                        // Nothing was imported, so no folder counts as left out.
                        result.stoppedAt.clear();
                        return;
                    }
                    group = target;
                } else {
                    group = dm.AddGroupRow(connection, groups[size_t(folder.parent)], folder.name);
                }
                // Read inside the folder's transaction. Ids in the folder then run up from it, one
                // per article, and files that gave problems use none.
                qlonglong nextId = dm.NextId(IdKind::Book, connection).toLongLong();
                qsizetype first = 0;
                while (first < folder.files.size()) {
                    qsizetype end = first;
                    qint64 bytes = 0;
                    // The first file of a batch is always taken, even past BatchBytes. Sizes of 3,
                    // 2 and 1 MB give a batch of 3 MB (3+2 is over 4), then one of 2+1 MB.
                    while (end < folder.files.size() && end - first < BatchFiles
                           && (end == first || bytes + folder.files[end].size <= BatchBytes))
                        bytes += folder.files[end++].size;
                    QList<TBookRecord> books;
                    // Reading breaks off between files once the worker is stopped; the Step below
                    // then decides whether the partial batch is written.
                    for (qsizetype i = first; i < end && !worker.Stopped(); ++i) {
                        Read read = ReadFile(folder.files[i], today);
                        if (read.book) {
                            read.book->id = QString::number(nextId++);
                            books.append(*read.book);
                        } else {
                            problems.append({folder.files[i].shown, read.problem});
                        }
                    }
                    // A false Step leaves the batch unwritten, and the guard rolls the whole
                    // folder back.
                    if (!worker.Step(done + (end - first), plan.fileCount, what)) {
                        result.cancelled = true;
                        return;
                    }
                    dm.AddBookRows(connection, group, books);
                    articles += int(books.size());
                    // Every file of the batch counts, the problem files included, so the count can
                    // reach plan.fileCount.
                    done += end - first;
                    first = end;
                }
                connection.CommitTrans();
                rollback.dismiss();
                groups[size_t(index)] = group;
                result.articles += articles;
                ++result.folders;
                result.problems += problems;
            }
            // An empty stoppedAt marks every folder as done.
            result.stoppedAt.clear();
        });
    } catch (const AppError &error) {
        result.failure = error.message();
        // stoppedAt still names the folder whose transaction the error ended.
        dm.RememberFailure(qPrintable(QStringLiteral("folder import stopped at %1").arg(result.stoppedAt)),
                           QStringLiteral("TMYBOOK"), QStringLiteral("添加"));
        return result;
    }
    if (result.cancelled || result.missingTarget)
        return result;
    qCInfo(lcDb(), "imported %d articles from %d folders", result.articles, result.folders);
    return result;
}
