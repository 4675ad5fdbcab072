// A snapshot of a document's change state: whether it was edited, whether its meta information
// (window frame, split widths, selection, expansion, sort mode, lock delay) changed, and which
// secrets were selected. Taken before locking and given back after unlocking.
#pragma once

#include "store/Secret.h"

#include <vector>

class ChangeStateInformation
{
  public:
    ChangeStateInformation(bool edited, bool andMetaInformationChanged, std::vector<Secret::Ptr> andSelection)
        : wasEdited(edited), metaInfoChanged(andMetaInformationChanged), m_selection(std::move(andSelection))
    {
    }

    bool edited() const { return wasEdited; }
    bool metaInformationChanged() const { return metaInfoChanged; }
    const std::vector<Secret::Ptr> &selection() const { return m_selection; }

  private:
    const bool wasEdited;
    const bool metaInfoChanged;
    const std::vector<Secret::Ptr> m_selection;
};
