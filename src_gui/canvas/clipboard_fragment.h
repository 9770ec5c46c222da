#pragma once

#include <sapla2/base.h>
#include <sapla2/models.h>

#include <QJsonObject>
#include <QStringList>

namespace QtNodes {

/// At most this many nodes are pasted at once; a bigger fragment is refused.
inline constexpr int kMaxPastedNodes = 10000;

/** Checks a copied fragment read from the clipboard, which anyone may have written. A fragment
    of the wrong shape is refused whole, with the reason. Node objects whose model is neither in
    `library` nor a valid model of that name in their backup are left out (their model names go
    to `refusedModels`), and unknown statuses read as idle. */
sapla::Valid SanitizeFragment(
    QJsonObject& fragment, const sapla::NodeModelLibrary* library, QStringList& refusedModels);

} // namespace QtNodes
