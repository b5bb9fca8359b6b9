/*
 * Runs the connection dialog on current and hands back only a changed result, so an empty return
 * stands for cancel or no change.
 */
#include "folianta/dialogs/SelectConnectionString.h"

#include "folianta/dialogs/TFrmConnEdit.h"

QString SelectConnectionString(const QString &current)
{
    TFrmConnEdit FrmConnEdit(nullptr);
    FrmConnEdit.setWindowTitle(QStringLiteral("数据连接配置..."));
    const QString edited = FrmConnEdit.EditConnString(current);
    return edited != current ? edited : QString();
}
