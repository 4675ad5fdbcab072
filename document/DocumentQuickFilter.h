// The quick filter: the search field's string hides every secret that does not match it, the first
// matching entry is selected with its first match highlighted, and emptying the string shows
// everything again with the selection of that moment. It is the search field's delegate and hears
// its view's clear button.
#pragma once

#include "document/QuillMarigoldSearchFilter.h"
#include "document/SearchFieldDelegate.h"
#include "store/RootSecret.h"
#include "store/Secret.h"

#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

class DocumentToolbar;
class EntryTextCache;
class QuillMarigoldOutlineView;
class QuillMarigoldSearchField;
class QuillMarigoldSearchText;
class QuillMarigoldTextView;
class SearchFieldView;
namespace platform::ui
{
class Window;
}

class DocumentQuickFilter : public SearchFieldDelegate
{
    Q_OBJECT
  public:
    // What the filter reads and changes of the document it filters.
    class Host
    {
      public:
        virtual const RootSecret::Ptr &rootSecret() const = 0;
        virtual platform::ui::Window *window() const = 0;
        virtual QuillMarigoldOutlineView *outlineView() const = 0;
        virtual QuillMarigoldTextView *textView() const = 0;
        virtual Secret::Ptr selectedSecret() const = 0;
        virtual std::vector<Secret::Ptr> selectedSecrets() const = 0;
        virtual void selectSecret(const Secret *secret) = 0;
        virtual void selectSecrets(const std::vector<Secret::Ptr> &secrets) = 0;
        virtual void storeTextView() = 0;
        virtual void updateSecret(Secret *secret, bool updateChildren) = 0;
        virtual void initExpansions(Secret *secret) = 0;
        // The toolbar, which holds the search item.
        virtual DocumentToolbar &toolbarController() = 0;
        // The plain texts of the entries, shared with Find; outlives the filter.
        virtual EntryTextCache &entryTextCache() = 0;

      protected:
        ~Host() = default;
    };

    explicit DocumentQuickFilter(Host &host);

    // The search item's view and field, from the window; the filter becomes the field's delegate
    // and hears the view's clear button.
    void setSearchViews(SearchFieldView *view, QuillMarigoldSearchField *field);
    SearchFieldView *searchItemView() const;
    QuillMarigoldSearchField *searchField() const;
    // Filters the tree by the search field's string, unless it equals the last one applied.
    void searchUsingSearchToolbarItem(QObject *sender) override;
    // Empties the field and shows everything at once.
    void clearSearchString(QObject *sender);
    void jumpToSearchFieldAction(QObject *sender);
    bool canJumpToSearchField() const;
    // Editing of the field ended by a key: the outline takes the focus.
    void tabInSearchFieldPressed() override;
    // The search field's own field editor (made on first use); null for any other client.
    QuillMarigoldSearchText *windowWillReturnFieldEditor(QWidget *window, QObject *client) override;
    // YES (true) when nothing below folder stayed visible.
    bool applySearchFilter(Secret *folder, const QString &searchString);
    const std::optional<QString> &oldSearchString() const { return m_oldSearchString; }
    const QuillMarigoldSearchFilter &searchFilter() const { return m_searchFilter; }

  private:
    Host &m_host;
    QPointer<SearchFieldView> m_searchItemView;
    QPointer<QuillMarigoldSearchField> m_searchField;
    QPointer<QuillMarigoldSearchText> m_searchText;
    std::optional<QString> m_oldSearchString;
    QuillMarigoldSearchFilter m_searchFilter;
};
