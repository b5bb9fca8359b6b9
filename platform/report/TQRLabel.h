#pragma once

#include "platform/report/TQRCustomLabel.h"

// A fixed text: its caption.
class TQRLabel : public TQRCustomLabel
{
    Q_OBJECT
public:
    using TQRCustomLabel::TQRCustomLabel;

    QString Caption;

protected:
    QString Text(int pageNumber) const override;
};
