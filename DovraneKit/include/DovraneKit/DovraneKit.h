#pragma once

// Everything the shared library offers.

#include "DovraneKit/AppRules.h"
#include "DovraneKit/CrashSummary.h"
#include "DovraneKit/EnumSet.h"
#include "DovraneKit/FinderHelpers.h"
#include "DovraneKit/Geometry.h"
#include "DovraneKit/Json.h"
#include "DovraneKit/KeyNames.h"
#include "DovraneKit/KeyRule.h"
#include "DovraneKit/Keys.h"
#include "DovraneKit/MenuBarHiding.h"
#include "DovraneKit/PropertyList.h"
#include "DovraneKit/QuitOnClose.h"
#include "DovraneKit/RawEnum.h"
#include "DovraneKit/SnappingGeometry.h"
#include "DovraneKit/TaskbarGrouping.h"
#include "DovraneKit/TaskbarPrefs.h"
#include "DovraneKit/Text.h"
#include "DovraneKit/WindowAction.h"
#include "DovraneKit/WindowList.h"
