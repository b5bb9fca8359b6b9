/*
 * Gives a system-data label its text: the page number, or otherwise the current date and time in
 * the default locale.
 */
#include "platform/report/TQRSysData.h"

#include <QDateTime>
#include <QLocale>

QString TQRSysData::Text(int pageNumber) const
{
    if (Data == TQRSysDataType::qrsPageNumber)
        return QString::number(pageNumber);
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(now.time(), QLocale::LongFormat);
}
