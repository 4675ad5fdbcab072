// The current date, time, or date and time as the user writes them: the short forms of the
// user's locale (the desktop has no separate calendar-format settings).
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

enum class DateTimeKind { Date, Time, DateAndTime };

QString formattedDateTime(DateTimeKind kind, const QDateTime &moment, const QLocale &locale);
