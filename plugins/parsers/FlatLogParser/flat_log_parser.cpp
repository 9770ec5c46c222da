#include "flat_log_parser.h"

#include "flat_log_reader.h"
#include "log_parser_utils.h"

#include <QFile>
#include <QtEndian>

#include <new>

namespace {

// A file too large to verify is judged by its size prefix alone, without reading the rest.
sapla::Valid checkOversized(QFile& file)
{
    const QByteArray prefix = file.read(4);
    const std::size_t header
        = prefix.size() == 4 ? qFromLittleEndian<std::uint32_t>(prefix.constData()) : 0;
    return sapla::CheckFlatLogSize(header, static_cast<std::size_t>(file.size()));
}

} // namespace

sapla::Valid FlatLogParser::parse(const QString& filename)
{
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly))
        return sapla::Unexpected("Can't open file");
    clear();
    _log_info->node_uids = std::make_shared<std::vector<std::uint16_t>>();

    // The whole file at once, copied rather than mapped (a file cut short by another process
    // while mapped would fault); the FlatBuffer is then read in place.
    std::string xml;
    sapla::Valid result;
    try {
        QByteArray data;
        const auto max = static_cast<qint64>(sapla::MaxFlatLogSize());
        result = file.size() > max ? checkOversized(file)
                                   : sapla::ReadWholeFile(file, max, {}, data);
        if (result)
            result = sapla::ReadFlatLog(
                data.constData(), static_cast<std::size_t>(data.size()), xml, *_log_info);
    } catch (const std::bad_alloc&) {
        result = sapla::Unexpected("Not enough memory to read the log");
    }
    if (!result) {
        clear();
        _log_info->node_uids = std::make_shared<std::vector<std::uint16_t>>();
        return result;
    }
    _tree_xml = QByteArray::fromStdString(xml);
    return {};
}
