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
        : m_wasEdited(edited), m_metaInfoChanged(andMetaInformationChanged),
          m_selection(std::move(andSelection))
    {
    }

    bool edited() const { return m_wasEdited; }
    bool metaInformationChanged() const { return m_metaInfoChanged; }
    const std::vector<Secret::Ptr> &selection() const { return m_selection; }

  private:
    const bool m_wasEdited;
    const bool m_metaInfoChanged;
    const std::vector<Secret::Ptr> m_selection;
};
