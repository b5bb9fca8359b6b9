/*
 * Binds the main window's organising commands to the store classes. Each command checks its Can*
 * guard, asks the user through dialogs or TPrompt, and runs the work while a TWorkProgress dialog
 * is shown. Afterwards it brings the category tree and the article list up to date through
 * ReloadTree or ReopenList, and reports the result with Tell. Categories are carried between steps
 * as id text, because ReloadTree resets the model and indexes taken before it no longer hold;
 * NodeWithId finds a category again by its id. Drops from TGroupTreeModel enter through Dropped
 * and share MoveBooksTo and MoveGroupTo with the menu commands.
 */
#include "folianta/main/TOrganiseCommands.h"

#include "folianta/main/TBookGridModel.h"
#include "folianta/main/TFrmFoliantaExport.h"
#include "folianta/main/TFrmFoliantaSelGroup.h"
#include "folianta/main/TGroupTreeModel.h"
#include "folianta/main/TWorkProgress.h"
#include "folianta/print/TArticlePdf.h"
#include "folianta/store/TArticleSource.h"
#include "folianta/store/TDatabaseBackup.h"
#include "folianta/store/TFolderExport.h"
#include "folianta/store/TFolderImport.h"
#include "folianta/store/TFolderScan.h"
#include "folianta/store/TGroupMove.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADOConnection.h"
#include "platform/db/TADODataSet.h"
#include "platform/dbui/TDBGrid.h"
#include "platform/error/AppError.h"
#include "platform/net/RunOnWorker.h"
#include "platform/ui/TPrompt.h"
#include "platform/ui/TTreeView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <vector>

namespace {

// At most so many of the files an import leaves out are named in its
// message; the rest are counted.
constexpr int ProblemsShown = 50;

QString Shown(const QString &path)
{
    // Paths in messages use the platform's separators, so C:/a/b shows as C:\a\b on Windows.
    return QDir::toNativeSeparators(path);
}

} // namespace

TOrganiseCommands::TOrganiseCommands(Window window) : m_window(std::move(window)) {}

QString TOrganiseCommands::SelectedId() const
{
    const QModelIndex selected = m_window.tree->Selected();
    // When nothing is selected the result is an empty string, which NodeWithId then finds no node
    // for.
    return selected.isValid() ? selected.data(TGroupTreeModel::IdRole).toString() : QString();
}

QModelIndex TOrganiseCommands::NodeWithId(const QString &id) const
{
    const TGroupTree &tree = m_window.nodes->tree();
    // A linear scan over the tree's flat node list that returns the first node with that id, or
    // the invalid index when no node has it, for example after another program deleted it.
    for (int i = 0; i < tree.Count(); ++i)
        if (tree.GetNodeFromIndex(i)->id() == id)
            return m_window.nodes->indexFromNode(tree.GetNodeFromIndex(i));
    return {};
}

bool TOrganiseCommands::CanMoveBooks() const
{
    const TdmFolianta &dm = *m_window.dm;
    // Moving needs both datasets open and at least one article listed.
    return dm.Groups()->Active() && dm.Books()->Active() && !dm.Books()->IsEmpty();
}

bool TOrganiseCommands::CanUseCategory() const
{
    // A category command needs the categories open and a category selected in the tree.
    return m_window.dm->Groups()->Active() && m_window.tree->Selected().isValid();
}

bool TOrganiseCommands::CanExport() const
{
    return CanUseCategory() || CanMoveBooks();
}

bool TOrganiseCommands::CanBackup() const
{
    return m_window.dm->Groups()->Active();
}

void TOrganiseCommands::Tell(const QString &text, TMsgIcon icon)
{
    TPrompt::Instance().MessageBox(m_window.widget, text, QStringLiteral("提示"), icon, TMsgButtons::OK);
}

