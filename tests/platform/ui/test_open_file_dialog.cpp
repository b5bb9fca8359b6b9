#include "ModalDialogAnswerer.h"

#include "platform/ui/TQtPrompt.h"

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QtTest>

class TestOpenFileDialog : public QObject
{
    Q_OBJECT

    static const QString kFilter;

private slots:
    void nameFilters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("nameFilters");
        QTest::newRow("text files and all files")
            << kFilter
            << QStringList{QStringLiteral("文本文件(*.TXT) (*.TXT *.txt)"), QStringLiteral("所有文件(*.*) (*)")};
        QTest::newRow("several patterns") << QStringLiteral("Pictures|*.png; *.Jpg")
                                          << QStringList{QStringLiteral("Pictures (*.png *.PNG *.Jpg *.jpg *.JPG)")};
        QTest::newRow("a description without patterns is dropped")
            << QStringLiteral("Text|*.txt|All") << QStringList{QStringLiteral("Text (*.txt *.TXT)")};
    }

    void nameFilters()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, nameFilters);
        QCOMPARE(TQtPrompt::NameFilters(filter), nameFilters);
    }

    // The real dialog: lower-case ".txt" files count as text files, and
    // cancelling gives the empty text.
    void chooseAndCancel()
    {
        QTemporaryDir dir;
        for (const char *name : {"lower.txt", "UPPER.TXT", "other.dat"}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QStringList listed;
        QString title;
        TQtPrompt prompt;
        {
            ModalDialogAnswerer<QFileDialog> answer({[&](QFileDialog *dialog) {
                title = dialog->windowTitle();
                dialog->setDirectory(dir.path());
                auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
                QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 2);
                for (int row = 0; row < 2; ++row)
                    listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
                dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("lower.txt"));
                static_cast<QDialog *>(dialog)->accept();
            }});
            const QString chosen =
                prompt.OpenFileName(nullptr, QStringLiteral("导入文本内容"), kFilter, QStringLiteral("TXT"));
            QCOMPARE(title, QStringLiteral("导入文本内容"));
            listed.sort();
            QCOMPARE(listed, (QStringList{QStringLiteral("UPPER.TXT"), QStringLiteral("lower.txt")}));
            QCOMPARE(chosen, dir.filePath(QStringLiteral("lower.txt")));
        }

        ModalDialogAnswerer<QFileDialog> cancel({[](QFileDialog *dialog) { dialog->close(); }});
        QCOMPARE(prompt.OpenFileName(nullptr, QStringLiteral("导入文本内容"), kFilter, QStringLiteral("TXT")),
                 QString());
    }
};

const QString TestOpenFileDialog::kFilter = QStringLiteral("文本文件(*.TXT)|*.TXT|所有文件(*.*)|*.*");

QTEST_MAIN(TestOpenFileDialog)
#include "test_open_file_dialog.moc"
