#include "blackboard_model.h"

#include "utils/utils.h"

#include <QFont>
#include <QHash>
#include <QSet>

#include <vector>

namespace {

constexpr Qt::ItemFlags kReadOnly = ~(Qt::ItemIsEditable | Qt::ItemIsDragEnabled);

QStandardItem* MakeItem(const QString& text, bool first)
{
    auto* item = new QStandardItem(text);
    item->setToolTip(PlainTextToolTip(text));
    item->setFlags(item->flags() & kReadOnly);
    QFont font = item->font();
    font.setWeight(first ? QFont::Bold : QFont::Normal);
    font.setPointSize(10);
    item->setFont(font);
    return item;
}

void SetValueText(QStandardItem* item, const QString& text)
{
    item->setText(text);
    item->setToolTip(PlainTextToolTip(text));
}

QString ValueText(const sapla::Monitor::Blackboard& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_boolean() || value.is_number())
        return QString::fromStdString(value.dump());
    return {}; // null, binary data
}

// The rows of an array have no keys of their own: its elements are listed under their index.
QString ElementKey(std::size_t index)
{
    return QStringLiteral("[%1]").arg(index);
}

} // namespace

BlackboardModel::BlackboardModel(QObject* parent)
    : QStandardItemModel(parent)
{
    setColumnCount(2);
    setHorizontalHeaderLabels({ QStringLiteral("Key"), QStringLiteral("value") });
    _root_item = new QStandardItem();
    _root_item->setFlags(_root_item->flags() & kReadOnly);
    appendRow(_root_item);
}

void BlackboardModel::setBlackboard(sapla::Monitor::Blackboard blackboard)
{
    merge(_root_item, blackboard, true, 0);
}

void BlackboardModel::merge(
    QStandardItem* parent, const sapla::Monitor::Blackboard& value, bool first, int depth)
{
    // The keys that the value brings, in the order they are merged.
    std::vector<std::pair<QString, const sapla::Monitor::Blackboard*>> members;
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            members.emplace_back(QString::fromStdString(it.key()), &it.value());
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i)
            members.emplace_back(ElementKey(i), &value[i]);
    }

    QSet<QString> incoming;
    for (const auto& member : members)
        incoming.insert(member.first);
    for (int row = parent->rowCount() - 1; row >= 0; --row) {
        if (!incoming.contains(parent->child(row, 0)->text()))
            parent->removeRow(row);
    }

    // The rows that stay, by key (the first of equal keys, as a search in row order finds it).
    QHash<QString, int> rows;
    for (int row = parent->rowCount() - 1; row >= 0; --row)
        rows.insert(parent->child(row, 0)->text(), row);

    for (const auto& [key, member] : members) {
        QStandardItem* keyItem = nullptr;
        QStandardItem* valueItem = nullptr;
        if (const auto found = rows.constFind(key); found != rows.constEnd()) {
            keyItem = parent->child(*found, 0);
            valueItem = parent->child(*found, 1);
        } else {
            keyItem = MakeItem(key, first);
            valueItem = MakeItem(QString(), first);
            parent->appendRow({ keyItem, valueItem });
        }
        if (member->is_object() || member->is_array()) {
            // The decoder bounds the depth of what arrives; the merge keeps to the same bound.
            if (depth + 1 < sapla::Monitor::kMaxBlackboardDepth)
                merge(keyItem, *member, false, depth + 1);
            SetValueText(valueItem, QString());
        } else {
            keyItem->removeRows(0, keyItem->rowCount()); // was an object before
            SetValueText(valueItem, ValueText(*member));
        }
    }
}