void TOrganiseCommands::MoveBooks()
{
    if (!CanMoveBooks())
        return;
    TADODataSet &list = *m_window.dm->Books();
    QList<int> rows;
    // Uses the selected grid rows; when none are selected, the dataset's current record stands in
    // for them.
    for (const QModelIndex &index : m_window.grid->selectionModel()->selectedRows())
        rows.append(index.row());
    if (rows.isEmpty())
        rows.append(list.RecNo());
    // BooksAt turns grid rows into the articles to move; when it yields none, nothing is asked.
    const QList<TBookMove::Book> books = m_window.books->BooksAt(rows);
    if (books.isEmpty())
        return;
    // One article is named by its BOOK_NAME at that row; several are only counted.
    const QString what = books.size() == 1
                             ? QStringLiteral("要移动的文章: “%1”")
                                   .arg(list.TextAt(rows.first(), list.FieldIndex(QStringLiteral("BOOK_NAME"))))
                             : QStringLiteral("要移动 %1 篇文章。").arg(books.size());
    TFrmFoliantaSelGroup dialog(m_window.widget, m_window.nodes, TMoveKind::Books, what);
    // The dialog opens at the category being shown, where the articles are now.
    dialog.SetCurrent(m_window.tree->Selected());
    if (dialog.exec() != QDialog::Accepted)
        return;
    MoveBooksTo(books, dialog.Target().data(TGroupTreeModel::IdRole).toString());
}

void TOrganiseCommands::MoveBooksTo(const QList<TBookMove::Book> &books, const QString &target)
{
    TBookMove::Result result;
    try {
        // The progress dialog lives only inside the try, so it is gone before any message appears.
        TWorkProgress progress(m_window.widget, QStringLiteral("移动文章"));
        result = TBookMove::Run(*m_window.dm, books, target, progress);
    } catch (const AppError &error) {
        // A failed write is recorded on the data module and then shown, without an offer to try
        // again.
        m_window.dm->RememberFailure("articles not moved", QStringLiteral("TMYBOOK"), QStringLiteral("修改"));
        m_window.showWriteFailure(m_window.widget, QStringLiteral("文章没有移动。"), false, error.message());
        return;
    }
    switch (result.outcome) {
    case TBookMove::Outcome::Unchanged:
    case TBookMove::Outcome::Cancelled:
        return;
    case TBookMove::Outcome::MissingTarget:
        Tell(QStringLiteral("目标分类已被删除(可能是另一个程序删除的)，文章没有移动。分类列表已重新读取。"),
             TMsgIcon::Warning);
        // The tree is re-read and the current selection is kept by id; when it is gone, the first
        // category is selected instead.
        ReloadTree(SelectedId());
        return;
    case TBookMove::Outcome::Moved:
        // The list is reopened because moved articles leave the category on show. Articles another
        // program took away are counted apart: 5 picked with 2 gone give moved 3 and missing 2.
        ReopenList();
        if (result.missing > 0)
            Tell(QStringLiteral("已移动 %1 篇文章。另有 %2 篇文章已被另一个程序移走或删除，没有移动。")
                     .arg(result.moved)
                     .arg(result.missing),
                 TMsgIcon::Information);
        return;
    }
}

void TOrganiseCommands::MoveGroup()
{
    if (!CanUseCategory())
        return;
    const QModelIndex node = m_window.tree->Selected();
    TFrmFoliantaSelGroup dialog(m_window.widget, m_window.nodes, TMoveKind::Category,
                                QStringLiteral("要移动的分类: [%1]").arg(node.data().toString()));
    // The dialog opens at the category's current parent.
    dialog.SetCurrent(node.parent());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // "-1" stands for the top level when the user picks the top instead of a category.
    MoveGroupTo(node.data(TGroupTreeModel::IdRole).toString(),
                dialog.ToTop() ? QStringLiteral("-1") : dialog.Target().data(TGroupTreeModel::IdRole).toString());
}

