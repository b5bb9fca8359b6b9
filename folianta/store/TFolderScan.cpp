/*
 * Scan works down from the chosen folder depth first, using an explicit stack of plan indices.
 * Each folder's entries are listed with readdir, sorted and stat'ed with links followed, then
 * become files, sub-folders or problems. plan.folders, identities and shownPaths grow together,
 * one entry per folder, and a folder's (device, inode) identity keeps it from being taken twice.
 * The stop flag is read once for each folder taken from the stack.
 */
#include "folianta/store/TFolderScan.h"

#include "platform/text/AnsiText.h"

#include <QCollator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

// name is the raw bytes used to open the entry; shown is its decoded form for the user.
struct Entry {
    QByteArray name;
    QString shown;
};

// The entries of a folder, "." and ".." left out; errno-style code on failure.
int ListFolder(const QByteArray &path, std::vector<Entry> &entries)
{
    DIR *dir = opendir(path.constData());
    if (!dir)
        return errno;
    // readdir returns null both at the end and on an error, so errno is reset before each call and
    // read afterwards to tell them apart.
    errno = 0;
    while (const dirent *entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            entries.push_back({name, TFolderScan::Shown(name)});
        errno = 0;
    }
    const int failure = errno;
    closedir(dir);
    return failure;
}

QString Reason(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QByteArray Join(const QByteArray &folder, const QByteArray &name)
{
    // Avoids a double slash when the folder already ends in one, so "/" and "x" give "/x".
    return folder.endsWith('/') ? QByteArray(folder + name) : QByteArray(folder + '/' + name);
}

// Device and inode name a folder whatever path reached it, so two links to one folder compare
// equal.
struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(const Identity &other) const { return device == other.device && inode == other.inode; }
};

} // namespace

QString TFolderScan::Shown(const QByteArray &bytes)
{
    return DecodeAnsiText(bytes);
}

int TFolderScan::SubFolderCount(const QByteArray &root)
{
    std::vector<Entry> entries;
    if (ListFolder(root, entries) != 0)
        return 0;
    struct stat info {};
    return int(std::count_if(entries.begin(), entries.end(), [&](const Entry &entry) {
        // stat follows links, so a link to a folder counts; an entry that cannot be stat'ed does
        // not.
        return stat(Join(root, entry.name).constData(), &info) == 0 && S_ISDIR(info.st_mode);
    }));
}

