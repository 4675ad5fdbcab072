// The document's printing: the page-layout command and printing the selected secrets (or the
// whole visible tree) as one flowing text.
#include "document/Printout.h"
#include "document/QuillMarigoldDocument.h"

#include "platform/print/PagePrinter.h"
#include "platform/ui/PageLayoutSheet.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"

#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>

#include <memory>

namespace
{

// The hook lives in a function-local static, so it is built on first use and the setter and
// printDocument reach the same instance through the returned reference.
std::function<QPagedPaintDevice *()> &printDeviceForTesting()
{
    static std::function<QPagedPaintDevice *()> device;
    return device;
}

} // namespace

// The hook is shared by the whole program, not kept per document. Passing an empty function brings
// the dialog back, since printDocument tests the function before it calls it.
void QuillMarigoldDocument::setPrintDeviceForTesting(std::function<QPagedPaintDevice *()> device)
{
    printDeviceForTesting() = std::move(device);
}

bool QuillMarigoldDocument::canPrint() const
{
    platform::ui::Window *window = this->window();
    // A document without a window may still print. With one, an attached sheet blocks printing and
    // page layout, because both put up their own dialog as a sheet.
    return !m_locked && !(window && window->attachedSheet());
}

std::unique_ptr<QTextDocument> QuillMarigoldDocument::makePrintout() const
{
    const std::shared_ptr<SecretEnumerator> secrets =
        recursiveSelectedSecretsEnumerator(true, true, true, true);
    auto printout = std::make_unique<QTextDocument>();
    // Zero means that nothing was appended; the null result lets printDocument stop before it
    // shows a dialog.
    if (appendPrintout(*secrets, *printout) == 0)
        return nullptr;
    return printout;
}

void QuillMarigoldDocument::printDocument(QObject *)
{
    if (!canPrint()) {
        platform::ui::beep();
        return;
    }
    // What is printed is what the user sees, also of the entry being typed in.
    storeTextView();
    // Shared rather than unique, because the completion lambda below keeps a copy and can run
    // after this method has returned.
    std::shared_ptr<QTextDocument> printout = makePrintout();
    if (!printout)
        return; // nothing visible to print: nothing is shown
    const platform::print::PrintInfo info = printInfo();

    // With a hook set, no dialog appears. A hook that answers null prints nothing, and the method
    // still ends here.
    if (printDeviceForTesting()) {
        if (QPagedPaintDevice *device = printDeviceForTesting()())
            platform::print::printTextDocument(*printout, info, *device);
        return;
    }
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPageLayout(platform::print::pageLayoutOf(info));
    printer->setDocName(displayName());
    platform::ui::Window *window = this->window();
    auto *dialog = new QPrintDialog(printer.get(), window);
    // Becomes null if the document is destroyed while the dialog is up. Printing works from the
    // captured copies; only the error message needs the document.
    QPointer<QuillMarigoldDocument> self = this;
    const auto print = [self, dialog, printer, printout, info](int code) {
        dialog->deleteLater();
        if (code != QDialog::Accepted)
            return;
        // Only PDF output with a file name takes the private-file path below; PDF format with an
        // empty name still goes to the printer.
        if (printer->outputFormat() != QPrinter::PdfFormat || printer->outputFileName().isEmpty()) {
            platform::print::printTextDocument(*printout, info, *printer);
            return;
        }
        // Qt would write the file with the umask's mode: a private file instead, as exports are.
        const platform::files::SaveResult result = platform::print::printTextDocumentToPdf(
            *printout, info, printer->outputFileName(), printer->docName(), printer->resolution());
        if (!result.ok() && self)
            self->presentError(tr("The printout “%1” could not be saved.")
                                   .arg(QFileInfo(printer->outputFileName()).fileName()),
                               result.errorText);
    };
    // Without a window, or when the sheet cannot begin, the dialog runs modally and its code goes
    // through the same lambda, so clean-up and printing have one path.
    if (!window || !window->beginSheet(dialog, print))
        print(dialog->exec());
}

void QuillMarigoldDocument::runPageLayout(QObject *)
{
    if (!canPrint()) {
        platform::ui::beep();
        return;
    }
    platform::ui::Window *window = this->window();
    auto *sheet = new platform::ui::PageLayoutSheet(platform::print::pageLayoutOf(printInfo()), window);
    QPointer<QuillMarigoldDocument> self = this;
    const auto chosen = [self, sheet](int code) {
        // Read while the sheet still exists; the sheet is then disposed of on acceptance and on
        // cancelling alike.
        const QPageLayout layout = sheet->pageLayout();
        sheet->deleteLater();
        if (self && code == QDialog::Accepted)
            self->pageLayoutChosen(layout);
    };
    if (!window || !window->beginSheet(sheet, chosen))
        chosen(sheet->exec());
}

void QuillMarigoldDocument::pageLayoutChosen(const QPageLayout &layout)
{
    platform::print::PrintInfo info = printInfo();
    // The archived bytes serve as the comparison: accepting the sheet with nothing altered gives
    // equal bytes, and setPrintInfo is not called.
    const QByteArray before = info.archivedData();
    platform::print::applyPageLayout(info, layout);
    // Only a layout the user changed is a change of the document.
    if (info.archivedData() != before)
        setPrintInfo(info);
}
