/*
 * Converts the moment to local time before taking its date or time, so 23:30 UTC gives the next
 * day's date at UTC+2.
 */
#include "document/DateTimeText.h"

QString formattedDateTime(DateTimeKind kind, const QDateTime &moment, const QLocale &locale)
{
    const QDateTime local = moment.toLocalTime();
    switch (kind) {
    case DateTimeKind::Date:
        return locale.toString(local.date(), QLocale::ShortFormat);
    case DateTimeKind::Time:
        return locale.toString(local.time(), QLocale::ShortFormat);
    case DateTimeKind::DateAndTime:
        return locale.toString(local, QLocale::ShortFormat);
    }
    return {};
}
