/*
 * Enters the GUI's signal argument types in Qt's meta-type registry under the exact names that
 * string-based lookups use.
 */
#include "sapla_types.h"

void RegisterSaplaMetaTypes()
{
    qRegisterMetaType<TreeID>("TreeID");
    qRegisterMetaType<ModeFlags>("ModeFlags");
    qRegisterMetaType<SearchData>("SearchData");
    qRegisterMetaType<SearchData::Type>("SearchData::Type");
    qRegisterMetaType<SearchResults::Ptr>("SearchResults::Ptr");
    qRegisterMetaType<QtNodes::ClickedArea>("QtNodes::ClickedArea");
}
