// Shared set-up of the document window's tests: private settings, the program's own resource
// folder, and a small tree with a window made from the real interface file.
#pragma once

#include "base/Prefs.h"
#include "document/QuillMarigoldDocument.h"
#include "document/QuillMarigoldOutlineView.h"
#include "platform/ui/DocumentController.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "support/PrivateSettings.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace doctest
{

inline Secret::Ptr add(const Secret::Ptr &parent, bool folder, const QString &name, bool expanded = false)
{
    auto secret = std::make_shared<Secret>(folder, name);
    secret->setExpandedFlag(expanded);
    parent->addChild(secret);
    return secret;
}

inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

class DocumentFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_settings.isValid());
        platform::ui::Resources::setDirectory(QStringLiteral(QM_SOURCE_DIR "/resources"));
    }

    void TearDown() override
    {
        for (platform::ui::Document *document : platform::ui::DocumentController::shared().documents())
            document->close();
        delete m_document;
        flushDeletes();
        platform::ui::Resources::setDirectory({});
    }

    // root ─ A (expanded) ─ A1, AB (expanded) ─ AB1
    //      ─ B ─ B1
    //      ─ E
    void buildTree(const RootSecret::Ptr &root)
    {
        s["A"] = add(root, true, "A", true);
        s["A1"] = add(s["A"], false, "A1");
        s["AB"] = add(s["A"], true, "AB", true);
        s["AB1"] = add(s["AB"], false, "AB1");
        s["B"] = add(root, true, "B");
        s["B1"] = add(s["B"], false, "B1");
        s["E"] = add(root, false, "E");
    }

    // A document (of the test's own class, when it names one) with the tree, its window loaded
    // from the interface file and set up.
    template <class DocumentClass = QuillMarigoldDocument>
    DocumentClass *makeDocument(bool withTree = true, bool show = true)
    {
        auto *document = new DocumentClass;
        m_document = document;
        if (withTree)
            buildTree(m_document->rootSecret());
        QString error;
        EXPECT_TRUE(m_document->makeWindowControllers(&error)) << error.toStdString();
        if (show && m_document->window())
            m_document->window()->show();
        if (withTree)
            m_document->initExpansions(m_document->rootSecret().get());
        return document;
    }

    void setBool(const oxel::SettingKey &key, bool value)
    {
        oxel::prefsSetBool(value, oxel::settingKey(key), true);
    }

    std::map<std::string, Secret::Ptr> s;
    QuillMarigoldDocument *m_document = nullptr;

  private:
    qmtest::PrivateSettings m_settings;
};

} // namespace doctest
