// A list whose rows tell assistive technology which of them are unavailable. Qt's own list rows
// report themselves enabled whatever their item's flags say, so a row shown greyed out would be
// announced as one that can be chosen; this list's rows report the state they show.
#pragma once

#include <QListWidget>
#include <QVector>

namespace platform::ui
{

class ItemStateList : public QListWidget
{
    Q_OBJECT
  public:
    explicit ItemStateList(QWidget *parent = nullptr);

  private:
    // Tells assistive technology about rows whose enabled state changed since it was last told.
    void announceStateChanges();

    QVector<bool> m_enabled; // each row's state as last announced
};

} // namespace platform::ui
