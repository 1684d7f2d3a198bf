/*
 * Makes a ShiftedClock whose whole-day offset leads from the real date to VELVENA_TODAY, or
 * returns null.
 */
#include "Clock.h"

namespace velvena {

std::unique_ptr<Clock> ClockFromEnvironment()
{
    const QDate today = QDate::fromString(qEnvironmentVariable("VELVENA_TODAY").trimmed(), Qt::ISODate);
    if (!today.isValid())
        return nullptr;
    return std::make_unique<ShiftedClock>(QDate::currentDate().daysTo(today));
}

} // namespace velvena
