// A second program on an article database, for the fault tests: it adds
// and edits articles through the data module, exactly as the article
// manager stores what its dialogs give it, and reports on standard output,
// flushed, every write whose call returned.
//
//   folianta-writer post <connection string>
//       Adds articles to category 1 until it is killed, one line per added
//       article: "<id>\t<title>\t<SHA-1 of the text, hex>".
//   folianta-writer mix <connection string> <name> <rounds> <field>
//       Each round reloads category 1, adds an article (author <name>) and
//       sets <field> of one of its own articles and of one added by someone
//       else: "ADD\t<id>\t<title>", "EDIT\t<id>\t<value>".
//   folianta-writer contend <connection string> <name> <rounds>
//       Each round reloads category 1 and sets the title of one of its
//       articles to "<name>:<round>": "EDIT\t<id>\t<title read>\t<title
//       written>" when stored, "CONFLICT\t<id>" when refused because
//       someone else changed it since it was read.
//   folianta-writer index <connection string>
//       Builds the full-text index of the database as the search bar does,
//       one line per status it shows ("STATUS\t<text>"), and "READY" when
//       the index is complete.
//
// Exit status 0 when done; 1 with the error on standard error.
#include "folianta/store/TFullTextSearch.h"
#include "folianta/store/TdmFolianta.h"
#include "platform/db/TADODataSet.h"
#include "platform/error/AppError.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QRandomGenerator>
#include <QStringList>
#include <cstdio>

