#include "hooks_file.h"

#include "data_controller.h"
#include "data_prompts.h"
#include "hooks_manager.h"
#include "utils/save_file.h"

#include <QFile>
#include <QFileInfo>

#include <sapla2/json_reader.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>
#include <string>

using json = nlohmann::json;
using Hook = sapla::Monitor::Hook;

namespace {

const QString kNoHooks = QStringLiteral("No hooks present.");
const QString kNoRoot = QStringLiteral("Invalid file. Root element [Hooks] expected.");

std::unexpected<std::string> Refuse(std::size_t entry, const std::string& why)
{
    return sapla::Unexpected(
        "Invalid file. Hook " + std::to_string(entry + 1) + " of [Hooks]: " + why + ".");
}

// The library's message without its "[json.exception....] " prefix.
std::string LibraryMessage(const json::exception& error)
{
    std::string text = error.what();
    if (const auto end = text.find("] "); text.starts_with("[json.") && end != std::string::npos)
        text.erase(0, end + 2);
    return text;
}

// A number (or boolean) field must lie in [low, high] once taken toward zero, as the reader
// takes it; checked on the raw value so that neither a huge nor a wrapped number slips through.
bool InRange(const json& object, const char* key, double low, double high)
{
    const auto it = object.find(key);
    if (it == object.end() || !(it->is_number() || it->is_boolean()))
        return true; // the reader reports the missing key or the wrong type
    const double value = it->is_boolean() ? (it->get<bool>() ? 1.0 : 0.0) : it->get<double>();
    if (!std::isfinite(value))
        return false;
    const double truncated = std::trunc(value);
    return truncated >= low && truncated <= high;
}

sapla::Expected<HooksFile::Entry> ParseEntry(const json& element, std::size_t index)
{
    if (!element.is_object())
        return Refuse(index, "an object expected");
    const auto hookIt = element.find("hook");
    if (hookIt == element.end() || !hookIt->is_object())
        return Refuse(index, "the object [hook] expected");
    const json& raw = *hookIt;
    if (!InRange(raw, "uid", 0, 65535))
        return Refuse(index, "[uid] must lie between 0 and 65535");
    if (!InRange(raw, "mode", Hook::BREAKPOINT, Hook::UNDEFINED))
        return Refuse(index, "[mode] must be 0, 1 or 2");
    if (!InRange(raw, "position", Hook::PRE, Hook::POST))
        return Refuse(index, "[position] must be 0 or 1");

    HooksFile::Entry entry { std::make_shared<Hook>(), {}, {} };
    try {
        entry.hook->fromJson(raw);
        entry.treeName = QString::fromStdString(element.at("treeName").get<std::string>());
        entry.nodeName = QString::fromStdString(element.at("nodeName").get<std::string>());
    } catch (const json::exception& error) {
        return Refuse(index, LibraryMessage(error));
    }
    entry.hook->isWaiting = false;
    return entry;
}

} // namespace

sapla::Expected<QByteArray> HooksFile::serialize(
    const std::vector<Hook::Ptr>& hooks, const DataController& data)
{
    if (hooks.empty())
        return sapla::Unexpected(kNoHooks.toStdString());
    json list = json::array();
    for (const Hook::Ptr& hook : hooks) {
        if (!hook)
            continue;
        // A hook whose node no loaded tree holds has no names to label it: left out.
        const auto node = data.getNodeWithUID(hook->node_uid);
        if (!node)
            continue;
        json entry;
        hook->toJson(entry["hook"]);
        entry["treeName"] = node->first.treeName.toStdString();
        entry["nodeName"] = node->second;
        list.push_back(std::move(entry));
    }
    if (list.empty())
        return sapla::Unexpected("None of the hooks is on a node of the monitored trees.");
    json document;
    document["Hooks"] = std::move(list);
    // Keys come out sorted (the library's objects are ordered maps); no line break at the end.
    const std::string text = document.dump(2, ' ', false, json::error_handler_t::replace);
    return QByteArray::fromStdString(text);
}

