// The document window. Every input event it receives, apart from the pointer merely moving, entering
// or leaving and modifier keys alone, posts "UpdateAction": the documents restart their auto-save and
// auto-lock timers on it, so that a user at work is never locked out.
#pragma once

#include "platform/ui/Window.h"

class QuillMarigoldWindow : public platform::ui::Window
{
    Q_OBJECT
  public:
    using Window::Window;

    // Whether an event of the kind counts as the user's activity.
    static bool postsUpdateAction(platform::ui::EventKind kind);

  protected:
    void sendEvent(platform::ui::EventKind kind) override;
};
