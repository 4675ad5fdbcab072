/*
 * Returns the version text fixed at build time by QM_SHORT_VERSION.
 */
#include "base/BundleInfo.h"

#include "qm/Version.h"

QString bundleShortVersionString()
{
    return QStringLiteral(QM_SHORT_VERSION);
}
