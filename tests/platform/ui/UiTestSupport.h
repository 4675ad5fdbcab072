// Shared set-up of the framework layer's tests: the test resource folder and small test classes.
#pragma once

#include "platform/ui/Document.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"

#include <QString>

#include <vector>

namespace uitest
{

inline QString resourceDir()
{
    return QStringLiteral(QM_SOURCE_DIR "/tests/platform/ui/resources");
}

// A window that records the kinds of the events it sees.
class RecordingWindow : public platform::ui::Window
{
  public:
    using Window::Window;
    std::vector<platform::ui::EventKind> seen;

  protected:
    void sendEvent(platform::ui::EventKind kind) override { seen.push_back(kind); }
};

class CustomView : public QWidget
{
  public:
    using QWidget::QWidget;
};

// A document whose content is one string.
class TextDocument : public platform::ui::Document
{
  public:
    QByteArray text;
    bool failWrite = false;
    QString windowNibName() const override { return QStringLiteral("TestWindow"); }
    bool readFromData(const QByteArray &data, const QString &) override
    {
        if (data.startsWith("bad"))
            return false;
        text = data;
        return true;
    }
    std::optional<QByteArray> dataOfType(const QString &) override
    {
        if (failWrite)
            return std::nullopt;
        return text;
    }
};

} // namespace uitest
