// Facts about the application bundle that the program reports about itself.
#pragma once

#include <QString>

// The application's short version ("major.minor"), the bundle's "CFBundleShortVersionString".
QString bundleShortVersionString();