void TOrganiseCommands::MoveGroupTo(const QString &id, const QString &parent)
{
    // The name is read before the move, because the reload that may follow changes the tree; an id
    // that is no longer in the tree gives an empty name.
    const QString name = NodeWithId(id).data().toString();
    TGroupMoveRule::Result result;
    try {
        result = TGroupMove::Run(*m_window.dm, id, parent);
    } catch (const AppError &error) {
        m_window.dm->RememberFailure("category not moved", QStringLiteral("TMYGROUP"), QStringLiteral("修改"));
        m_window.showWriteFailure(m_window.widget, QStringLiteral("分类没有移动。"), false, error.message());
        return;
    }
    switch (result.verdict) {
    case TGroupMoveRule::Verdict::Allowed:
        // The moved category stays selected and its new parent is expanded, so it is visible in
        // its new place.
        ReloadTree(id, parent);
        return;
    case TGroupMoveRule::Verdict::Unchanged:
        // Nothing changed, so the tree is left as it is.
        return;
    case TGroupMoveRule::Verdict::MissingSource:
        Tell(QStringLiteral("分类 [%1] 已被删除(可能是另一个程序删除的)，没有移动。分类列表已重新读取。").arg(name),
             TMsgIcon::Question);
        ReloadTree(SelectedId());
        return;
    case TGroupMoveRule::Verdict::MissingTarget:
        Tell(QStringLiteral("目标分类已被删除(可能是另一个程序删除的)，分类 [%1] 没有移动。分类列表已重新读取。")
                 .arg(name),
             TMsgIcon::Question);
        ReloadTree(SelectedId());
        return;
    case TGroupMoveRule::Verdict::IntoOwnBranch:
        Tell(QStringLiteral("不能把分类 [%1] 移到它自己或它的下级分类之下!").arg(name), TMsgIcon::Question);
        // The move was refused and the tree was not touched, so it is not re-read.
        return;
    case TGroupMoveRule::Verdict::TooDeep:
        // The message names DeepestParentLevel as the depth limit.
        Tell(QStringLiteral(
                 "分类层数最多支持[ %1 ]层!\n\n分类 [%2] 连同它的下级分类移到那里以后会超过这个限制，没有移动。")
                 .arg(TGroupTree::DeepestParentLevel)
                 .arg(name),
             TMsgIcon::Question);
        return;
    }
}

void TOrganiseCommands::Dropped(const QString &format, const QByteArray &data, const QString &target)
{
    // The drop arrives from the event loop, after the drag ended; if the categories were closed in
    // between, it is ignored.
    if (!m_window.dm->Groups()->Active())
        return;
    // The format decides how the payload is read: a list of articles, or one category id as UTF-8.
    if (format == TGroupTreeModel::BooksDragFormat())
        MoveBooksTo(TBookGridModel::Decode(data), target);
    else if (format == TGroupTreeModel::CategoryDragFormat())
        MoveGroupTo(QString::fromUtf8(data), target);
}

void TOrganiseCommands::ReloadTree(const QString &select, const QString &expand)
{
    TTreeView &view = *m_window.tree;
    TGroupTreeModel &model = *m_window.nodes;
    // Expanded categories are remembered by id, because the indexes do not survive the rebuild.
    QSet<QString> expanded;
    for (int i = 0; i < model.tree().Count(); ++i) {
        const TGroupTree::Node *node = model.tree().GetNodeFromIndex(i);
        if (view.isExpanded(model.indexFromNode(node)))
            expanded.insert(node->id());
    }
    if (!expand.isEmpty())
        expanded.insert(expand);
    TADODataSet &groups = *m_window.dm->Groups();
    // Closing and opening the dataset re-reads the categories from the database before loadTree
    // builds the model from them.
    groups.Close();
    groups.Open();
    m_window.loadTree();
    for (int i = 0; i < model.tree().Count(); ++i) {
        const TGroupTree::Node *node = model.tree().GetNodeFromIndex(i);
        if (expanded.contains(node->id()))
            view.expand(model.indexFromNode(node));
    }
    QModelIndex target = NodeWithId(select);
    // When select is empty or gone, the first top-level category is used, as long as the tree has
    // any.
    if (!target.isValid() && model.rowCount() > 0)
        target = model.index(0, 0);
    // Every ancestor is expanded so that the selected category can be scrolled into view.
    for (QModelIndex up = target.parent(); up.isValid(); up = up.parent())
        view.expand(up);
    if (target.isValid()) {
        view.SetSelected(target);
        view.scrollTo(target);
    } else {
        // With an empty tree nothing can be selected, so the list is cleared through an invalid
        // node.
        m_window.listCategory(QModelIndex());
    }
}

