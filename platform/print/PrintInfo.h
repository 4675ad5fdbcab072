// A page setup (paper, orientation, margins, centring, scaling) as a value that archives as the
// platform's print-info object: class "NSPrintInfo" holding one dictionary of attributes.
//
// A page setup read from an archive keeps everything it came with (the attributes it does not
// model, their order, their types, shared objects, anything archived after the dictionary, the
// byte order), so that writing it back gives the same bytes; a changed attribute is written again
// in the form it was read in.
#pragma once

#include "platform/archive/Archiver.h"
#include "platform/archive/ClassRegistry.h"
#include "platform/archive/Foundation.h"
#include "platform/archive/Object.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace platform::print
{

enum class Orientation : qint64 { Portrait = 0, Landscape = 1 };

class PrintInfo final : public archive::Object
{
  public:
    // The platform's default page setup: the locale's paper (US Letter where the locale measures
    // in inches, A4 elsewhere), portrait, margins 72 left and right and 90 top and bottom, centred
    // horizontally and vertically, scaling 1.
    PrintInfo();

    const QString &paperName() const { return m_paperName; }
    void setPaperName(const QString &name) { m_paperName = name; }
    // In points.
    QSizeF paperSize() const { return m_paperSize; }
    void setPaperSize(QSizeF size) { m_paperSize = size; }
    Orientation orientation() const { return m_orientation; }
    void setOrientation(Orientation orientation) { m_orientation = orientation; }
    double topMargin() const { return m_topMargin; }
    void setTopMargin(double points) { m_topMargin = points; }
    double bottomMargin() const { return m_bottomMargin; }
    void setBottomMargin(double points) { m_bottomMargin = points; }
    double leftMargin() const { return m_leftMargin; }
    void setLeftMargin(double points) { m_leftMargin = points; }
    double rightMargin() const { return m_rightMargin; }
    void setRightMargin(double points) { m_rightMargin = points; }
    bool isHorizontallyCentered() const { return m_horizontallyCentered; }
    void setHorizontallyCentered(bool centered) { m_horizontallyCentered = centered; }
    bool isVerticallyCentered() const { return m_verticallyCentered; }
    void setVerticallyCentered(bool centered) { m_verticallyCentered = centered; }
    double scalingFactor() const { return m_scalingFactor; }
    void setScalingFactor(double factor) { m_scalingFactor = factor; }

    // An attribute as archived under `key` (also one that is not modelled above), or null.
    archive::ObjectPtr attribute(const QString &key) const;

    // The archive of this page setup alone, in the byte order it was read in (little-endian for a
    // new one).
    QByteArray archivedData() const;
    // The page setup archived in `data`, or nothing when it does not decode to one.
    static std::optional<PrintInfo> fromArchivedData(const QByteArray &data);

    // Foundation values, this class under "NSPrintInfo", and generic records for anything else
    // (a printer object, private classes), which are kept.
    static const archive::ClassRegistry &registry();
    // Adds the decoder of "NSPrintInfo" to a registry.
    static void registerClass(archive::ClassRegistry &registry);

    const archive::ClassChain &classChain() const override;
    void encodeWithCoder(archive::Archiver &coder) const override;

  private:
    enum Field {
        PaperName,
        PaperSize,
        Orientation_,
        TopMargin,
        BottomMargin,
        LeftMargin,
        RightMargin,
        HorizontallyCentered,
        VerticallyCentered,
        ScalingFactor,
        FieldCount
    };
    struct Values {
        QString paperName;
        QSizeF paperSize;
        Orientation orientation = Orientation::Portrait;
        double topMargin = 0, bottomMargin = 0, leftMargin = 0, rightMargin = 0;
        bool horizontallyCentered = false, verticallyCentered = false;
        double scalingFactor = 1;
    };

    static archive::ObjectPtr decode(archive::Unarchiver &coder, const archive::ClassChainPtr &chain);
    Values values() const;
    void setValues(const Values &values);
    static bool sameField(Field field, const Values &a, const Values &b);
    // The field's current value, as an object shaped like `original` when one is given.
    archive::ObjectPtr fieldObject(Field field, const archive::ObjectPtr &original) const;
    std::shared_ptr<archive::DictionaryObject> attributes() const;

    QString m_paperName;
    QSizeF m_paperSize;
    Orientation m_orientation = Orientation::Portrait;
    double m_topMargin = 90;
    double m_bottomMargin = 90;
    double m_leftMargin = 72;
    double m_rightMargin = 72;
    bool m_horizontallyCentered = true;
    bool m_verticallyCentered = true;
    double m_scalingFactor = 1;

    // What an archive held: its class chain, its dictionary, the modelled values as read from it
    // (to see what changed), where each modelled key stood, and any groups after the dictionary.
    archive::ClassChainPtr m_chain;
    std::shared_ptr<archive::DictionaryObject> m_readAttributes;
    Values m_readValues;
    std::array<qint64, FieldCount> m_readIndex{};
    std::vector<archive::Group> m_trailingGroups;
    archive::ByteOrder m_byteOrder = archive::ByteOrder::LittleEndian;
};

} // namespace platform::print
