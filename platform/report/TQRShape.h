#pragma once

#include "platform/report/TQRPrintable.h"

enum class TQRShapeType { qrsHorLine };

// A drawn shape; the report uses a thin horizontal rule through the middle
// of the shape's box.
class TQRShape : public TQRPrintable
{
    Q_OBJECT
public:
    using TQRPrintable::TQRPrintable;

    TQRShapeType Shape = TQRShapeType::qrsHorLine;

    void Print(TQRPage &page, const QRectF &band, int pageNumber) const override;
};