void TOrganiseCommands::ReopenList()
{
    TADODataSet &list = *m_window.dm->Books();
    // The row is taken before listCategory reopens the list and moves the current record.
    const int row = list.RecNo();
    m_window.listCategory(m_window.tree->Selected());
    // The old row is clamped to the new list: row 7 with 5 records becomes 4; row 0 and an empty
    // list are left alone.
    if (row > 0 && list.RecordCount() > 0)
        list.SetRecNo(std::min(row, list.RecordCount() - 1));
}

void TOrganiseCommands::ImportFolder()
{
    if (!CanUseCategory())
        return;
    const QString folder = TPrompt::Instance().FolderName(m_window.widget, QStringLiteral("导入文件夹"));
    if (folder.isEmpty())
        return;
    // The scanner takes the folder as file-name bytes in the local encoding.
    const QByteArray root = QFile::encodeName(folder);
    const QModelIndex node = m_window.tree->Selected();
    const QString category = node.data().toString();
    const QString target = SelectedId();
    bool subFolders = false;
    // The question is asked only when the folder has subfolders; otherwise only the folder's own
    // files are imported.
    if (const int count = TFolderScan::SubFolderCount(root); count > 0) {
        const TModalResult answer = TPrompt::Instance().MessageBox(
            m_window.widget,
            QStringLiteral("文件夹“%1”中有 %2 "
                           "个子文件夹。\n\n要把子文件夹也导入吗?\n按[是]也导入子文件夹，每个子文件夹成为分类 [%3] "
                           "下的一个分类；按[否]只导入这个文件夹本身的文件；按[取消]不导入。")
                .arg(Shown(folder))
                .arg(count)
                .arg(category),
            QStringLiteral("提示"), TMsgIcon::Question, TMsgButtons::YesNoCancel);
        // Cancel, or closing the box, ends the command without importing.
        if (answer != TModalResult::mrYes && answer != TModalResult::mrNo)
            return;
        subFolders = answer == TModalResult::mrYes;
    }
    // The depth left below the selected category: with DeepestParentLevel 5 and a category at
    // level 2, maxDepth is 3.
    const int maxDepth = TGroupTree::DeepestParentLevel - m_window.nodes->nodeFromIndex(node)->level();
    TFolderImport::Result result;
    {
        TWorkProgress progress(m_window.widget, QStringLiteral("导入文件夹"));
        progress.Step(0, 0, QStringLiteral("正在查看文件夹“%1”...").arg(Shown(folder)));
        TFolderScan::Plan plan;
        // The scan runs on a worker thread and watches the same stop flag as the progress dialog,
        // so the user can stop it.
        RunOnWorker([&] { plan = TFolderScan::Scan(root, subFolders, maxDepth, progress.Stop()); }, progress.Stop());
        // A stopped scan ends the command without a message.
        if (plan.stopped || progress.Stop())
            return;
        if (plan.folders.isEmpty()) {
            // The first problem's reason explains why there is nothing to import; value(0) gives
            // an empty reason when there is none.
            Tell(QStringLiteral("不能导入文件夹“%1”: %2").arg(Shown(folder), plan.problems.value(0).reason),
                 TMsgIcon::Warning);
            return;
        }
        result = TFolderImport::Run(*m_window.dm, plan, target, progress);
    }
    // New categories, or a target that disappeared, need the tree re-read with the target
    // expanded. When only articles were added, reopening the list is enough.
    if (result.missingTarget || result.folders > 1)
        ReloadTree(target, target);
    else if (result.articles > 0)
        ReopenList();

    QStringList lines;
    if (result.missingTarget)
        lines << QStringLiteral("分类 [%1] 已被删除(可能是另一个程序删除的)，没有导入。").arg(category);
    else
        lines << QStringLiteral("已导入 %1 篇文章").arg(result.articles)
                     + (result.folders > 1 ? QStringLiteral("，新建了 %1 个分类。").arg(result.folders - 1)
                                           : QStringLiteral("。"));
    if (result.cancelled)
        lines << QStringLiteral("导入已取消: 文件夹“%1”和它之后的文件夹没有导入，已导入的文件夹都是完整的。")
                     .arg(result.stoppedAt);
    if (!result.failure.isEmpty())
        lines << QStringLiteral("导入在文件夹“%1”中止: %2 "
                                "这个文件夹和它之后的文件夹没有导入，已导入的文件夹都是完整的。\n详细信息: %3")
                     .arg(result.stoppedAt, m_window.dm->WriteFailureText(false), result.failure);
    if (!result.problems.isEmpty()) {
        lines << QString() << QStringLiteral("以下 %1 个文件或文件夹没有导入:").arg(result.problems.size());
        // At most ProblemsShown are listed: 120 problems give 50 lines and a count of 70 more.
        for (qsizetype i = 0; i < std::min<qsizetype>(result.problems.size(), ProblemsShown); ++i)
            lines << QStringLiteral("%1 — %2").arg(result.problems[i].path, result.problems[i].reason);
        if (result.problems.size() > ProblemsShown)
            lines << QStringLiteral("……另有 %1 个没有列出。").arg(result.problems.size() - ProblemsShown);
    }
    // Anything left out, cancelled or failed turns the message into a warning.
    const bool clean =
        result.problems.isEmpty() && !result.cancelled && result.failure.isEmpty() && !result.missingTarget;
    Tell(lines.join(u'\n'), clean ? TMsgIcon::Information : TMsgIcon::Warning);
}

