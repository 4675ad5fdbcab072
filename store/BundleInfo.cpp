/*
 * Returns the version text that the build defines as QM_VERSION_STRING.
 */
#include "store/BundleInfo.h"

#ifndef QM_VERSION_STRING
#error "QM_VERSION_STRING must come from the build"
#endif

QString bundleShortVersionString()
{
    return QStringLiteral(QM_VERSION_STRING);
}
