/*
 * Shows a page layout for editing and builds a new one from the controls. The constructor fills
 * the controls from the given layout, limits the margins to the paper and then records what the
 * margin boxes show. Changing the paper or orientation runs updateMarginLimits() again.
 * pageLayout() compares the boxes with the record, so that a margin the user left alone keeps its
 * exact value in points instead of the rounded one on display.
 */
#include "platform/ui/PageLayoutSheet.h"

#include "platform/ui/Resources.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace platform::ui
{

namespace
{

// The papers people print on, in the order print dialogs list them.
constexpr QPageSize::PageSizeId kPapers[] = {QPageSize::A3,         QPageSize::A4,        QPageSize::A5,
                                             QPageSize::B4,         QPageSize::B5,        QPageSize::Letter,
                                             QPageSize::Legal,      QPageSize::Executive, QPageSize::Tabloid,
                                             QPageSize::Envelope10, QPageSize::EnvelopeDL};

// Stands in the item data for the layout's own paper; QPageSize ids are not negative, so it cannot
// clash with a listed one.
constexpr int kCustomPaper = -1;

double pointsPer(QPageLayout::Unit unit)
{
    // A point is 1/72 inch and an inch is 25.4 mm, so a millimetre is about 2.835 points. Any unit
    // but inches counts as millimetres; m_unit is one of the two.
    return unit == QPageLayout::Inch ? 72.0 : 72.0 / 25.4;
}

} // namespace

PageLayoutSheet::PageLayoutSheet(const QPageLayout &layout, QWidget *parent)
    : QDialog(parent), m_initial(layout),
      m_unit(QLocale().measurementSystem() == QLocale::MetricSystem ? QPageLayout::Millimeter
                                                                    : QPageLayout::Inch)
{
    setWindowTitle(localizedString(QStringLiteral("Page Setup")));
    setAccessibleName(localizedString(QStringLiteral("Page Setup")));

    m_paper = new QComboBox(this);
    m_paper->setAccessibleName(localizedString(QStringLiteral("Paper size")));
    const QPageSize current = layout.pageSize();
    int currentIndex = -1;
    for (const QPageSize::PageSizeId id : kPapers) {
        const QPageSize size(id);
        // Compares sizes, not names, and the first match wins. The count is read before the item
        // is added, so it is that item's index: 1 for A4, after A3.
        if (currentIndex < 0 && size.isEquivalentTo(current))
            currentIndex = m_paper->count();
        m_paper->addItem(size.name(), int(id));
    }
    if (currentIndex < 0) {
        // A paper of its own (read from a file, or a printer's): offered first, as it is.
        const QSizeF points = current.size(QPageSize::Point);
        const QString name =
            current.name().isEmpty()
                ? localizedFormat(QStringLiteral("%@ × %@ pt"), {QString::number(qRound(points.width())),
                                                                 QString::number(qRound(points.height()))})
                : current.name();
        // Inserting at 0 moves the listed papers down by one, which is harmless here because none
        // of them matched.
        m_paper->insertItem(0, name, kCustomPaper);
        currentIndex = 0;
    }
    m_paper->setCurrentIndex(currentIndex);

    m_portrait = new QRadioButton(localizedString(QStringLiteral("&Portrait")), this);
    m_landscape = new QRadioButton(localizedString(QStringLiteral("&Landscape")), this);
    auto *orientation = new QButtonGroup(this);
    orientation->addButton(m_portrait);
    orientation->addButton(m_landscape);
    (layout.orientation() == QPageLayout::Landscape ? m_landscape : m_portrait)->setChecked(true);
    auto *orientationRow = new QHBoxLayout;
    orientationRow->addWidget(m_portrait);
    orientationRow->addWidget(m_landscape);
    orientationRow->addStretch(1);

    const QString suffix = m_unit == QPageLayout::Inch ? localizedString(QStringLiteral(" in"))
                                                       : localizedString(QStringLiteral(" mm"));
    const QMarginsF margins = layout.margins(m_unit);
    // Left, top, right, bottom: names, titles, m_margins, the limits and the points in
    // pageLayout() all use this order.
    const double values[] = {margins.left(), margins.top(), margins.right(), margins.bottom()};
    const QString names[] = {
        localizedString(QStringLiteral("Left margin")), localizedString(QStringLiteral("Top margin")),
        localizedString(QStringLiteral("Right margin")), localizedString(QStringLiteral("Bottom margin"))};
    const QString titles[] = {
        localizedString(QStringLiteral("L&eft:")), localizedString(QStringLiteral("&Top:")),
        localizedString(QStringLiteral("&Right:")), localizedString(QStringLiteral("&Bottom:"))};
    auto *marginGrid = new QGridLayout;
    for (int edge = 0; edge < 4; ++edge) {
        auto *box = new QDoubleSpinBox(this);
        box->setDecimals(m_unit == QPageLayout::Inch ? 2 : 1);
        box->setSingleStep(m_unit == QPageLayout::Inch ? 0.1 : 1.0);
        box->setSuffix(suffix);
        box->setAccessibleName(names[edge]);
        // A wide range for now, since the spin box's default maximum of 99.99 would cut a larger
        // margin in setValue(). updateMarginLimits() sets the real maximum below.
        box->setRange(0, 10000);
        box->setValue(values[edge]);
        m_margins[size_t(edge)] = box;
        auto *label = new QLabel(titles[edge], this);
        label->setBuddy(box);
        // Two edges to a row, each a label and a box: edge 3, the bottom, has its label in row 1,
        // column 2 and its box in column 3.
        marginGrid->addWidget(label, edge / 2, (edge % 2) * 2);
        marginGrid->addWidget(box, edge / 2, (edge % 2) * 2 + 1);
    }
    updateMarginLimits();
    // Recorded after rounding and limiting, as read back from the boxes; otherwise either would
    // look like an edit by the user.
    for (size_t edge = 0; edge < 4; ++edge)
        m_shownMargins[edge] = m_margins[edge]->value();

    auto *form = new QFormLayout;
    auto *paperLabel = new QLabel(localizedString(QStringLiteral("Paper &size:")), this);
    paperLabel->setBuddy(m_paper);
    form->addRow(paperLabel, m_paper);
    form->addRow(new QLabel(localizedString(QStringLiteral("Orientation:")), this), orientationRow);
    form->addRow(new QLabel(localizedString(QStringLiteral("Margins:")), this), marginGrid);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(m_buttons);

    // Connected last, so that filling the controls above does not call updateMarginLimits() before
    // the margin boxes exist.
    connect(m_paper, &QComboBox::currentIndexChanged, this, [this] { updateMarginLimits(); });
    // The two buttons exclude each other, so this one toggles on a change either way and the other
    // needs no connection.
    connect(m_portrait, &QRadioButton::toggled, this, [this] { updateMarginLimits(); });
}

QPageSize PageLayoutSheet::chosenPageSize() const
{
    const int id = m_paper->currentData().toInt();
    // The layout's own paper is handed back as it came, with its exact size and name.
    return id == kCustomPaper ? m_initial.pageSize() : QPageSize(QPageSize::PageSizeId(id));
}

void PageLayoutSheet::updateMarginLimits()
{
    // A margin can be at most as wide as the paper it lies on.
    QSizeF paper = chosenPageSize().size(QPageSize::Point) / pointsPer(m_unit);
    if (m_landscape->isChecked())
        paper.transpose();
    // Left and right are bound by the width, top and bottom by the height. A4 is 595 × 842 points,
    // so in portrait the left margin may reach 209.9 mm, in landscape 297.0 mm.
    const double limits[] = {paper.width(), paper.height(), paper.width(), paper.height()};
    // Lowering the maximum also pulls down a value above it, which pageLayout() then sees as
    // changed.
    for (size_t edge = 0; edge < 4; ++edge)
        m_margins[edge]->setMaximum(limits[edge]);
}

QPageLayout PageLayoutSheet::pageLayout() const
{
    const QMarginsF initial = m_initial.margins(QPageLayout::Point);
    const double initialPoints[] = {initial.left(), initial.top(), initial.right(), initial.bottom()};
    double points[4];
    for (size_t edge = 0; edge < 4; ++edge) {
        const double shown = m_margins[edge]->value();
        // Example: 20 points show as 7.1 mm, which would convert back to about 20.13. Unchanged,
        // the box yields the original 20.
        points[edge] = shown == m_shownMargins[edge] ? initialPoints[edge] : shown * pointsPer(m_unit);
    }
    // Starts with zero margins and zero minimum margins, so that no printer's minimum restricts
    // the values set below.
    QPageLayout layout(chosenPageSize(),
                       m_landscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                       QPageLayout::Point, QMarginsF());
    layout.setMode(QPageLayout::StandardMode);
    // The full rectangle already has the orientation applied, so width and height match the edges
    // as the user sees them.
    const QSizeF paper = layout.fullRect(QPageLayout::Point).size();
    // In standard mode setMargins() refuses the whole set when one margin is out of range. The
    // box's limit is rounded and can lie just above the paper: A5 is 420 points wide, shown as
    // 148.2 mm, which converts to about 420.09 and is cut to 420 here.
    layout.setMargins(QMarginsF(std::min(points[0], paper.width()), std::min(points[1], paper.height()),
                                std::min(points[2], paper.width()), std::min(points[3], paper.height())));
    return layout;
}

} // namespace platform::ui