TFolderScan::Plan TFolderScan::Scan(const QByteArray &root, bool subFolders, int maxDepth, const std::atomic_bool &stop)
{
    Plan plan;
    QCollator collator;
    collator.setNumericMode(true);
    // Numeric mode puts "2" before "10". Names that show equal are ordered by their bytes, so the
    // order does not change from one run to the next.
    const auto byName = [&collator](const Entry &a, const Entry &b) {
        const int order = collator.compare(a.shown, b.shown);
        return order != 0 ? order < 0 : a.name < b.name;
    };

    QByteArray top = root;
    // Trailing slashes go but "/" stays. "/home/u/docs/" becomes "/home/u/docs", shown as "docs";
    // a path with no slash is shown whole.
    while (top.size() > 1 && top.endsWith('/'))
        top.chop(1);
    const QString rootShown = Shown(top.mid(top.lastIndexOf('/') + 1));
    const auto problem = [&plan](const QString &path, const QString &reason) { plan.problems.append({path, reason}); };

    struct stat info {};
    if (stat(top.constData(), &info) != 0) {
        problem(rootShown, QStringLiteral("无法打开文件夹: ") + Reason(errno));
        return plan;
    }
    if (!S_ISDIR(info.st_mode)) {
        problem(rootShown, QStringLiteral("不是文件夹"));
        return plan;
    }
    // identities is indexed like plan.folders for the walk up the parents; taken is searched for
    // any folder accepted so far.
    std::vector<Identity> identities{{info.st_dev, info.st_ino}}; // one per folder of the plan
    std::vector<Identity> taken{identities.front()};
    plan.folders.append({top, rootShown, -1, 0, {}});
    std::vector<QString> shownPaths{rootShown};

    // Depth first, in name order, so that a folder comes right before its
    // sub-folders and the categories are made in the order they are shown.
    std::vector<int> pending{0};
    while (!pending.empty()) {
        if (stop) {
            plan.stopped = true;
            return plan;
        }
        const int index = pending.back();
        pending.pop_back();
        // Copies, not references: appending sub-folders below can reallocate plan.folders and
        // shownPaths.
        const QByteArray folderPath = plan.folders[index].path;
        const QString folderShown = shownPaths[index];
        std::vector<Entry> entries;
        // The folder stays in the plan without files, so the import still makes its category.
        if (const int failure = ListFolder(folderPath, entries); failure != 0) {
            problem(folderShown, QStringLiteral("无法打开文件夹: ") + Reason(failure));
            continue;
        }
        std::sort(entries.begin(), entries.end(), byName);
        QList<int> children;
        for (const Entry &entry : entries) {
            const QByteArray path = Join(folderPath, entry.name);
            const QString shown = folderShown + u'/' + entry.shown;
            struct stat linked {};
            if (stat(path.constData(), &linked) != 0) {
                // Saved first, because lstat can overwrite errno. lstat then tells a link pointing
                // nowhere from an entry that cannot be read.
                const int failure = errno;
                struct stat own {};
                if (lstat(path.constData(), &own) == 0 && S_ISLNK(own.st_mode))
                    problem(shown, QStringLiteral("符号链接指向的文件不存在或无法访问"));
                else
                    problem(shown, QStringLiteral("无法读取: ") + Reason(failure));
                continue;
            }
            if (S_ISREG(linked.st_mode)) {
                // Sizes are shown in whole MB by integer division, so a file of 40.7 MB shows as
                // 40.
                if (linked.st_size > MaxFileBytes) {
                    problem(shown, QStringLiteral("文件太大(%1 MB，最多 %2 MB)")
                                       .arg(linked.st_size / (1024 * 1024))
                                       .arg(MaxFileBytes / (1024 * 1024)));
                    continue;
                }
                plan.folders[index].files.append({path, entry.shown, shown, qint64(linked.st_size)});
                ++plan.fileCount;
                continue;
            }
            if (!S_ISDIR(linked.st_mode)) {
                problem(shown, QStringLiteral("不是普通文件(设备、管道或套接字)"));
                continue;
            }
            // With subFolders off, folders are passed over without a problem being listed.
            if (!subFolders)
                continue;
            const Identity identity{linked.st_dev, linked.st_ino};
            // A folder seen before is a loop if it is the current folder or one of its parents,
            // found by walking the parent indices up to -1; otherwise another link reached it.
            if (std::find(taken.begin(), taken.end(), identity) != taken.end()) {
                bool ancestor = false;
                for (int up = index; up >= 0 && !ancestor; up = plan.folders[up].parent)
                    ancestor = identities[up] == identity;
                problem(shown, ancestor ? QStringLiteral("符号链接形成循环，指回上级文件夹")
                                        : QStringLiteral("已经从另一路径导入过这个文件夹"));
                continue;
            }
            const int depth = plan.folders[index].depth + 1;
            // With maxDepth 2, the chosen folder is depth 0 and folders down to depth 2 are taken;
            // one at depth 3 is listed, and nothing inside it is.
            if (depth > maxDepth) {
                problem(shown, QStringLiteral("超过分类层数的限制，这个文件夹(连同其中的文件)没有导入"));
                continue;
            }
            taken.push_back(identity);
            identities.push_back(identity);
            plan.folders.append({path, entry.shown, index, depth, {}});
            shownPaths.push_back(shown);
            children.append(int(plan.folders.size()) - 1);
        }
        // Popped first to last.
        for (auto child = children.crbegin(); child != children.crend(); ++child)
            pending.push_back(*child);
    }
    // plan.folders lists each folder directly followed by all of its sub-folders, in sorted order.
    return plan;
}
