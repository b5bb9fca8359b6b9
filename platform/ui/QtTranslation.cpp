/*
 * Loads Qt's qtbase_zh_CN translation into the application once, marking it by the translator's
 * object name.
 */
#include "platform/ui/QtTranslation.h"

#include "platform/error/LogCategories.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool LoadQtChineseTranslation()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    const QString name = QStringLiteral("qtbase_zh_CN");
    // A translator already installed by an earlier call is found by that name, so the file is not
    // loaded again.
    if (app->findChild<QTranslator *>(name, Qt::FindDirectChildrenOnly))
        return true;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto *translator = new QTranslator(app);
    translator->setObjectName(name);
    // A translator that fails to load or install is deleted, so the next call tries again.
    if (!translator->load(name, folder) || !QCoreApplication::installTranslator(translator)) {
        qCWarning(lcUi).noquote() << "Qt's Chinese translation" << name << "is missing in" << folder
                                  << "- standard dialogs stay in English";
        delete translator;
        return false;
    }
    return true;
}