void TOrganiseCommands::Export()
{
    if (!CanExport())
        return;
    TdmFolianta &dm = *m_window.dm;
    // The dialog is told which scopes have something to export right now.
    TFrmFoliantaExport dialog(m_window.widget, CanMoveBooks(), CanUseCategory());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const TExportScope scope = dialog.Scope();
    TBookRecord book;
    QList<TArticleSource::Folder> folders;
    // A single article is taken from the list's current record.
    if (scope == TExportScope::Article) {
        const auto field = [&dm](const char *name) {
            return dm.Books()->FieldByName(QString::fromLatin1(name)).AsString();
        };
        book = {field("BOOK_ID"), field("BOOK_NAME"), field("BOOK_AUTOR"), field("BOOK_DATE"), field("BOOK_MEMO")};
    } else {
        // The categories as the tree shows them, parents before children.
        const TGroupTree::Node *top = m_window.nodes->nodeFromIndex(m_window.tree->Selected());
        // A depth-first walk that keeps, for each node, the position of its parent in folders (-1
        // for the selected category). Children are pushed in reverse so they come out in tree
        // order: A with children B and C gives A(-1), B(0), B's children, then C(0).
        std::vector<std::pair<const TGroupTree::Node *, int>> pending{{top, -1}};
        while (!pending.empty()) {
            const auto [node, parent] = pending.back();
            pending.pop_back();
            folders.append({node->id(), node->caption(), parent});
            // Any scope other than Branch exports the selected category alone.
            if (scope != TExportScope::Branch)
                break;
            const int index = int(folders.size()) - 1;
            const TGroupTree::NodeList children = node->children();
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                pending.emplace_back(*child, index);
        }
    }

    try {
        if (dialog.Format() == TExportFormat::TextFiles) {
            const QString target = TPrompt::Instance().FolderName(m_window.widget, QStringLiteral("导出到文件夹"));
            if (target.isEmpty())
                return;
            const TFolderExport::Ask ask = [this](int count, const QString &example) {
                const TModalResult answer = TPrompt::Instance().MessageBox(
                    m_window.widget,
                    QStringLiteral("目标文件夹中已有 %1 "
                                   "个同名的文件或文件夹，例如“%2”。\n\n按[是]覆盖同名的文件；按[否]保留原有的文件，"
                                   "导出的文件另取新名；按[取消]不导出。")
                        .arg(count)
                        .arg(example),
                    QStringLiteral("提示"), TMsgIcon::Warning, TMsgButtons::YesNoCancel);
                // Yes overwrites, No keeps both with new names, and any other answer cancels the
                // export.
                return answer == TModalResult::mrYes  ? TFolderExport::Collision::Overwrite
                       : answer == TModalResult::mrNo ? TFolderExport::Collision::KeepBoth
                                                      : TFolderExport::Collision::Cancel;
            };
            TFolderExport::Result result;
            {
                TWorkProgress progress(m_window.widget, QStringLiteral("导出"));
                result = scope == TExportScope::Article ? TFolderExport::Run(book, target, progress, ask)
                                                        : TFolderExport::Run(dm, folders, target, progress, ask);
            }
            // Only failure and success are reported; any other outcome ends without a message.
            if (result.outcome == TFolderExport::Outcome::Failed)
                Tell(QStringLiteral("导出没有完成，文件夹“%1”保持原样。\n\n%2").arg(Shown(target), result.failure),
                     TMsgIcon::Warning);
            else if (result.outcome == TFolderExport::Outcome::Exported)
                Tell(QStringLiteral("已导出 %1 篇文章到文件夹“%2”。").arg(result.articles).arg(Shown(target)),
                     TMsgIcon::Information);
            return;
        }

        const QString target =
            TPrompt::Instance().SaveFileName(m_window.widget, QStringLiteral("导出为 PDF 文件"),
                                             QStringLiteral("PDF 文件(*.pdf)|*.pdf"), QStringLiteral("pdf"));
        if (target.isEmpty())
            return;
        TArticlePdf pdf(m_window.widget);
        int articles = 0;
        {
            TWorkProgress progress(m_window.widget, QStringLiteral("导出"));
            if (scope == TExportScope::Article) {
                pdf.Add(book.name, book.memo);
                articles = 1;
            } else if (!TArticleSource::ForEach(dm, folders, progress, [&](int, const TBookRecord &each) {
                           pdf.Add(each.name, each.memo);
                           ++articles;
                       })) {
                return;
            }
            // A PDF is written only when there is at least one article.
            if (articles > 0) {
                progress.Step(0, 0, QStringLiteral("正在写入 PDF 文件..."));
                pdf.Write(target);
            }
        }
        if (articles == 0)
            Tell(QStringLiteral("当前分类下没有文章，没有导出。"), TMsgIcon::Information);
        else
            Tell(QStringLiteral("已导出 %1 篇文章到“%2”。").arg(articles).arg(Shown(target)), TMsgIcon::Information);
    } catch (const AppError &error) {
        Tell(QStringLiteral("导出没有完成。\n\n%1").arg(error.message()), TMsgIcon::Warning);
    }
}

