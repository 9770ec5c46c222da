#pragma once

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFlags>
#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/// The key of every tree: the file that holds it and its name within that file.
struct TreeID
{
    QString filePath;
    QString treeName;

    /** The file's last path component, "/", then the tree name. */
    QString toShortName() const { return QFileInfo(filePath).fileName() + "/" + treeName; }

    /** The absolute form of the file path, "/", then the tree name. */
    QString toFullName() const { return QFileInfo(filePath).absoluteFilePath() + "/" + treeName; }

    bool operator<(const TreeID& other) const
    {
        if (filePath != other.filePath)
            return filePath < other.filePath;
        return treeName < other.treeName;
    }
    bool operator==(const TreeID& other) const
    {
        return filePath == other.filePath && treeName == other.treeName;
    }
    bool operator!=(const TreeID& other) const { return !(*this == other); }
};

/** The 64-bit hash of a TreeID, the same for std and Qt containers. */
inline std::uint64_t TreeIDHash(const TreeID& id)
{
    const std::uint64_t hp = qHash(id.filePath, 0);
    const std::uint64_t hn = qHash(id.treeName, 0);
    return hp ^ (hn + 0x9E3779B9ULL + (hp << 6) + (hp >> 2));
}

inline size_t qHash(const TreeID& id, size_t seed = 0) noexcept
{
    return static_cast<size_t>(TreeIDHash(id)) ^ seed;
}

template <> struct std::hash<TreeID>
{
    size_t operator()(const TreeID& id) const noexcept
    {
        return static_cast<size_t>(TreeIDHash(id));
    }
};

inline QDebug operator<<(QDebug dbg, const TreeID& id)
{
    QDebugStateSaver saver(dbg);
    dbg.nospace() << "TreeID(" << id.filePath << ", " << id.treeName << ")";
    return dbg;
}

Q_DECLARE_METATYPE(TreeID)

/// The canvas switches a mode sets.
enum ModeFlag : std::uint32_t {
    NoFlags = 0,
    AllLocked = 1,
    AllNormalStyle = 2,
    AllConfigable = 4,
    ReorderOnStyle = 8,
    CopyPaste = 16,
    UndoRedo = 32,
    DropNode = 64,
    ContextMenuNode = 128,
    ModifyTreeId = 256,
};
Q_DECLARE_FLAGS(ModeFlags, ModeFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(ModeFlags)
Q_DECLARE_METATYPE(ModeFlags)

/// One node-search request as typed in the search bar.
struct SearchData
{
    Q_GADGET
public:
    enum Type : std::uint32_t {
        InstanceName = 0,
        NodeType = 1,
        PortName = 2,
    };
    Q_ENUM(Type)

    Type type = InstanceName;
    std::string text;

    bool operator==(const SearchData&) const = default;
};

inline QDataStream& operator<<(QDataStream& out, SearchData::Type type)
{
    return out << static_cast<quint32>(type);
}

inline QDataStream& operator>>(QDataStream& in, SearchData::Type& type)
{
    quint32 value = 0;
    in >> value;
    type = value <= SearchData::PortName ? static_cast<SearchData::Type>(value)
                                         : SearchData::InstanceName;
    return in;
}

Q_DECLARE_METATYPE(SearchData)

/// The hits of one node search; the focused hit is nodes[currentIndex].
struct SearchResults
{
    using Ptr = std::shared_ptr<SearchResults>;

    SearchData data;
    std::vector<std::uint32_t> nodes;
    std::int64_t currentIndex = -1;
};

Q_DECLARE_METATYPE(SearchResults::Ptr)

namespace QtNodes {

/// The part of a node's embedded widget that was double-clicked.
enum class ClickedArea : std::int32_t {
    kPreConditions = 0,
    kPostConditions = 1,
    kPortRemaps = 2,
    kDescription = 3,
    kNone = 4,
};

} // namespace QtNodes

Q_DECLARE_METATYPE(QtNodes::ClickedArea)

/** Registers the shared GUI types for queued signals; safe to call more than once. */
void RegisterSaplaMetaTypes();
