#pragma once

#include <QDateTime>
#include <memory>

namespace velvena {

// Local wall-clock time; tests substitute a fixed one.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
};

class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime t) : m_now(std::move(t)) {}
    QDateTime now() const override { return m_now; }
    void set(const QDateTime &t) { m_now = t; }

private:
    QDateTime m_now;
};

// The wall clock moved to another day, the time of day running as usual: a generated salon's
// busiest day can be "today" for a demonstration or a measurement.
class ShiftedClock : public Clock {
public:
    explicit ShiftedClock(qint64 days) : m_days(days) {}
    QDateTime now() const override { return QDateTime::currentDateTime().addDays(m_days); }

private:
    qint64 m_days;
};

// VELVENA_TODAY=yyyy-MM-dd: the program's today is that day. Nothing (the real clock) when the
// variable is unset or not a date.
std::unique_ptr<Clock> ClockFromEnvironment();

} // namespace velvena