void TOrganiseCommands::Backup()
{
    if (!CanBackup())
        return;
    TADOConnection &connection = *m_window.dm->Connection();
    // Only file databases are copied; for a server the command only explains how to back it up.
    if (connection.IsServer()) {
        Tell(QStringLiteral("当前的文章库在 PostgreSQL 数据库服务器上，本程序不备份服务器上的数据库。\n\n"
                            "请用服务器自带的备份工具 pg_dump 备份，例如:\n"
                            "pg_dump -h 服务器 -p 端口 -U 用户 -F c -f 备份文件 数据库名"),
             TMsgIcon::Information);
        return;
    }
    const QString target = TPrompt::Instance().SaveFileName(
        m_window.widget, QStringLiteral("备份数据库"), QStringLiteral("数据库文件(*.mdb)|*.mdb|所有文件(*.*)|*.*"),
        QStringLiteral("mdb"), QFileInfo(connection.DatabaseFile()).absolutePath());
    if (target.isEmpty())
        return;
    TDatabaseBackup::Outcome outcome = TDatabaseBackup::Outcome::Cancelled;
    try {
        TWorkProgress progress(m_window.widget, QStringLiteral("备份数据库"));
        outcome = TDatabaseBackup::Run(connection, target, progress);
    } catch (const AppError &error) {
        Tell(error.message(), TMsgIcon::Warning);
        return;
    }
    // Only a finished backup is reported; any other outcome ends silently.
    if (outcome == TDatabaseBackup::Outcome::Done)
        Tell(QStringLiteral("数据库已备份到“%1”。\n\n备份是一个完整的数据库文件，可以用[打开数据库]打开。")
                 .arg(Shown(target)),
             TMsgIcon::Information);
}
