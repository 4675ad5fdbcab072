// The page-layout sheet of a document window: paper size, orientation and margins of a page layout,
// chosen window-modally. Qt's own page-setup dialog hands the user's choice to its printer only
// inside its blocking exec(), which a sheet never runs; this one answers the chosen layout itself.
#pragma once

#include <QDialog>
#include <QPageLayout>

#include <array>

class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QRadioButton;

namespace platform::ui
{

class PageLayoutSheet : public QDialog
{
    Q_OBJECT
  public:
    // Shows `layout`; margins in millimetres, or in inches where the locale measures in inches.
    explicit PageLayoutSheet(const QPageLayout &layout, QWidget *parent = nullptr);

    // The layout as the controls show it now. What the user left as it was keeps the given
    // layout's exact value (a margin is not rounded to the field's precision).
    QPageLayout pageLayout() const;

    QComboBox *paperSizeBox() const { return m_paper; }
    QRadioButton *portraitButton() const { return m_portrait; }
    QRadioButton *landscapeButton() const { return m_landscape; }
    // Left, top, right, bottom.
    QDoubleSpinBox *marginBox(int edge) const { return m_margins[size_t(edge)]; }
    QDialogButtonBox *buttons() const { return m_buttons; }

  private:
    QPageSize chosenPageSize() const;
    void updateMarginLimits();

    QPageLayout m_initial;
    QPageLayout::Unit m_unit;
    QComboBox *m_paper = nullptr;
    QRadioButton *m_portrait = nullptr;
    QRadioButton *m_landscape = nullptr;
    std::array<QDoubleSpinBox *, 4> m_margins{};
    std::array<double, 4> m_shownMargins{};
    QDialogButtonBox *m_buttons = nullptr;
};

} // namespace platform::ui
