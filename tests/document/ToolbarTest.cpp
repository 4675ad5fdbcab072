// The document window's toolbar: its items and lists, the enabling rules, customization kept
// across windows and restarts, and the bookkeeping of the search and lock items.
#include "DocumentTestSupport.h"

#include "platform/ui/Toolbar.h"

#include <QTest>

using doctest::DocumentFixture;
using platform::ui::Toolbar;
using platform::ui::ToolbarItem;

using DocumentToolbar = DocumentFixture;

TEST_F(DocumentToolbar, DefaultItemsInOrder)
{
    QuillMarigoldDocument *document = makeDocument();
    Toolbar *bar = document->documentToolbar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->itemIdentifiers(), document->toolbarDefaultItemIdentifiers(bar));
}
