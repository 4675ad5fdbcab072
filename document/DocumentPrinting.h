// The document's printing: the page-layout command and printing the selected secrets (or the
// whole visible tree) as one flowing text. The document owns one and reaches it through
// printing(); it reaches the document only through its Host.
#pragma once

#include "platform/print/PrintInfo.h"
#include "store/SecretEnumerator.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QPageLayout;
class QPagedPaintDevice;
class QTextDocument;
namespace platform::ui
{
class Window;
}

class DocumentPrinting : public QObject
{
    Q_OBJECT
  public:
    // What printing needs of the document (QuillMarigoldDocument implements it).
    class Host
    {
      public:
        // The window the dialogs attach to as sheets; null without one.
        virtual platform::ui::Window *window() const = 0;
        virtual bool isLocked() const = 0;
        // The document's page setup, and a changed one stored back as a change of the document.
        virtual const platform::print::PrintInfo &printInfo() = 0;
        virtual void setPrintInfo(const platform::print::PrintInfo &info) = 0;
        virtual std::shared_ptr<SecretEnumerator>
        recursiveSelectedSecretsEnumerator(bool recursive, bool onlyVisible, bool withFolders,
                                           bool allIfNoneSelected) const = 0;
        // The text view's text into the entry shown, so that what is printed is what is seen.
        virtual void storeTextView() = 0;
        // The printout's name.
        virtual QString displayName() const = 0;
        virtual void presentError(const QString &message, const QString &informative) = 0;

      protected:
        ~Host() = default;
    };

    explicit DocumentPrinting(Host &host, QObject *parent = nullptr);

    // Prints the selected secrets with their visible descendants (or, with nothing selected, the
    // whole visible tree) as one text after the print dialog on the window; nothing is shown
    // when there is nothing to print. Locked, or with a sheet attached: only a beep.
    void printDocument(QObject *sender);
    // The page-layout dialog on the window; a layout the user changed becomes the page setup.
    void runPageLayout(QObject *sender);
    // What the page-layout dialog's OK does with the chosen layout.
    void pageLayoutChosen(const QPageLayout &layout);
    // Unlocked and no sheet attached: printing and the page layout are offered.
    bool canPrint() const;
    // The printout of what printDocument prints, or null when there is nothing.
    std::unique_ptr<QTextDocument> makePrintout() const;
    // Test seam: printDocument prints onto this device instead of showing the print dialog.
    static void setPrintDeviceForTesting(std::function<QPagedPaintDevice *()> device);

  private:
    Host &m_host;
};