namespace {

const QString kCategory = QStringLiteral("1");

void Report(const QString &line)
{
    std::fputs(qUtf8Printable(line + u'\n'), stdout);
    std::fflush(stdout);
}

void Connect(TdmFolianta &dm, const QString &connectionString)
{
    dm.SaveConnectionString(connectionString);
    if (!dm.ConnectSaved())
        throw AppError(QStringLiteral("cannot connect: ") + dm.LastError());
    dm.OpenBookList(kCategory);
}

// Appends an article to the open list and stores it; its new id.
QString AddArticle(TdmFolianta &dm, const QString &title, const QString &author, const QString &text)
{
    TADODataSet *books = dm.Books();
    books->Append();
    books->FieldByName(QStringLiteral("BOOK_NAME")).SetAsString(title);
    books->FieldByName(QStringLiteral("BOOK_AUTOR")).SetAsString(author);
    books->FieldByName(QStringLiteral("BOOK_DATE")).SetAsDate(QDate::currentDate());
    books->FieldByName(QStringLiteral("BOOK_GROUP")).SetAsString(kCategory);
    books->FieldByName(QStringLiteral("BOOK_MEMO")).SetAsString(text);
    dm.PostBook();
    return books->FieldByName(QStringLiteral("BOOK_ID")).AsString();
}

// Texts of many sizes, from a line to several database pages.
QString ArticleText(const QString &title)
{
    const int lines = QRandomGenerator::global()->bounded(1, 600);
    QString text;
    for (int i = 0; i < lines; ++i)
        text += title + QStringLiteral(" 第%1行的正文。\r\n").arg(i);
    return text;
}

void PostUntilKilled(const QString &connectionString)
{
    TdmFolianta dm(nullptr);
    Connect(dm, connectionString);
    const QString run = QString::number(QCoreApplication::applicationPid());
    for (int n = 0;; ++n) {
        const QString title = QStringLiteral("文章 %1-%2").arg(run).arg(n);
        const QString text = ArticleText(title);
        const QString id = AddArticle(dm, title, QString(), text);
        const QByteArray hash = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex();
        Report(id + u'\t' + title + u'\t' + QString::fromLatin1(hash));
    }
}

void Mix(const QString &connectionString, const QString &name, int rounds, const QString &field)
{
    TdmFolianta dm(nullptr);
    Connect(dm, connectionString);
    TADODataSet *books = dm.Books();
    QStringList own;
    auto *random = QRandomGenerator::global();
    const auto edit = [&](const QString &id, int round) {
        if (!books->Locate(QStringLiteral("BOOK_ID"), id))
            throw AppError(QStringLiteral("article %1 is not in the list").arg(id));
        const QString value = QStringLiteral("%1:%2:%3").arg(name).arg(round).arg(id);
        books->Edit();
        books->FieldByName(field).SetAsString(value);
        dm.PostBook();
        Report(QStringLiteral("EDIT\t%1\t%2").arg(id, value));
    };
    for (int round = 0; round < rounds; ++round) {
        // The other program's new articles come with the reloaded list.
        dm.OpenBookList(kCategory);
        const QString title = QStringLiteral("%1 的文章 %2").arg(name).arg(round);
        const QString id = AddArticle(dm, title, name, title);
        own << id;
        Report(QStringLiteral("ADD\t%1\t%2").arg(id, title));
        edit(own.at(random->bounded(int(own.size()))), round);
        QStringList others;
        const int idField = books->FieldIndex(QStringLiteral("BOOK_ID"));
        for (int row = 0; row < books->RecordCount(); ++row) {
            const QString other = books->TextAt(row, idField);
            if (!own.contains(other))
                others << other;
        }
        if (!others.isEmpty())
            edit(others.at(random->bounded(int(others.size()))), round);
    }
}

void Contend(const QString &connectionString, const QString &name, int rounds)
{
    TdmFolianta dm(nullptr);
    Connect(dm, connectionString);
    TADODataSet *books = dm.Books();
    auto *random = QRandomGenerator::global();
    for (int round = 0; round < rounds; ++round) {
        dm.OpenBookList(kCategory);
        books->SetRecNo(random->bounded(books->RecordCount()));
        const QString id = books->FieldByName(QStringLiteral("BOOK_ID")).AsString();
        const QString read = books->FieldByName(QStringLiteral("BOOK_NAME")).AsString();
        const QString written = QStringLiteral("%1:%2").arg(name).arg(round);
        books->Edit();
        books->FieldByName(QStringLiteral("BOOK_NAME")).SetAsString(written);
        try {
            dm.PostBook();
            Report(QStringLiteral("EDIT\t%1\t%2\t%3").arg(id, read, written));
        } catch (const AppError &error) {
            if (error.kind() != TErrorKind::RowChanged)
                throw;
            books->Cancel();
            Report(QStringLiteral("CONFLICT\t%1").arg(id));
        }
    }
}

int BuildIndex(const QString &connectionString)
{
    TdmFolianta dm(nullptr);
    Connect(dm, connectionString);
    TFullTextSearch *search = dm.FullText();
    QObject::connect(search, &TFullTextSearch::StatusChanged,
                     [](const QString &status) { Report(QStringLiteral("STATUS\t") + status); });
    QObject::connect(search, &TFullTextSearch::IndexReadyChanged, [](bool ready) {
        if (ready)
            QCoreApplication::quit();
    });
    search->Prepare();
    const int status = search->IndexReady() ? 0 : QCoreApplication::exec();
    Report(QStringLiteral("READY"));
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 3 && args[1] == QLatin1String("post")) {
            PostUntilKilled(args[2]);
        } else if (args.size() == 6 && args[1] == QLatin1String("mix")) {
            Mix(args[2], args[3], args[4].toInt(), args[5]);
        } else if (args.size() == 5 && args[1] == QLatin1String("contend")) {
            Contend(args[2], args[3], args[4].toInt());
        } else if (args.size() == 3 && args[1] == QLatin1String("index")) {
            return BuildIndex(args[2]);
        } else {
            std::fputs("usage: folianta-writer post CONNECTION | mix CONNECTION NAME ROUNDS FIELD"
                       " | contend CONNECTION NAME ROUNDS | index CONNECTION\n",
                       stderr);
            return 2;
        }
    } catch (const AppError &error) {
        std::fprintf(stderr, "folianta-writer: %s\n", qUtf8Printable(error.message()));
        return 1;
    }
    return 0;
}
