#pragma once

#include <QFont>
#include <QString>

// Reports are laid out in dots of 1/1200 inch, whatever they are shown or
// printed on: a page is one description that the screen and the printer
// both draw by scaling, so the preview cannot differ from the printout.
namespace ReportUnits {

inline constexpr double DotsPerInch = 1200.0;
inline constexpr double DotsPerMm = DotsPerInch / 25.4;
inline constexpr double DotsPerPoint = DotsPerInch / 72.0;

inline double MmToDots(double mm)
{
    return mm * DotsPerMm;
}

// A font of family at points in report dots. Its size is set in pixels
// so that its metrics do not depend on any device's resolution.
QFont ReportFont(const QString &family, double points, bool bold = false);

} // namespace ReportUnits
