/*
 * Turns the visible selected secrets into one text document and prints it, and lets the user edit
 * the page setup. Both commands pass the canPrint() gate first, then run their dialog as a sheet
 * on the document's window, or modally when no sheet can begin. Either way one callback takes the
 * dialog's result. A sheet's callback can run after the command has returned, so it captures
 * shared pointers, copies and a guarded pointer to this object instead of relying on locals.
 */
#include "document/DocumentPrinting.h"

#include "document/Printout.h"

#include "platform/print/PagePrinter.h"
#include "platform/ui/PageLayoutSheet.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"

#include <QFileInfo>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>

#include <memory>

namespace
{

std::function<QPagedPaintDevice *()> &printDeviceForTesting()
{
    // One slot for the whole process, shared by every DocumentPrinting. It stays set until
    // replaced; storing an empty function brings the print dialog back.
    static std::function<QPagedPaintDevice *()> device;
    return device;
}

} // namespace

DocumentPrinting::DocumentPrinting(Host &host, QObject *parent) : QObject(parent), m_host(host)
{
}

void DocumentPrinting::setPrintDeviceForTesting(std::function<QPagedPaintDevice *()> device)
{
    printDeviceForTesting() = std::move(device);
}

bool DocumentPrinting::canPrint() const
{
    platform::ui::Window *window = m_host.window();
    // A document without a window passes: its dialogs then run modally.
    return !m_host.isLocked() && !(window && window->attachedSheet());
}

std::unique_ptr<QTextDocument> DocumentPrinting::makePrintout() const
{
    // The last flag makes an empty selection stand for the whole visible tree.
    const std::shared_ptr<SecretEnumerator> secrets =
        m_host.recursiveSelectedSecretsEnumerator(true, true, true, true);
    auto printout = std::make_unique<QTextDocument>();
    if (appendPrintout(*secrets, *printout) == 0)
        return nullptr;
    return printout;
}

void DocumentPrinting::printDocument(QObject *)
{
    if (!canPrint()) {
        platform::ui::beep();
        return;
    }
    // What is printed is what the user sees, also of the entry being typed in.
    m_host.storeTextView();
    // Built only after storeTextView(), or the text just typed would be missing. Shared rather
    // than unique because the callback below must be copyable to fit a std::function.
    std::shared_ptr<QTextDocument> printout = makePrintout();
    if (!printout)
        return; // nothing visible to print: nothing is shown
    const platform::print::PrintInfo info = m_host.printInfo();

    if (printDeviceForTesting()) {
        // A factory that returns null prints nothing, and still no dialog appears.
        if (QPagedPaintDevice *device = printDeviceForTesting()())
            platform::print::printTextDocument(*printout, info, *device);
        return;
    }
    // The dialog holds only a raw pointer to the printer; the callback's shared copy keeps it
    // alive until the dialog has finished.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPageLayout(platform::print::pageLayoutOf(info));
    printer->setDocName(m_host.displayName());
    platform::ui::Window *window = m_host.window();
    auto *dialog = new QPrintDialog(printer.get(), window);
    QPointer<DocumentPrinting> self = this;
    const auto print = [self, dialog, printer, printout, info](int code) {
        dialog->deleteLater();
        if (code != QDialog::Accepted)
            return;
        if (printer->outputFormat() != QPrinter::PdfFormat || printer->outputFileName().isEmpty()) {
            platform::print::printTextDocument(*printout, info, *printer);
            return;
        }
        // Qt would write the file with the umask's mode: a private file instead, as exports are.
        const platform::files::SaveResult result = platform::print::printTextDocumentToPdf(
            *printout, info, printer->outputFileName(), printer->docName(), printer->resolution());
        // Only the error message needs this object, so printing goes ahead even if it has been
        // destroyed meanwhile.
        if (!result.ok() && self)
            self->m_host.presentError(
                platform::ui::localizedFormat(QStringLiteral("PrintoutNotSavedTitle"),
                                              {QFileInfo(printer->outputFileName()).fileName()}),
                result.errorText.isEmpty() ? platform::ui::localizedString(QStringLiteral("PrintoutNotMade"))
                                           : result.errorText);
    };
    // When no sheet begins, the modal dialog's code goes through the same callback, which also
    // disposes of the dialog.
    if (!window || !window->beginSheet(dialog, print))
        print(dialog->exec());
}

void DocumentPrinting::runPageLayout(QObject *)
{
    if (!canPrint()) {
        platform::ui::beep();
        return;
    }
    platform::ui::Window *window = m_host.window();
    auto *sheet =
        new platform::ui::PageLayoutSheet(platform::print::pageLayoutOf(m_host.printInfo()), window);
    QPointer<DocumentPrinting> self = this;
    const auto chosen = [self, sheet](int code) {
        const QPageLayout layout = sheet->pageLayout();
        sheet->deleteLater();
        if (self && code == QDialog::Accepted)
            self->pageLayoutChosen(layout);
    };
    if (!window || !window->beginSheet(sheet, chosen))
        chosen(sheet->exec());
}

void DocumentPrinting::pageLayoutChosen(const QPageLayout &layout)
{
    platform::print::PrintInfo info = m_host.printInfo();
    // Compared in archived form: OK on an untouched layout gives equal bytes, and setPrintInfo()
    // is not called.
    const QByteArray before = info.archivedData();
    platform::print::applyPageLayout(info, layout);
    // Only a layout the user changed is a change of the document.
    if (info.archivedData() != before)
        m_host.setPrintInfo(info);
}