sapla::Valid HooksFile::write(
    const QString& path, const std::vector<Hook::Ptr>& hooks, const DataController& data)
{
    const auto text = serialize(hooks, data);
    if (!text)
        return sapla::Unexpected(text.error());
    return sapla::WriteFileAtomically(path, *text);
}

sapla::Expected<std::vector<HooksFile::Entry>> HooksFile::parse(const QByteArray& text)
{
    // A hooks file is three levels deep; anything far deeper is no hooks file.
    constexpr int kMaxDepth = 16;
    auto read
        = sapla::ReadJson(std::string_view(text.constData(), std::size_t(text.size())), kMaxDepth);
    if (!read && read.error().tooDeep) {
        return sapla::Unexpected(
            "Invalid file. The text nests deeper than " + std::to_string(kMaxDepth) + " levels.");
    }
    if (!read) {
        // The library's text quotes the file; the position says enough.
        return sapla::Unexpected("Invalid file. The text is not valid JSON (at byte "
            + std::to_string(read.error().byte) + ").");
    }
    const json& document = *read;
    if (!document.is_object())
        return sapla::Unexpected(kNoRoot.toStdString());
    const auto hooksIt = document.find("Hooks");
    if (hooksIt == document.end() || hooksIt->is_null())
        return sapla::Unexpected(kNoRoot.toStdString());
    if (!hooksIt->is_array())
        return sapla::Unexpected("Invalid file. [Hooks] must be an array.");
    if (hooksIt->size() > kMaxEntries) {
        return sapla::Unexpected("Invalid file. It holds " + std::to_string(hooksIt->size())
            + " hooks, more than " + std::to_string(kMaxEntries) + ".");
    }
    std::vector<Entry> entries;
    entries.reserve(hooksIt->size());
    for (std::size_t i = 0; i < hooksIt->size(); ++i) {
        auto entry = ParseEntry((*hooksIt)[i], i);
        if (!entry)
            return sapla::Unexpected(entry.error());
        entries.push_back(std::move(*entry));
    }
    return entries;
}

sapla::Expected<std::vector<HooksFile::Entry>> HooksFile::read(const QString& path)
{
    // A pipe or a device would block the GUI thread or never end: only plain files are read.
    if (const QFileInfo info(path); info.exists() && !info.isFile())
        return sapla::Unexpected("Invalid file. It is not a regular file.");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return sapla::Unexpected(file.errorString().toStdString());
    if (file.size() > kMaxFileSize) {
        return sapla::Unexpected("Invalid file. It is larger than "
            + std::to_string(kMaxFileSize / (1024 * 1024)) + " MiB.");
    }
    // Read at most one byte over the bound: a device whose size lies cannot make us read more.
    const QByteArray text = file.read(kMaxFileSize + 1);
    if (text.size() > kMaxFileSize) {
        return sapla::Unexpected("Invalid file. It is larger than "
            + std::to_string(kMaxFileSize / (1024 * 1024)) + " MiB.");
    }
    return parse(text);
}

bool HooksFile::save(
    const QString& path, const HooksManager& hooks, const DataController& data, QWidget* parent)
{
    const std::vector<Hook::Ptr> registered = hooks.getHooks();
    if (registered.empty()) {
        DataPrompts::warn(parent, QString::fromLatin1(kReadErrorTitle), kNoHooks);
        return false;
    }
    if (const sapla::Valid written = write(path, registered, data); !written) {
        DataPrompts::warn(
            parent, QString::fromLatin1(kWriteErrorTitle), QString::fromStdString(written.error()));
        return false;
    }
    return true;
}

bool HooksFile::load(
    const QString& path, HooksManager& hooks, const AddRow& addRow, QWidget* parent)
{
    auto entries = read(path);
    if (!entries) {
        DataPrompts::warn(
            parent, QString::fromLatin1(kReadErrorTitle), QString::fromStdString(entries.error()));
        return false;
    }
    std::vector<Hook::Ptr> loaded;
    loaded.reserve(entries->size());
    for (const Entry& entry : *entries) {
        loaded.push_back(entry.hook);
        if (addRow)
            addRow(entry.hook, entry.treeName, entry.nodeName);
    }
    hooks.loadHooks(std::move(loaded));
    return true;
}
