// Wiping: an array's own bytes become zeros; bytes it shares or borrows stay with their owner.
#include "platform/memory/Wipe.h"

#include <gtest/gtest.h>

using platform::memory::wipe;

TEST(Wipe, ZerosTheBytesInPlaceAndKeepsOthersBytes)
{
    QByteArray own("secret bytes");
    // Reading through constData does not detach, so this is the address of the array's own buffer.
    const char *where = own.constData();
    wipe(own);
    // "secret bytes" has 12 bytes; the size stays and only the contents change.
    EXPECT_EQ(own, QByteArray(12, '\0'));
    EXPECT_EQ(own.constData(), where) << "wiped in place, not in a copy";

    QByteArray first("shared secret");
    const QByteArray second = first;
    wipe(first);
    EXPECT_EQ(second, "shared secret") << "the other owner still reads its bytes";
    EXPECT_EQ(first.constData(), second.constData()) << "no copy made to be wiped";

    static const char borrowed[] = "borrowed";
    // fromRawData makes no copy: raw points straight at the constant array, which must not be
    // written.
    QByteArray raw = QByteArray::fromRawData(borrowed, 8);
    wipe(raw);
    EXPECT_STREQ(borrowed, "borrowed");

    QByteArray empty;
    wipe(empty);
    // A null array stays null; wiping allocates nothing.
    EXPECT_TRUE(empty.isNull());

    {
        QByteArray scoped("scoped");
        // The view reads the same memory without counting as a second owner. An ordinary copy
        // would share the buffer, and then the wipe would leave the bytes alone.
        const QByteArray view = QByteArray::fromRawData(scoped.constData(), scoped.size());
        {
            // The inner block ends the guard while scoped is still alive, so the view can look at
            // the wiped bytes.
            platform::memory::WipeOnExit guard(scoped);
        }
        EXPECT_EQ(view, QByteArray(6, '\0'));
    }
}

TEST(Wipe, ATextsOwnCodeUnitsToo)
{
    QString own = QString::fromUtf8("pässword"); // on the heap: a literal is read-only, no copy to wipe
    const QChar *where = own.constData();
    QString other = QString::fromUtf8("shared");
    const QString sharing = other;
    wipe(own);
    wipe(other);
    // Eight UTF-16 code units, although the text takes nine bytes in UTF-8.
    EXPECT_EQ(own, QString(8, QChar(0)));
    EXPECT_EQ(own.constData(), where);
    EXPECT_EQ(sharing, QStringLiteral("shared"));
}
