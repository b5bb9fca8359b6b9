#pragma once

#include "platform/report/TQRCustomLabel.h"

enum class TQRSysDataType { qrsDateTime, qrsPageNumber };

// A value the report knows while it lays a page out: the date and time
// (the locale's short date and long time) or the page number.
class TQRSysData : public TQRCustomLabel
{
    Q_OBJECT
public:
    using TQRCustomLabel::TQRCustomLabel;

    TQRSysDataType Data = TQRSysDataType::qrsPageNumber;

protected:
    QString Text(int pageNumber) const override;
};
